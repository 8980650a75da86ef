// Choosing a PDF/X print's level, image colour space and output intent. PDF/X-1a prints carry
// device colour (DeviceCMYK, DeviceGray) and name their printing condition by an output-class
// profile or a registered condition; PDF/X-4 prints carry ICC-based colour and an output
// intent with its profile.
#include "imaging/codecs/pdf_colour_plan.h"

#include <cctype>
#include <cstdio>

#include "base/error.h"
#include "base/message_text.h"
#include "base/text_file.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/colour_management.h"

namespace trelmo {

namespace {

// "8-bit RGB", "16-bit CMYK", for messages.
std::string format_words(PixelFormat format) {
    // A 16-bit CMYK format gives "16-bit CMYK": the bits come from the format, the words from
    // colour_space_name.
    return std::to_string(format.bits) + "-bit " + colour_space_name(colour_space_of(format));
}

ColourSpace intent_space(const std::vector<std::uint8_t>& profile) {
    return profile_colour_space(profile);
}

// Alpha is refused before the level is looked at, so asking for another level does not get such a
// print through.
PdfLevel checked_level(const std::string& path, PixelFormat format, const PdfOptions& pdf) {
    if (format.has_alpha()) {
        codec::fail_write(path, "this " + format_words(format) +
                                    " print has an alpha channel, and PDF/X prints are written "
                                    "without transparency: save it as TIFF or PNG");
    }
    // automatic is resolved here, once, so the level this returns is x1a or x4 and plan_pdf_colour
    // can branch on just those two.
    const PdfLevel level = pdf.level == PdfLevel::automatic ? default_pdf_level(format) : pdf.level;
    // The default for the format doubles as the test of what PDF/X-1a can hold: 16-bit CMYK
    // defaults to x4, so asking x1a for it is refused, while x4 asked for an 8-bit CMYK print
    // passes.
    if (level == PdfLevel::x1a && default_pdf_level(format) != PdfLevel::x1a) {
        codec::fail_write(path, "PDF/X-1a holds only 8-bit CMYK and grey prints; this " +
                                    format_words(format) + " print needs PDF/X-4 (" +
                                    pdf.names.level_x4 + ")");
    }
    return level;
}

// The name of the printing condition: the one asked, else "Custom" with the profile's
// description as its words.
void name_condition(PdfColourPlan& plan, const PdfOptions& pdf) {
    // plan.intent_profile has to be set before this is called, since the words are read from it. A
    // profile without a description gets the condition's name as its words, so condition_info does
    // not stay empty.
    const std::string description = profile_description(plan.intent_profile);
    plan.condition = pdf.output_condition.empty() ? "Custom" : pdf.output_condition;
    plan.condition_info = !description.empty() ? description : plan.condition;
}

// The output intent of a PDF/X-1a print: the profile asked, the print's own output-class
// profile, or a registered condition.
void plan_x1a_intent(PdfColourPlan& plan, const std::string& path, PixelFormat format,
                     const WriteOptions& options) {
    // checked_level has run by now, so the print is 8-bit CMYK or grey. The sources are tried in
    // order, and the first that applies wins: the profile asked, the print's own, the registered
    // name.
    const ColourSpace space = colour_space_of(format);
    const PdfOptions& pdf = options.pdf;
    if (!pdf.output_intent.empty()) {
        const ColourSpace is = intent_space(pdf.output_intent);
        // A CMYK profile serves both kinds of print, a grey profile a grey print alone, and an RGB
        // profile neither.
        if (is != ColourSpace::cmyk && !(is == ColourSpace::grey && space == ColourSpace::grey)) {
            codec::fail_write(
                path, "the output intent " + quoted_path_for_message(pdf.output_intent_file) +
                          " is a profile for " + colour_space_name(is) + ", and a PDF/X-1a " +
                          colour_space_name(space) + " print needs a CMYK output profile");
        }
        plan.intent_profile = pdf.output_intent;
    } else if (space == ColourSpace::cmyk && profile_is_output_class(options.icc_profile) &&
               profile_usable_for(options.icc_profile, ColourSpace::cmyk)) {
        // This branch asks for a CMYK print, so a grey print's own profile is not taken as its
        // printing condition: a grey print needs a profile or a condition's name in the options.
        plan.intent_profile = options.icc_profile;
    } else if (!pdf.output_condition.empty()) {
        // The name stands alone here. intent_profile stays empty, which the writer takes as a sign
        // to leave out DestOutputProfile, and the return skips name_condition, which would read a
        // description from that empty profile.
        plan.condition = pdf.output_condition;
        plan.condition_info = pdf.output_condition;
        return;
    } else {
        codec::fail_write(path,
                          "PDF/X-1a needs the printing condition: an output-class ICC profile (" +
                              pdf.names.output_intent + ") or a registered condition's name (" +
                              pdf.names.output_condition + ", such as FOGRA39)");
    }
    name_condition(plan, pdf);
    // PDF 1.4 provides for ICC profiles up to version 2; version 4 came with PDF 1.5.
    const double version = profile_version(plan.intent_profile);
    // The version is a warning and not a refusal: the plan stays usable and the text travels in
    // plan.warnings.
    if (version >= 4.0) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", version);
        plan.warnings.push_back(
            std::string("the PDF/X-1a output intent's ICC profile is of version ") + text +
            ", which PDF 1.4 does not provide for: strict PDF/X-1a validators may refuse it (a "
            "version 2 profile of the printing condition, or PDF/X-4, avoids that)");
    }
}

// The image colour and the output intent of a PDF/X-4 print.
void plan_x4(PdfColourPlan& plan, const std::string& path, PixelFormat format,
             const WriteOptions& options) {
    const ColourSpace space = colour_space_of(format);
    const PdfOptions& pdf = options.pdf;
    // The image's own colour is settled before the output intent, because the choices below ask
    // whether image_profile is empty. An RGB or grey print without a usable profile gets a
    // built-in one, so it does not stay empty for them.
    if (profile_usable_for(options.icc_profile, space)) {
        plan.image_profile = options.icc_profile;
    } else if (space == ColourSpace::rgb) {
        plan.image_profile = srgb_profile();
    } else if (space == ColourSpace::grey) {
        plan.image_profile = grey_profile();
    }
    // A CMYK print without a profile of its own stays DeviceCMYK, which the output intent's
    // CMYK profile describes.
    if (!pdf.output_intent.empty()) {
        // With an image profile the print's colours are defined by it, and the intent may be a
        // grey, RGB or CMYK profile. Without one the image is DeviceCMYK and takes its meaning
        // from the intent, which therefore has to be CMYK.
        if (plan.image_profile.empty() && intent_space(pdf.output_intent) != ColourSpace::cmyk) {
            codec::fail_write(path,
                              "this CMYK print has no colour profile of its own, and the "
                              "output intent " +
                                  quoted_path_for_message(pdf.output_intent_file) +
                                  " is not a CMYK profile that could describe its inks");
        }
        plan.intent_profile = pdf.output_intent;
    } else if (profile_is_output_class(options.icc_profile) &&
               profile_usable_for(options.icc_profile, space)) {
        // The same bytes then serve as image_profile and intent_profile, and the writer embeds
        // them as one object.
        plan.intent_profile = options.icc_profile;
    } else if (plan.image_profile.empty()) {
        // This case stands before the test of output_condition, so a CMYK print without a profile
        // is told that it needs a CMYK profile even when a condition's name was given.
        codec::fail_write(path,
                          "this CMYK print has no colour profile of its own: PDF/X-4 needs "
                          "its printing condition's CMYK output profile (" +
                              pdf.names.output_intent + ")");
    } else if (!pdf.output_condition.empty()) {
        // sRGB under a registered condition's name would claim a press it does not describe.
        codec::fail_write(path, "PDF/X-4 embeds the printing condition's profile: give " +
                                    pdf.output_condition + "'s output profile (" +
                                    pdf.names.output_intent + ")");
    } else {
        // Reached when the image has a profile but neither an intent nor a condition was asked.
        // The file can be written, so the display profile is reported as a warning.
        plan.intent_profile = srgb_profile();
        plan.warnings.push_back(
            "the PDF/X-4 output intent is sRGB, a display profile: strict PDF/X validators expect "
            "an output-device profile (give one with " +
            pdf.names.output_intent + ")");
    }
    // Each branch above that gets here has filled intent_profile, and the others have thrown, so a
    // PDF/X-4 plan carries a profile in its intent.
    name_condition(plan, pdf);
}

}  // namespace

