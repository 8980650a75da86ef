// Finding a folder's sequence and fitting its picture from file 1's header.
#include "seq2print/sequence/sequence_probe.h"

#include "base/message_text.h"
#include "imaging/codecs/codec.h"

namespace trelmo {

std::optional<SequenceProbe> probe_sequence(const std::string& seqpath, const std::string& imformat,
                                            double fw, double fh, double lpic, double vppi) {
    const std::optional<int> nod = numbering_width(seqpath, imformat);
    if (!nod) {
        return std::nullopt;
    }
    SequenceProbe probe;
    probe.nod = *nod;
    probe.count = count_sequence(seqpath, imformat, *nod);
    if (probe.count < 1) {
        return std::nullopt;  // file 1 went away since it was found
    }
    probe.first = sequence_file_path(seqpath, 1, *nod, imformat);
    probe.first_size = probe_image_size(probe.first);
    probe.picture =
        fit_picture(fw, fh, lpic, vppi, probe.first_size, quoted_path_for_message(probe.first));
    return probe;
}

}  // namespace trelmo
