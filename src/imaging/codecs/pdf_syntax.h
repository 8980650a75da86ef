// The pieces of PDF syntax that the PDF/X writer puts together: numbers, text strings, dates,
// the XMP metadata packet.
#pragma once

#include <cstdint>
#include <string>

namespace trelmo::codec {

// A real number as PDF writes it: at most `decimals` decimals, no exponent, no trailing zeros.
std::string pdf_number(double value, int decimals = 4);

// A text string: a literal string for printable ASCII, else UTF-16BE with its byte-order mark
// in hexadecimal. `utf8` is taken as UTF-8 (a byte that is not becomes U+FFFD).
std::string pdf_text_string(const std::string& utf8);

// A date of `seconds` since 1970, UTC: "D:20270103175641+00'00'" for the Info dictionary,
// "2027-01-03T17:56:41+00:00" for XMP.
std::string pdf_date(std::int64_t seconds);
std::string xmp_date(std::int64_t seconds);

// What the XMP packet says about the document.
struct XmpFields {
    std::string title;
    std::string producer;
    std::string pdfx_version;  // "PDF/X-1a:2003" or "PDF/X-4"
    bool x4 = false;           // PDF/X-4 says its version in the pdfxid schema
    std::string date;          // xmp_date
    std::string document_id;   // "uuid:...": the same for every copy of one job's file
};

// The XMP packet of the document's metadata stream, with room left for editing in place.
std::string xmp_packet(const XmpFields& fields);

}  // namespace trelmo::codec