// Takes a level that is already resolved: automatic would come out as "PDF/X-1a".
std::string pdf_level_name(PdfLevel level) {
    return level == PdfLevel::x4 ? "PDF/X-4" : "PDF/X-1a";
}

PdfLevel default_pdf_level(PixelFormat format) {
    const ColourSpace space = colour_space_of(format);
    // Both conditions count: 8-bit grey gives x1a, while 16-bit grey and 8-bit RGB give x4.
    // checked_level relies on this as the limit of PDF/X-1a, so a change here also changes what it
    // refuses.
    return format.bits == 8 && (space == ColourSpace::cmyk || space == ColourSpace::grey)
               ? PdfLevel::x1a
               : PdfLevel::x4;
}

void check_output_intent_profile(const std::vector<std::uint8_t>& profile,
                                 const std::string& file) {
    const std::string name = quoted_path_for_message(file);
    const ColourSpace space = profile_colour_space(profile);
    // The profile is held against the colour space it states itself, so this judges the profile
    // alone. Whether it suits a certain print is decided later, in plan_x1a_intent and plan_x4.
    if (space == ColourSpace::other || !profile_usable_for(profile, space)) {
        throw Error("The output intent " + name +
                    " is not an ICC profile for grey, RGB or CMYK that can be read.");
    }
    if (!profile_is_output_class(profile)) {
        throw Error("The output intent " + name +
                    " is not an output-class (printer) ICC profile: a printing condition needs "
                    "the profile of the press or printer.");
    }
}

