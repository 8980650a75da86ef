// Reading back the PDF files the PDF/X writer makes, for the tests: the objects found through
// the file's own cross-reference table, their dictionaries and raw streams, and the image
// samples as qpdf (an independent reader) decodes them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelmo::test {

class PdfReading {
  public:
    // Reads `path`; a fault of the table or of an object is a test failure (ADD_FAILURE) and
    // leaves the object out.
    explicit PdfReading(const std::string& path);

    const std::string& bytes() const { return bytes_; }
    // The header's version, as "1.4".
    std::string version() const;
    // The object numbers in the table.
    std::vector<int> objects() const;
    // Object `n`'s text up to "stream" or "endobj" (a dictionary, a number...).
    std::string object(int n) const;
    // The raw bytes of stream object `n`, its /Length resolved (indirect or not).
    std::string stream(int n) const;
    // The trailer dictionary.
    const std::string& trailer() const { return trailer_; }
    // The value of `key` in the dictionary text `dict`: "/Name", a number, "(text)", "[...]",
    // "<< ... >>", "N 0 R"; empty when absent. Nested dictionaries are skipped over.
    static std::string value(const std::string& dict, const std::string& key);
    // The object number of a reference "N 0 R".
    static int reference(const std::string& ref);
    // The numbers of an array "[a b c d]".
    static std::vector<double> numbers(const std::string& array);

    // The page object's number (the one /Type /Page).
    int page() const;
    // The image objects the page's content draws, top to bottom, as /Im0, /Im1 ... name them.
    std::vector<int> images() const;

  private:
    std::string path_;
    std::string bytes_;
    std::map<int, std::size_t> offsets_;
    std::string trailer_;
};

// The decoded samples of stream object `n` of `path` as qpdf gives them (filters and
// predictor undone), or nullopt with a test failure when qpdf fails.
std::optional<std::string> qpdf_decoded_stream(const std::string& path, int n);

// Runs a shell command; its exit status, standard output in `out` when given.
int run_command(const std::string& command, std::string* out = nullptr);

}  // namespace trelmo::test
