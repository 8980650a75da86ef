// PDF's numbers, strings and dates, and the XMP packet, as the PDF/X writer writes them; the
// document's time.
#include "imaging/codecs/pdf_syntax.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/error.h"
#include "base/number_text.h"

namespace trelmo::codec {

std::string pdf_number(double value, int decimals) {
    return decimals_text(value, decimals);
}

namespace {

// The code points of `utf8`; malformed bytes become U+FFFD.
std::u32string code_points(const std::string& utf8) {
    std::u32string cps;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte's top bits give the length: 0xE2 >> 4 is 14, so three bytes. A
        // continuation byte (0x80 to 0xBF) matches no case and gets 0, which marks it as malformed
        // when it stands first.
        const int n = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        // The length is tested before the loop reads on, so a sequence cut off by the end of the
        // string is refused without reading past it.
        bool ok = n > 0 && i + static_cast<std::size_t>(n) <= utf8.size();
        for (int k = 1; ok && k < n; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            ok = (c >> 6) == 2;
            // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Surrogate values are refused as well: they are halves of UTF-16 pairs, and
        // pdf_text_string would write them as stray units.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cps.push_back(0xFFFD);
            // One byte is skipped, not the whole sequence, so that good text after a broken start
            // survives: E2 82 41 gives U+FFFD, U+FFFD, "A".
            ++i;
        } else {
            cps.push_back(cp);
            i += static_cast<std::size_t>(n);
        }
    }
    return cps;
}

std::tm utc(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // gmtime_r fills the caller's own tm, where gmtime would return storage shared between
    // threads.
    gmtime_r(&t, &tm);
    return tm;
}

// XML's five special characters escaped.
std::string xml_text(const std::string& s) {
    std::string out;
    // Going byte by byte is sound for UTF-8, because the bytes of a multi-byte character are all
    // above 127 and cannot equal one of the five.
    for (const char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string pdf_text_string(const std::string& utf8) {
    bool ascii = true;
    for (const char c : utf8) {
        // Compared as unsigned, since a plain char above 127 may be negative. A control character
        // such as a newline also fails the test and sends the whole string to the hexadecimal
        // form; an empty string passes and becomes "()".
        const auto u = static_cast<unsigned char>(c);
        ascii = ascii && u >= 0x20 && u < 0x7F;
    }
    if (ascii) {
        std::string s = "(";
        for (const char c : utf8) {
            // An unescaped parenthesis could end the literal string early or leave it open, and a
            // backslash would start an escape.
            if (c == '(' || c == ')' || c == '\\') {
                s += '\\';
            }
            s += c;
        }
        return s + ")";
    }
    std::string hex = "<FEFF";
    // A unit is at most FFFF here, so four digits and the terminating zero fit.
    char buf[8];
    auto unit = [&](unsigned v) {
        std::snprintf(buf, sizeof buf, "%04X", v);
        hex += buf;
    };
    for (const char32_t cp : code_points(utf8)) {
        if (cp >= 0x10000) {
            // A code point above U+FFFF takes two units: U+1F600 leaves v = 0xF600, whose upper
            // ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            const unsigned v = static_cast<unsigned>(cp) - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(static_cast<unsigned>(cp));
        }
    }
    return hex + ">";
}

std::string pdf_date(std::int64_t seconds) {
    const std::tm tm = utc(seconds);
    char buf[64];
    // tm counts years from 1900 and months from 0, hence the two additions: 0 seconds gives
    // D:19700101000000+00'00'.
    std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d+00'00'", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string xmp_date(std::int64_t seconds) {
    const std::tm tm = utc(seconds);
    char buf[64];
    // The same UTC fields as in pdf_date, so one number of seconds passed to both names the same
    // moment in the Info dictionary and in the XMP.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string xmp_packet(const XmpFields& f) {
    std::string x;
    // The three escaped bytes are U+FEFF in UTF-8, by which a reader tells the packet's encoding.
    // Title and producer are escaped below; date, document_id and pdfx_version go in as they are,
    // so they must hold no XML markup characters.
    x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
    x += " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    x += "  <rdf:Description rdf:about=\"\"\n";
    x += "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
    x += "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n";
    x += "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n";
    x += "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n";
    // The prefix declared here has to match the one used for GTS_PDFXVersion further down; both
    // follow f.x4, and an undeclared prefix would make the XML invalid.
    x += f.x4 ? "    xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">\n"
              : "    xmlns:pdfx=\"http://ns.adobe.com/pdfx/1.3/\">\n";
    x += "   <dc:format>application/pdf</dc:format>\n";
    x += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_text(f.title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
    x += "   <xmp:CreateDate>" + f.date + "</xmp:CreateDate>\n";
    x += "   <xmp:ModifyDate>" + f.date + "</xmp:ModifyDate>\n";
    x += "   <xmp:MetadataDate>" + f.date + "</xmp:MetadataDate>\n";
    x += "   <xmp:CreatorTool>" + xml_text(f.producer) + "</xmp:CreatorTool>\n";
    x += "   <xmpMM:DocumentID>" + f.document_id + "</xmpMM:DocumentID>\n";
    x += "   <xmpMM:InstanceID>" + f.document_id + "</xmpMM:InstanceID>\n";
    x += "   <xmpMM:VersionID>1</xmpMM:VersionID>\n";
    x += "   <xmpMM:RenditionClass>default</xmpMM:RenditionClass>\n";
    x += "   <pdf:Producer>" + xml_text(f.producer) + "</pdf:Producer>\n";
    x += "   <pdf:Trapped>False</pdf:Trapped>\n";
    if (f.x4) {
        x += "   <pdfxid:GTS_PDFXVersion>" + f.pdfx_version + "</pdfxid:GTS_PDFXVersion>\n";
    } else {
        x += "   <pdfx:GTS_PDFXVersion>" + f.pdfx_version + "</pdfx:GTS_PDFXVersion>\n";
        x += "   <pdfx:GTS_PDFXConformance>" + f.pdfx_version + "</pdfx:GTS_PDFXConformance>\n";
    }
    x += "  </rdf:Description>\n";
    x += " </rdf:RDF>\n";
    x += "</x:xmpmeta>\n";
    // Room for an editor to add to the packet in place.
    for (int i = 0; i < 20; ++i) {
        // 99 spaces and a newline make 100 bytes, so the loop leaves 2000. The end="w" after it
        // marks the packet as one that may be rewritten in place.
        x += std::string(99, ' ') + "\n";
    }
    x += "<?xpacket end=\"w\"?>";
    return x;
}

}  // namespace trelmo::codec

namespace trelmo {

std::int64_t pdf_document_time() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // A variable that is set but empty counts as unset.
    if (epoch != nullptr && *epoch != '\0') {
        const std::string text = epoch;
        std::int64_t seconds = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // from_chars stops at the first character that is no digit, so the test of end refuses
        // "12abc", and ec catches an empty parse or a number beyond 64 bits. The upper bound keeps
        // the year at four digits, the width both date formats are laid out for.
        if (ec != std::errc() || end != text.data() + text.size() || seconds < 0 ||
            seconds > 253402300799) {  // up to the end of the year 9999
            throw Error("SOURCE_DATE_EPOCH \"" + text +
                        "\" is not a number of seconds since 1970 (as the date of the PDF).");
        }
        return seconds;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace trelmo
