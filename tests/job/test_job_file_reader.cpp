// Reading job files: names matched exactly, values trimmed, defaults filled, every line-end
// convention, and a clear error for a bad number or a file that cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "job/job_file.h"
#include "job/job_test_support.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Checks read_job_file by writing bytes to a temporary file and comparing the record read back
// with the default job, altered where the file has a say. read_text writes and reads, and lets
// errors escape; read_error catches a JobFileError and returns its message, which quotes the name
// job.txt chosen here. Records are compared with same_record, so the kind of a value, the order of
// keys and the sign of zero count too.
JobRecord read_text(const std::string& bytes) {
    test::TempDir dir;
    const std::string path = dir.file("job.txt");
    test::write_file(path, bytes);
    return read_job_file(path, job_fields(), job_buttons());
}

// The defaults with some values replaced.
JobRecord defaults_with(const std::vector<std::pair<std::string, JobValue>>& changes) {
    JobRecord r = test::default_job();
    for (const auto& [k, v] : changes) {
        r.set(k, v);
    }
    return r;
}

TEST(ReadJobFile, EmptyPathGivesTheDefaults) {
    // An empty path stands for no file and is no error, unlike the path of a missing file.
    const JobRecord r = read_job_file("", job_fields(), job_buttons());
    // The expected record is spelled out instead of taken from default_job(), so this test also
    // pins the defaults held in the tables.
    JobRecord expected;
    for (const char* k : {"hppi", "vppi", "lpic", "fw", "fh"}) {
        expected.set(k, JobValue());
    }
    // The default margin is a Whole, while "marginh:5" in a file gives a Real; same_record tells
    // the two apart.
    expected.set("marginh", JobValue::whole(5));
    expected.set("Sequence direction", JobValue::text("LR"));
    expected.set("Images format", JobValue::text("jpg"));
    expected.set("Alignment pattern position", JobValue::text("ext"));
    EXPECT_TRUE(test::same_record(r, expected));
}

// An empty list of changes means that the bytes have no effect and the defaults come back.
struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::pair<std::string, JobValue>> changes;  // from the defaults
};

// A name runs up to the first colon and must match exactly, blanks and case included; the value
// ends at a second colon and is trimmed. So "fw:100:mm" gives fw the number 100, while "hppi :960"
// changes nothing.
TEST(ReadJobFile, LinesGiveValuesByTheirExactNames) {
    // A name with nothing after its colon stores an empty value over the default: "marginh:"
    // leaves the margin empty, not 5.
    const JobValue empty;
    const std::vector<ReadCase> cases = {
        {"an empty file", "", {}},
        {"one line", "hppi:960\n", {{"hppi", JobValue::real(960)}}},
        {"blanks around the value", "hppi: 960 \n", {{"hppi", JobValue::real(960)}}},
        {"tabs and CR around the value", "hppi:\t960\t\r\n", {{"hppi", JobValue::real(960)}}},
        {"a blank before the key", " hppi:960\n", {}},
        {"a blank between key and colon", "hppi :960\n", {}},
        {"the key in capitals", "HPPI:960\n", {}},
        {"an empty margin", "marginh:\n", {{"marginh", empty}}},
        {"a margin of blanks", "marginh:   \n", {{"marginh", empty}}},
        {"a margin of 5", "marginh:5\n", {{"marginh", JobValue::real(5)}}},
        {"repeated names", "hppi:100\nhppi:200\n", {{"hppi", JobValue::real(200)}}},
        {"a later empty line wins", "fw:70\nfw:\n", {{"fw", empty}}},
        {"a later value replaces an empty one", "fw:\nfw:70\n", {{"fw", JobValue::real(70)}}},
        {"an unknown code", "Images format:bmp\n", {{"Images format", JobValue::text("bmp")}}},
        {"an empty code", "Sequence direction:\n", {{"Sequence direction", empty}}},
        {"a code with blanks", "Images format: png \n", {{"Images format", JobValue::text("png")}}},
        {"a group name in lower case", "images format:png\n", {}},
        {"a second colon", "fw:100:mm\n", {{"fw", JobValue::real(100)}}},
        {"a code with a second colon",
         "Sequence direction:RL:x\n",
         {{"Sequence direction", JobValue::text("RL")}}},
        {"exponent and sign", "fh:+.5e2\n", {{"fh", JobValue::real(50)}}},
        {"a tiny margin", "marginh:-1e-10\n", {{"marginh", JobValue::real(-1e-10)}}},
        {"a negative zero", "marginh:-0\n", {{"marginh", JobValue::real(-0.0)}}},
        {"no line end at the end", "lpic:60", {{"lpic", JobValue::real(60)}}},
        {"a key without a colon", "hppi\nvppi 80\n", {}},
        {"a last key without colon or line end", "vppi:80\nhppi", {{"vppi", JobValue::real(80)}}},
        {"blank lines, other lines and names",
         "\n\nhello\nfoo:bar\n:960\n\nvppi:80\n\n",
         {{"vppi", JobValue::real(80)}}},
        {"a code that looks like a number stays text",
         "Alignment pattern position:60\n",
         {{"Alignment pattern position", JobValue::text("60")}}},
    };
    for (const ReadCase& c : cases) {
        EXPECT_TRUE(test::same_record(read_text(c.bytes), defaults_with(c.changes))) << c.what;
    }
}

