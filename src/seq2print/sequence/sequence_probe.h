// The sequence of a folder found as a job finds it, without decoding an image: the numbering
// width, the count of numbered files from 1 upward, file 1, and the picture size fitted into
// the frame from file 1's header. The sequence reader, the streamed run's memory estimate
// and both previews start from it, so they agree on what the folder holds and say it alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "seq2print/sequence/readim.h"

namespace trelmo {

struct SequenceProbe {
    int nod = 0;             // numbering width (see numbering_width)
    std::int64_t count = 0;  // files 1 .. count
    std::string first;       // the path of file 1
    ImageSize first_size;    // file 1's upright size, from its header
    FittedSize picture;      // cells by rows, fitted from file 1
};

// The sequence of "1", "01" or "001" files of the format `imformat` in `seqpath`, fitted into
// a frame of fw x fh mm at lpic cells and vppi rows per inch; nothing when the folder holds
// no file 1. Throws Error, with file 1's path quoted for the message, when its header cannot
// be read or its shape does not fit the frame.
std::optional<SequenceProbe> probe_sequence(const std::string& seqpath, const std::string& imformat,
                                            double fw, double fh, double lpic, double vppi);

}  // namespace trelmo
