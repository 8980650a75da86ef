// A small reader of the PDF files that the PDF/X writer writes (a classic cross-reference
// table, direct objects), enough to walk their objects in the tests.
#include "support/pdf_reading.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/test_support.h"

namespace trelmo::test {

namespace {

// Finds PDF objects by byte offset and cuts values out of the raw text without building a tree.
// The constructor loads the file, follows its last startxref to the table and fills the offset map
// that every object lookup uses. Values stay text: value_end decides where one stops, object cuts
// out an object's text with it, and value walks a dictionary with it, so page, images and stream
// are chains of such cuts. Faults found by the explicit checks are recorded as non-fatal test
// failures, after which the caller gets an empty or partial result and carries on.
bool is_delimiter(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '/' || c == '[' || c == ']' || c == '<' ||
           c == '>' || c == '(' || c == ')';
}

// The end of the value that starts at `i` in `s`.
std::size_t value_end(const std::string& s, std::size_t i) {
    if (s.compare(i, 2, "<<") == 0) {
        int depth = 0;
        // Both characters of a pair are consumed at once, so ">>>>" counts as two closings and not
        // three. In "<< /A << >> >>" depth goes 1, 2, 1, 0 and the result is the index just past
        // the last pair.
        for (std::size_t j = i; j + 1 < s.size(); ++j) {
            if (s.compare(j, 2, "<<") == 0) {
                ++depth;
                ++j;
            } else if (s.compare(j, 2, ">>") == 0) {
                if (--depth == 0) {
                    return j + 2;
                }
                ++j;
            }
        }
        return s.size();
    }
    if (s[i] == '[') {
        int depth = 0;
        for (std::size_t j = i; j < s.size(); ++j) {
            // The first character is the opening bracket, so depth is 1 after one step and returns
            // to 0 only at its match: "[0 [1 2] 3]" ends at the second "]".
            depth += s[j] == '[' ? 1 : s[j] == ']' ? -1 : 0;
            if (depth == 0) {
                return j + 1;
            }
        }
        return s.size();
    }
    if (s[i] == '(') {
        for (std::size_t j = i + 1; j < s.size(); ++j) {
            // A backslash takes the next character with it, so an escaped ")" does not end the
            // string.
            if (s[j] == '\\') {
                ++j;
            } else if (s[j] == ')') {
                return j + 1;
            }
        }
        return s.size();
    }
    if (s[i] == '<') {
        return s.find('>', i) + 1;
    }
    // A name's own slash is a delimiter too; without stepping over it the scan would stop at once
    // and give an empty name.
    std::size_t j = i + (s[i] == '/' ? 1 : 0);
    while (j < s.size() && !is_delimiter(s[j])) {
        ++j;
    }
    // A reference: "N G R".
    std::istringstream rest(s.substr(i, 40));
    long n = 0;
    long g = 0;
    std::string r;
    // For "12 0 R /Next" the three reads give 12, 0 and "R", so the value runs through the R. For
    // "45 /Filter" the second number fails to parse and the value is just "45".
    if (s[i] != '/' && (rest >> n >> g >> r) && r == "R") {
        return s.find('R', j) + 1;
    }
    return j;
}

}  // namespace

// The output is read to its end even when the caller does not want it, so the command never blocks
// on a full pipe. Bytes are appended by count, which keeps zero bytes in binary output. The result
// is -1 when the pipe cannot be opened or the shell does not exit normally; `out` is filled
// whatever the exit status.
int run_command(const std::string& command, std::string* out) {
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    std::string text;
    char buf[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        text.append(buf, n);
    }
    const int status = ::pclose(p);
    if (out != nullptr) {
        *out = std::move(text);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PdfReading::PdfReading(const std::string& path) : path_(path), bytes_(read_file(path)) {
    const std::size_t sx = bytes_.rfind("startxref");
    if (sx == std::string::npos) {
        ADD_FAILURE() << path << ": no startxref";
        return;
    }
    // Ten characters skip "startxref" and its line end; stoull stops at the first character after
    // the digits.
    const std::size_t xref = std::stoull(bytes_.substr(sx + 10, 20));
    if (bytes_.compare(xref, 4, "xref") != 0) {
        ADD_FAILURE() << path << ": startxref does not point at the table";
        return;
    }
    std::istringstream table(bytes_.substr(xref + 5));
    std::size_t first = 0;
    std::size_t count = 0;
    table >> first >> count;
    for (std::size_t k = 0; k < count; ++k) {
        std::string offset;
        std::string generation;
        std::string kind;
        table >> offset >> generation >> kind;
        // Free entries are left out of the map. The object number is the section's first number
        // plus the position, so in a section "0 6" the entry at k = 2 is object 2.
        if (kind == "n") {
            offsets_[static_cast<int>(first + k)] = std::stoull(offset);
        }
    }
    const std::size_t t = bytes_.find("trailer", xref);
    trailer_ = bytes_.substr(t + 8, bytes_.find("startxref", t) - t - 8);
}

std::string PdfReading::version() const {
    // The file starts "%PDF-1.4": five characters are skipped and three kept.
    return bytes_.substr(5, 3);
}

std::vector<int> PdfReading::objects() const {
    std::vector<int> n;
    for (const auto& [k, _] : offsets_) {
        n.push_back(k);
    }
    return n;
}

std::string PdfReading::object(int n) const {
    const auto it = offsets_.find(n);
    if (it == offsets_.end()) {
        ADD_FAILURE() << "object " << n << " is not in the table";
        return "";
    }
    // Only generation 0 matches. The check catches a table offset that is off by even one byte.
    const std::string head = std::to_string(n) + " 0 obj";
    if (bytes_.compare(it->second, head.size(), head) != 0) {
        ADD_FAILURE() << "object " << n << " is not at its offset " << it->second;
        return "";
    }
    const std::size_t start = it->second + head.size();
    // For a stream object this ends at the dictionary's closing ">>", so the data is not part of
    // the result.
    const std::size_t end = value_end(bytes_, bytes_.find_first_not_of(" \r\n", start));
    return bytes_.substr(start, end - start);
}

std::string PdfReading::stream(int n) const {
    const std::string dict = object(n);
    const std::string length = value(dict, "/Length");
    // An R in the text marks an indirect length, whose object holds the plain number.
    const std::size_t size = length.find('R') != std::string::npos
                                 ? std::stoull(object(reference(length)))
                                 : std::stoull(length);
    // The search starts near the end of the dictionary, and 7 is the length of "stream\n", so `at`
    // is the first data byte.
    const std::size_t at = bytes_.find("stream\n", offsets_.at(n) + dict.size()) + 7;
    if (bytes_.compare(at + size, 10, "\nendstream") != 0) {
        ADD_FAILURE() << "object " << n << ": no endstream after its " << size << " bytes";
    }
    return bytes_.substr(at, size);
}

std::string PdfReading::value(const std::string& dict, const std::string& key) {
    // Top-level keys only: skip over nested values.
    std::size_t i = dict.find("<<");
    if (i == std::string::npos) {
        return "";
    }
    i += 2;
    while (i < dict.size()) {
        i = dict.find_first_not_of(" \r\n", i);
        if (i == std::string::npos || dict.compare(i, 2, ">>") == 0) {
            return "";
        }
        // Keys and values alternate, and each value is stepped over whole. In "<< /A << /Type /X
        // >> /Type /Page >>" a search for "/Type" therefore gives "/Page". Keys must match in
        // full, so "/Im1" does not find "/Im10".
        const std::size_t key_end = value_end(dict, i);
        const std::string k = dict.substr(i, key_end - i);
        const std::size_t v = dict.find_first_not_of(" \r\n", key_end);
        const std::size_t v_end = value_end(dict, v);
        if (k == key) {
            return dict.substr(v, v_end - v);
        }
        i = v_end;
    }
    return "";
}

int PdfReading::reference(const std::string& ref) {
    // Parsing stops at the first space, so "12 0 R" gives 12.
    return std::atoi(ref.c_str());
}

std::vector<double> PdfReading::numbers(const std::string& array) {
    std::string s = array;
    for (char& c : s) {
        if (c == '[' || c == ']') {
            c = ' ';
        }
    }
    std::istringstream in(s);
    std::vector<double> v;
    double x = 0;
    while (in >> x) {
        v.push_back(x);
    }
    return v;
}

int PdfReading::page() const {
    for (const auto& [n, _] : offsets_) {
        // The comparison is exact, so the "/Pages" tree node is not taken for a page. Objects are
        // tried in ascending number and the first match wins.
        if (value(object(n), "/Type") == "/Page") {
            return n;
        }
    }
    ADD_FAILURE() << "no page object";
    return 0;
}

std::vector<int> PdfReading::images() const {
    // Resources and XObject are read as direct dictionaries; a reference in either place would
    // give an empty list. Numbering must start at /Im0 and have no gaps, because the first missing
    // name ends the list.
    const std::string resources = value(object(page()), "/Resources");
    const std::string xobjects = value(resources, "/XObject");
    std::vector<int> ims;
    for (int i = 0;; ++i) {
        const std::string ref = value(xobjects, "/Im" + std::to_string(i));
        if (ref.empty()) {
            return ims;
        }
        ims.push_back(reference(ref));
    }
}

std::optional<std::string> qpdf_decoded_stream(const std::string& path, int n) {
    std::string out;
    const int status =
        run_command("qpdf --show-object=" + std::to_string(n) +
                        " --filtered-stream-data --decode-level=all '" + path + "' 2>/dev/null",
                    &out);
    // Any nonzero status counts as a failure, including the shell's 127 when qpdf is not
    // installed.
    if (status != 0) {
        ADD_FAILURE() << "qpdf could not decode object " << n << " of " << path;
        return std::nullopt;
    }
    return out;
}

}  // namespace trelmo::test
