// Writing job files: the exact bytes, the number form, the line ends, replacing an old file
// safely, and reading back what was written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job/job_file.h"
#include "job/job_test_support.h"
#include "job/job_validation.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// These are the lines expected for test::example_job(), in record order: the six numbers first,
// then the three button groups. They hold no line ends, so example_bytes can add LF or CRLF. Whole
// amounts keep their ".0", as 960 is written "960.0".
const char* const kExampleLines[] = {
    "hppi:960.0",
    "vppi:80.0",
    "lpic:60.0",
    "fw:100.0",
    "fh:50.0",
    "marginh:5.0",
    "Sequence direction:LR",
    "Images format:jpg",
    "Alignment pattern position:ext",
};

// The last line gets its line end too, so the expected file ends with one.
std::string example_bytes(const std::string& eol) {
    std::string bytes;
    for (const char* l : kExampleLines) {
        bytes += l + eol;
    }
    return bytes;
}

// All three writes go to one path, so the second and third also replace a file that is already
// there.
TEST(WriteJobFile, WritesTheExampleJobByteForByte) {
    test::TempDir dir;
    const std::string path = dir.file("job.txt");
    write_job_file(path, test::example_job(), LineEnd::LF);
    EXPECT_EQ(test::read_file(path), example_bytes("\n"));
    write_job_file(path, test::example_job(), LineEnd::CRLF);
    EXPECT_EQ(test::read_file(path), example_bytes("\r\n"));
    // With no LineEnd given, the writer takes the platform's own: CRLF on Windows, LF elsewhere.
    write_job_file(path, test::example_job());
#ifdef _WIN32
    EXPECT_EQ(test::read_file(path), example_bytes("\r\n"));
#else
    EXPECT_EQ(test::read_file(path), example_bytes("\n"));
#endif
}

// Setting a key that exists keeps its place, so the expected bytes stay in the example's order
// although "Images format" is set before "Sequence direction" here.
TEST(WriteJobFile, NumbersInTheShortestRoundTripFormTextsUnchanged) {
    JobRecord job = test::example_job();
    job.set("hppi", JobValue::real(1440));
    job.set("vppi", JobValue::real(2e2));
    job.set("lpic", JobValue::real(62.3));
    // Very small and very large numbers take the exponent form, with a sign and at least two
    // digits: 1e-5 becomes "1e-05" and 1.5e20 becomes "1.5e+20".
    job.set("fw", JobValue::real(1e-5));
    job.set("fh", JobValue::real(1.5e20));
    // Negative zero compares equal to zero, so only the written bytes can show that its sign is
    // kept.
    job.set("marginh", JobValue::real(-0.0));
    job.set("Images format", JobValue::text("bmp"));
    // An empty value still gets its line, with nothing after the colon, so the key is not lost
    // from the file.
    job.set("Sequence direction", JobValue());
    test::TempDir dir;
    const std::string path = dir.file("job.txt");
    write_job_file(path, job, LineEnd::LF);
    EXPECT_EQ(test::read_file(path),
              "hppi:1440.0\nvppi:200.0\nlpic:62.3\nfw:1e-05\nfh:1.5e+20\nmarginh:-0.0\n"
              "Sequence direction:\nImages format:bmp\nAlignment pattern position:ext\n");
}

TEST(WriteJobFile, ReplacesAnOldFileCompletely) {
    test::TempDir dir;
    const std::string path = dir.file("job.txt");
    // The old file is much longer than the job, so a write that did not cut it off would leave
    // some of the x's at the end.
    test::write_file(path, std::string(5000, 'x'));
    write_job_file(path, test::example_job(), LineEnd::LF);
    EXPECT_EQ(test::read_file(path), example_bytes("\n"));
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WriteJobFile, AFailedWriteIsAnErrorAndKeepsTheOldFile) {
    TRELMO_RUN_UNPRIVILEGED();
    test::TempDir dir;
    EXPECT_THROW(write_job_file(dir.file("no-such-folder/job.txt"), test::example_job()), Error);
    const std::filesystem::path folder = dir.path() / "locked";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "job.txt").string();
    test::write_file(path, "old job\n");
    // The folder loses its write permission only after the old file is in it. That file stays
    // writable itself, so overwriting it in place would succeed; the expected error comes from
    // needing a new entry in the folder. Read and execute stay, so the file can still be read back
    // below.
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    try {
        write_job_file(path, test::example_job());
        ADD_FAILURE() << "writing into a read-only folder succeeded";
    } catch (const Error& e) {
        // The system's own reason must reach the message, not just the fact that writing failed.
        EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::read_file(path), "old job\n");
}

TEST(WriteJobFile, WhatIsWrittenReadsBackAsTheSameJob) {
    // Each row holds the six entries in field order, as a user could type them. The second has
    // blanks, an exponent and a missing leading digit, and the third sits exactly on the minimums.
    // In the last, 20.000000000000004 and 10.000000000000002 are the next doubles above 20 and 10,
    // so a writer that rounds would change them.
    const std::vector<std::vector<std::string>> entry_sets = {
        {"960", "80", "60", "100", "50", "5"},
        {" 1440 ", "720", "62.3", "2e2", ".5e1", "0"},
        {"100", "20", "5", "10", "5", "-1e-10"},
        {"123456.789", "20.000000000000004", "1e20", "10.000000000000002", "7.", "-0"},
    };
    test::TempDir dir;
    const std::string path = dir.file("job.txt");
    for (const auto& entries : entry_sets) {
        const ValidationResult v = validate_entries(job_fields(), entries);
        ASSERT_TRUE(v.ok) << v.message;
        JobRecord user_pars = v.accepted;
        // The entries cover only the number fields, so the group codes are added here. None of
        // them is a default (LR, jpg, ext), so a reader that fell back to the defaults would be
        // caught.
        user_pars.set("Sequence direction", JobValue::text("RL"));
        user_pars.set("Images format", JobValue::text("tif"));
        user_pars.set("Alignment pattern position", JobValue::text("int"));
        // Both line ends must read back on any platform, since a job file may come from another
        // one.
        for (LineEnd eol : {LineEnd::LF, LineEnd::CRLF}) {
            write_job_file(path, user_pars, eol);
            const JobRecord back = read_job_file(path, job_fields(), job_buttons());
            EXPECT_FALSE(job_differs(user_pars, back)) << entries[0];
            EXPECT_TRUE(test::same_record(back, user_pars)) << entries[0];
        }
    }
}

}  // namespace
}  // namespace trelmo
