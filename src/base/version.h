// The program's name and version, shared by both front ends.
#pragma once

namespace trelmo {

inline const char* const kVersion = "4.3.1";
inline const char* const kSoftname = "Trelmo";

}  // namespace trelmo
