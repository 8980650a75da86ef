// Checking the pitch-test entries and making the chart file.
#include "workshop/pitch_test_work.h"

#include <algorithm>

#include "base/error.h"
#include "base/text_file.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/output_check.h"
#include "job/chart_job.h"

namespace trelmo {

namespace {

// Rows written between two looks at the cancel token.
constexpr std::size_t kRowsPerBlock = 64;

// The share of a chart's time spent making its bands, the rest writing it.
constexpr double kBuildShare = 0.5;

// Maps the progress of one part of the work into its share of the whole.
class PartProgress final : public Progress {
  public:
    PartProgress(Progress& whole, double start, double share)
        : whole_(whole), start_(start), share_(share) {}
    // Maps a part's own 0 to 1 into the whole: with start 0.0 and share 0.5, a fraction of 0.6 is
    // passed on as 0.3.
    void update(double fraction) noexcept override { whole_.update(start_ + share_ * fraction); }

  private:
    // Held by reference and not owned, so the whole progress must outlive this part.
    Progress& whole_;
    double start_;
    double share_;
};

// Gives the job values, or nothing after adding at least one refusal. Typed values are all checked
// before giving up, so several wrong boxes are refused in one pass; a job file gives a single
// refusal.
std::optional<PitchChartJob> chart_job_of(const PitchTestEntries& e,
                                          std::vector<EntryRefusal>& refusals) {
    if (e.from_job_file) {
        if (e.jobfile.empty()) {
            refusals.push_back({kJobFileEntry, "Choose a job file."});
            return std::nullopt;
        }
        try {
            return read_chart_job(e.jobfile);
        } catch (const Error& err) {
            refusals.push_back({kJobFileEntry, err.what()});
            return std::nullopt;
        }
    }
    std::map<std::string, double> values;
    for (const std::string& key : chart_job_keys()) {
        const auto it = e.typed.find(key);
        // A key with no typed entry is checked as empty text, so the value check decides what to
        // say about it.
        const ChartValue v = validate_chart_value(key, it != e.typed.end() ? it->second : "");
        if (v.ok) {
            values[key] = v.value;
        } else {
            refusals.push_back({key, v.message});
        }
    }
    // A refused key is not stored, so a smaller map means something was refused. Leaving here also
    // keeps the operator[] lookups below from quietly supplying 0 for it.
    if (values.size() != chart_job_keys().size()) {
        return std::nullopt;
    }
    return PitchChartJob{values["hppi"], values["vppi"], values["fw"], values["marginh"]};
}

}  // namespace

std::vector<DecimalValue> pitch_range(const std::string& from, const std::string& to,
                                      const std::string& step) {
    // Boxes left empty are named as the step shows them, not as a range of the command line.
    std::vector<std::string> missing;
    // A box holding only spaces counts as empty; the loop's order is the order in which the
    // message names the boxes.
    for (const auto& [text, name] :
         {std::pair{&from, "from"}, std::pair{&to, "to"}, std::pair{&step, "step"}}) {
        if (trim_space(*text).empty()) {
            missing.emplace_back(name);
        }
    }
    if (!missing.empty()) {
        std::string names;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // Joins one to three names: all three empty gives "from, to and step", two give "from
            // and step", one stands alone.
            names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
        }
        throw Error("Type the pitches' " + names + ".");
    }
    return decimal_range(from + ":" + to + ":" + step, kMaxPitchBands);
}

std::string band_count_text(const std::string& from, const std::string& to,
                            const std::string& step) {
    // Errors become the returned text, so this can be called on half-typed entries without a catch
    // at the caller.
    try {
        const std::size_t n = pitch_range(from, to, step).size();
        return std::to_string(n) + (n == 1 ? " band" : " bands");
    } catch (const Error& e) {
        return e.what();
    }
}

CheckedPitchTest check_pitch_test(const PitchTestEntries& e) {
    CheckedPitchTest checked;
    // A refused job does not end the check: the range and the output are still looked at, so the
    // user sees their refusals at the same time.
    const std::optional<PitchChartJob> job = chart_job_of(e, checked.refusals);
    std::optional<std::vector<DecimalValue>> pitches;
    try {
        pitches = pitch_range(e.from, e.to, e.step);
        check_chart_pitches(*pitches);
        // This check needs the job's values, so it waits for a good job; the check above it needs
        // only the pitches.
        if (job) {
            check_pitch_chart(*job, *pitches);
        }
    } catch (const Error& err) {
        // The range may have parsed before a later check refused it, so it is dropped here and
        // cannot reach the request.
        pitches.reset();
        checked.refusals.push_back({kRangeEntry, err.what()});
    }
    bool output_ok = false;
    if (e.output.empty()) {
        checked.refusals.push_back({kOutputEntry, "Choose the chart's file."});
    } else {
        try {
            check_output_name(e.output);
            output_ok = true;
        } catch (const Error& err) {
            checked.refusals.push_back({kOutputEntry, err.what()});
        }
    }
    // The request carries the job values already read, so making the chart does not read the job
    // file again.
    if (job && pitches && output_ok) {
        checked.request = PitchTestRequest{*job, std::move(*pitches), e.output};
    }
    return checked;
}

std::vector<PitchBand> make_pitch_test_chart(const PitchTestRequest& request, const Font& font,
                                             Progress& progress, const CancelToken& cancel) {
    PartProgress building(progress, 0.0, kBuildShare);
    PitchChart chart = build_pitch_chart(request.job, request.pitches, font, building, cancel);
    const Image& image = chart.image;
    const std::unique_ptr<ImageWriter> writer =
        open_image_writer(request.output, image.width(), image.height(), image.format(),
                          WriteOptions{request.job.hppi, request.job.vppi, {}});
    // For a height of 100 the blocks are 64 and 36 rows, and progress goes from 0.5 to 0.82 and
    // then 1.0. The min keeps the last block inside the image.
    for (std::size_t y = 0; y < image.height(); y += kRowsPerBlock) {
        cancel.check();
        const std::size_t count = std::min(kRowsPerBlock, image.height() - y);
        writer->write_rows(image.row(y), count, image.row_bytes());
        progress.update(kBuildShare + (1.0 - kBuildShare) * static_cast<double>(y + count) /
                                          static_cast<double>(image.height()));
    }
    // The last chance to cancel: a cancel during the final block is still seen before the file is
    // finished.
    cancel.check();
    writer->finish();
    // Only the bands are moved out, and only after the rows are written, since `image` refers into
    // the same chart.
    return std::move(chart.bands);
}

}  // namespace trelmo