void read_output_intent(const std::string& file, PdfOptions& pdf) {
    std::string bytes;
    // A profile of a press is at most some megabytes.
    if (const auto reason = read_whole_file(file, std::size_t{64} << 20, bytes)) {
        throw Error("Cannot read the output intent " + quoted_path_for_message(file) + ": " +
                    *reason + ".");
    }
    pdf.output_intent.assign(bytes.begin(), bytes.end());
    pdf.output_intent_file = file;
    // pdf is filled before the check, so a profile refused here is still in pdf when the Error
    // goes out.
    check_output_intent_profile(pdf.output_intent, file);
}

WriteOptions with_pdf_options(const WriteOptions& written, const PdfOptions& asked) {
    WriteOptions o = written;
    // This assignment replaces the boxes too, so trim and bleed are put back from written
    // afterwards; in the other order the asked options would wipe them out.
    o.pdf = asked;
    o.pdf.trim = written.pdf.trim;
    o.pdf.bleed = written.pdf.bleed;
    return o;
}

PdfColourPlan plan_pdf_colour(const std::string& path, PixelFormat format,
                              const WriteOptions& options) {
    PdfColourPlan plan;
    plan.level = checked_level(path, format, options.pdf);
    // The profile is checked again because PdfOptions is a plain record that can be filled without
    // read_output_intent. It comes before the planning, which can then count on an output-class
    // grey, RGB or CMYK profile.
    if (!options.pdf.output_intent.empty()) {
        try {
            check_output_intent_profile(options.pdf.output_intent, options.pdf.output_intent_file);
        } catch (const Error& e) {
            // The Error is reworded as a failure to write path, like the other refusals of the
            // plan. Its first letter is lowered because the reason then stands in the middle of a
            // sentence: "The output intent" becomes "the output intent".
            std::string reason = codec::library_reason(e.what());
            // tolower is defined for unsigned char values and EOF, so the character is cast first;
            // a negative char would be outside its range.
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
            codec::fail_write(path, reason);
        }
    }
    if (plan.level == PdfLevel::x1a) {
        plan_x1a_intent(plan, path, format, options);
    } else {
        plan_x4(plan, path, format, options);
    }
    return plan;
}

}  // namespace trelmo
