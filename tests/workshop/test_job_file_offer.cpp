// The job file offered for a print: the one of the print's name, else the only job file of
// the folder; direction indicators and other text files are not job files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "workshop/job_file_offer.h"

namespace trelmo {
namespace {

// Fills a temporary folder with a print and some text files, asks offered_job_file for the print's
// job file and compares the path it returns. This text is the complete job that the cases share;
// they vary the file names around it or put other content in its place.
const char* const kJob =
    "hppi:960.0\nvppi:80.0\nlpic:60.0\nfw:100.0\nfh:50.0\nmarginh:5.0\n"
    "Sequence direction:LR\nImages format:jpg\nAlignment pattern position:ext\n";

TEST(JobFileOffer, ThePrintsNameComesFirstThenTheOnlyJobFile) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
        std::string offered;                                     // name, "" for none
    };
    // Lacks only lpic, so a refusal can have no other cause.
    const std::string no_lpic = "hppi:960\nvppi:80\nfw:100\nfh:50\nmarginh:5\n";
    // A print.txt that is no job does not end the search: the only real job file is still offered.
    // Two candidates without the print's name give none, as nothing tells them apart.
    const Case cases[] = {
        {"the print's name", {{"print.txt", kJob}, {"other.txt", kJob}}, "print.txt"},
        {"the only job file",
         {{"job.txt", kJob}, {"LR.txt", ""}, {"notes.txt", "hello"}},
         "job.txt"},
        {"two job files, none of the print's name", {{"a.txt", kJob}, {"b.txt", kJob}}, ""},
        {"the print's name is no job file", {{"print.txt", "hello"}, {"job.txt", kJob}}, "job.txt"},
        {"a job file lacking a numeric field", {{"job.txt", no_lpic}}, ""},
        {"keys with spaces around, other lines among them",
         {{"job.TXT", "# made by hand\n  hppi:960\nvppi:80\nlpic:60\nfw:100\nfh:50\nmarginh:5\n"}},
         "job.TXT"},
        {"no text file at all", {}, ""},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::write_file(dir.file("print.tif"), "not looked at");
        for (const auto& [name, content] : c.files) {
            test::write_file(dir.file(name), content);
        }
        // No offer is an empty string, not the path of the folder.
        const std::string expected = c.offered.empty() ? "" : dir.file(c.offered);
        EXPECT_EQ(offered_job_file(dir.file("print.tif")), expected) << c.what;
    }
}

TEST(JobFileOffer, AFolderNamedLikeAJobFileIsNone) {
    test::TempDir dir;
    // The name fits but it is a folder, so the kind of entry has to be checked too.
    std::filesystem::create_directory(dir.path() / "print.txt");
    EXPECT_FALSE(looks_like_job_file(dir.file("print.txt")));
    EXPECT_EQ(offered_job_file(dir.file("print.tif")), "");
}

}  // namespace
}  // namespace trelmo