TEST(ReadJobFile, EveryLineEndConventionGivesTheSameJob) {
    const std::vector<std::string> lines = {"hppi:960",
                                            "vppi:80",
                                            "lpic:60",
                                            "fw:100",
                                            "fh:50",
                                            "marginh:5",
                                            "Sequence direction:RL",
                                            "Images format:png",
                                            "Alignment pattern position:ec"};
    JobRecord expected = test::example_job();
    expected.set("Sequence direction", JobValue::text("RL"));
    expected.set("Images format", JobValue::text("png"));
    expected.set("Alignment pattern position", JobValue::text("ec"));
    // With a bare CR the file holds no LF at all, so a reader that split at LF alone would see one
    // single line.
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        std::string bytes;
        for (const std::string& l : lines) {
            bytes += l + eol;
        }
        // PrintToString shows the line end as an escape, so a failure tells which convention
        // broke.
        EXPECT_TRUE(test::same_record(read_text(bytes), expected)) << testing::PrintToString(eol);
    }
    // The same lines in another order, with strangers among them.
    std::string shuffled;
    // The test comes before the decrement, so the body sees 8 down to 0 and the unsigned index
    // never wraps inside it.
    for (std::size_t i = lines.size(); i-- > 0;) {
        // The added line has a colon and so looks like a name with a value, but no field or group
        // is called "note", and it is skipped.
        shuffled += lines[i] + "\r\nnote: written by hand\r\n";
    }
    // The lines come in reverse, yet the record must match in order too: its keys follow the
    // tables, not the file.
    EXPECT_TRUE(test::same_record(read_text(shuffled), expected));
}

TEST(ReadJobFile, TextFieldsKeepTheirTrimmedValue) {
    Fields fields = job_fields();
    // Index 2 is lpic, whose value would otherwise be refused as not a number.
    fields[2].type = "text";
    test::TempDir dir;
    const std::string path = dir.file("job.txt");
    test::write_file(path, "lpic:  about 60 \nfw:\n");
    const JobRecord r = read_job_file(path, fields, job_buttons());
    // Only the outer blanks go and the one inside "about 60" stays. validate_entries, by contrast,
    // keeps the outer blanks of a text field.
    EXPECT_TRUE(test::same_record(
        r, defaults_with({{"lpic", JobValue::text("about 60")}, {"fw", JobValue()}})));
}

// Only JobFileError is caught, so an error of another type fails the test. "no error" matches none
// of the expected messages, so a reading that wrongly succeeds shows up as well.
std::string read_error(const std::string& bytes) {
    try {
        read_text(bytes);
    } catch (const JobFileError& e) {
        return e.what();
    }
    return "no error";
}

