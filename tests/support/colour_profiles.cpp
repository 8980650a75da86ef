// A CMYK profile from two sampled tables (CMYK to Lab, Lab to CMYK) over sRGB, and
// one-colour reference conversions.
#include "support/colour_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <stdexcept>

namespace trelmo::test {

namespace {

// Builds a CMYK output profile in memory and converts single colours through such a profile.
// cmyk_profile opens two transforms between sRGB and Lab and passes them in a Cargo to the
// samplers, which sampled runs over the nodes of each table; both tables are then written as tags
// and saved to bytes. convert_one opens those bytes afresh, so its answers include the tables'
// interpolation. The transforms must live until both tables are sampled.
struct Cargo {
    cmsHTRANSFORM rgb_to_lab;
    cmsHTRANSFORM lab_to_rgb;
};

// Black dims the three colours alike: full cyan alone (65535, 0, 0, 0) gives RGB 0, 1, 1.
// Returning 1 keeps the sampling going; 0 would stop it.
int cmyk_to_lab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* c = static_cast<const Cargo*>(cargo);
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        rgb[i] = (1.0 - in[i] / 65535.0) * (1.0 - k);
    }
    cmsCIELab lab;
    cmsDoTransform(c->rgb_to_lab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

int lab_to_cmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* c = static_cast<const Cargo*>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(c->lab_to_rgb, &lab, rgb, 1);
    // Lab nodes outside sRGB can give values below 0 or above 1, and inks computed from those
    // could leave the 16-bit range.
    for (double& v : rgb) {
        v = std::clamp(v, 0.0, 1.0);
    }
    // The brightest colour sets black and the inks are measured against it: RGB 0.5, 0.25, 0.25
    // gives K 0.5 and inks 0, 0.5, 0.5, where 0.5 is stored as 32768. Black has nothing to divide
    // by, so it takes K alone.
    const double top = std::max({rgb[0], rgb[1], rgb[2]});
    const double k = 1.0 - top;
    for (int i = 0; i < 3; ++i) {
        const double ink = top <= 0.0 ? 0.0 : (top - rgb[i]) / top;
        out[i] = static_cast<cmsUInt16Number>(ink * 65535.0 + 0.5);
    }
    out[3] = static_cast<cmsUInt16Number>(k * 65535.0 + 0.5);
    return 1;
}

cmsPipeline* sampled(cmsUInt32Number in, cmsUInt32Number out, cmsUInt32Number grid,
                     cmsSAMPLER16 sampler, Cargo& cargo) {
    // The table between identity curves: the layout of a version 4 lut.
    cmsPipeline* p = cmsPipelineAlloc(nullptr, in, out);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, grid, in, out, nullptr);
    // Fills grid^in nodes: 9^4 = 6561 for CMYK input, 17^3 = 4913 for Lab.
    cmsStageSampleCLut16bit(clut, sampler, &cargo, 0);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, in, nullptr));
    cmsPipelineInsertStage(p, cmsAT_END, clut);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, out, nullptr));
    return p;
}

std::vector<int> convert_one(const std::vector<std::uint8_t>& profile, bool from_cmyk,
                             const std::vector<int>& in) {
    cmsHPROFILE cmyk =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Without optimisation LittleCMS evaluates the profile's own tables instead of a resampled
    // shortcut.
    cmsHTRANSFORM t = from_cmyk ? cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8,
                                                     INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE)
                                : cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8,
                                                     INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    // `in` must hold four values for CMYK or three for RGB, each from 0 to 255.
    std::uint8_t src[4] = {};
    std::uint8_t dst[4] = {};
    for (std::size_t i = 0; i < in.size(); ++i) {
        src[i] = static_cast<std::uint8_t>(in[i]);
    }
    cmsDoTransform(t, src, dst, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);
    return std::vector<int>(dst, dst + (from_cmyk ? 3 : 4));
}

}  // namespace

std::vector<std::uint8_t> cmyk_profile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    Cargo cargo{cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0),
                cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0)};

    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", "Trelmo test CMYK");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    cmsPipeline* a2b = sampled(4, 3, 9, &cmyk_to_lab, cargo);
    cmsPipeline* b2a = sampled(3, 4, 17, &lab_to_cmyk, cargo);
    // The tags numbered 0 serve the perceptual intent, which convert_one asks for. The profile
    // keeps its own copies, so the pipelines can be freed.
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsWriteTag(p, cmsSigBToA0Tag, b2a);
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);

    cmsUInt32Number size = 0;
    // Without a buffer this call only reports the size needed.
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    cmsDeleteTransform(cargo.rgb_to_lab);
    cmsDeleteTransform(cargo.lab_to_rgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    if (bytes.empty()) {
        throw std::runtime_error("LittleCMS made no CMYK profile");
    }
    return bytes;
}

std::vector<int> srgb_of_cmyk(const std::vector<std::uint8_t>& cmyk, std::vector<int> inks) {
    return convert_one(cmyk, true, inks);
}

std::vector<int> cmyk_of_srgb(const std::vector<std::uint8_t>& cmyk, std::vector<int> rgb) {
    return convert_one(cmyk, false, rgb);
}

}  // namespace trelmo::test
