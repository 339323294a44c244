// Writes the application's two working-space ICC profiles into a folder:
// "Voxa_sRGB.icc" (Little CMS's built-in sRGB) and "Voxa_AdobeRGB_1998.icc"
// (Adobe RGB (1998) from its published primaries, D65 white and a pure gamma
// of 563/256). Run at build time; the display-matching converter and its
// tests read these files from the application's resources.
//
// Usage: zf_make_icc_profiles <output folder>. Exit status 0 on success.
#include <lcms2.h>

#include <cstdio>
#include <string>

namespace {

bool SetDescription(cmsHPROFILE profile, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu) return false;
    const bool ok = cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

// The built-in sRGB profile, described as ours.
cmsHPROFILE MakeSRGB() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (profile && !SetDescription(profile, "Voxa sRGB")) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

// Adobe RGB (1998): primaries (0.64, 0.33), (0.21, 0.71), (0.15, 0.06),
// white point D65, every channel encoded with gamma 563/256 (2.19921875).
cmsHPROFILE MakeAdobeRGB() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    if (!gamma) return nullptr;
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (profile && !SetDescription(profile, "Voxa Adobe RGB (1998)")) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

bool Save(cmsHPROFILE profile, const std::string& path) {
    if (!profile) {
        std::fprintf(stderr, "zf_make_icc_profiles: cannot build %s\n", path.c_str());
        return false;
    }
    const bool ok = cmsSaveProfileToFile(profile, path.c_str());
    cmsCloseProfile(profile);
    if (!ok) std::fprintf(stderr, "zf_make_icc_profiles: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zf_make_icc_profiles <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = Save(MakeSRGB(), folder + "/Voxa_sRGB.icc");
    ok = Save(MakeAdobeRGB(), folder + "/Voxa_AdobeRGB_1998.icc") && ok;
    return ok ? 0 : 1;
}