// Lines are counted from 1, the file is given by its bare name without the folder, and the value
// is quoted after trimming: " 1,5 " appears as "1,5".
TEST(ReadJobFile, AValueThatIsNotANumberNamesTheFileLineAndKey) {
    EXPECT_EQ(read_error("hppi:960\nvppi:80\nlpic:6o\n"),
              "job.txt, line 3: the value \"6o\" of lpic is not a number");
    EXPECT_EQ(read_error("hppi: 1,5 \n"),
              "job.txt, line 1: the value \"1,5\" of hppi is not a number");
    // Blank lines count; CR LF and CR are one line end each.
    EXPECT_EQ(read_error("\r\n\r\nfw:abc\r\n"),
              "job.txt, line 3: the value \"abc\" of fw is not a number");
    EXPECT_EQ(read_error("\r\rmarginh:inf\r"),
              "job.txt, line 3: the value \"inf\" of marginh is not a number");
    EXPECT_EQ(read_error("fh:nan"), "job.txt, line 1: the value \"nan\" of fh is not a number");
    // 1e400 is well formed but beyond the range of a double, and is reported like any other text
    // that is no number.
    EXPECT_EQ(read_error("vppi:1e400\n"),
              "job.txt, line 1: the value \"1e400\" of vppi is not a number");
    // A bad value stops the reading even if a later line would replace it.
    EXPECT_EQ(read_error("lpic:6o\nlpic:60\n"),
              "job.txt, line 1: the value \"6o\" of lpic is not a number");
}

// A value of a megabyte, or one holding control bytes (a binary file opened by mistake),
// is quoted short and printable, so that the message stays one readable line.
TEST(ReadJobFile, AHugeOrBinaryValueIsQuotedShortInTheMessage) {
    // The first 40 characters are kept and "..." marks the cut.
    EXPECT_EQ(
        read_error("vppi:80\nhppi:" + std::string(1000000, 'x') + "\n"),
        "job.txt, line 2: the value \"" + std::string(40, 'x') + "...\" of hppi is not a number");
    // A million nines are all digits but overflow a double, so they take the same path as the
    // letters.
    EXPECT_EQ(
        read_error("lpic:" + std::string(1000000, '9') + "\n"),
        "job.txt, line 1: the value \"" + std::string(40, '9') + "...\" of lpic is not a number");
    // The length 14 is given because the bytes include a NUL, at which a plain C string would end.
    // Each control byte turns into one question mark: three before "]0;x" and two, the NUL among
    // them, before "z".
    EXPECT_EQ(read_error(std::string("fw:\x01\x02\x1b]0;x\x07\0z\n", 14)),
              "job.txt, line 1: the value \"???]0;x??z\" of fw is not a number");
}

TEST(ReadJobFile, AFileThatCannotBeReadIsAnErrorWithTheReason) {
    // Root can open a file whatever its permission bits say, so the last case below needs an
    // ordinary user.
    TRELMO_RUN_UNPRIVILEGED();
    test::TempDir dir;
    auto message = [](const std::string& path) -> std::string {
        try {
            read_job_file(path, job_fields(), job_buttons());
        } catch (const Error& e) {  // JobFileError is an Error
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message(dir.file("missing.txt")),
              "Cannot read job file \"missing.txt\": No such file or directory");
    // On Linux a directory can be opened for reading and fails only when it is read, so checking
    // the open alone would not give this reason.
    std::filesystem::create_directory(dir.path() / "folder.txt");
    EXPECT_EQ(message(dir.file("folder.txt")),
              "Cannot read job file \"folder.txt\": Is a directory");
    const std::string locked = dir.file("locked.txt");
    test::write_file(locked, "hppi:960\n");
    // The permissions are removed only after the content is written, since the write needs them.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_EQ(message(locked), "Cannot read job file \"locked.txt\": Permission denied");
}

}  // namespace
}  // namespace trelmo
