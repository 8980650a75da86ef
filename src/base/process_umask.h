// The file mode creation mask of the program, read once when it starts: files and folders
// that are made under one name and given another get the mode a plain creation would give
// them, without changing the process-wide mask while other threads create files.
#pragma once

#include <sys/types.h>

namespace trelmo {

// The umask the program started with.
mode_t process_umask();

}  // namespace trelmo
