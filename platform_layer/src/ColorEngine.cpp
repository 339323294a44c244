// Colour engine over Little CMS 2: profile handles, header intent, colour
// worlds and in-place RGBA matching, the installed-profile folders and the
// display profile taken from the X root window.
#include "ColorEngine.h"

#include <lcms2.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform_layer {

// The heap object behind ColorProfileRef. It owns the handle: ColorOpenProfile makes it and only
// ColorCloseProfile closes the handle and deletes the object, so a reference must not be used
// after that call.
struct ColorEngineProfile {
    cmsHPROFILE handle;
};

// The heap object behind ColorWorldRef, owning the transform until ColorDisposeWorld deletes both.
struct ColorEngineWorld {
    cmsHTRANSFORM transform;
};

namespace {

void SilentLog(cmsContext, cmsUInt32Number, const char*) {}

// The library reports problems through a process-wide log; ours are reported
// through handles and codes, so the log stays quiet.
void SilenceEngineOnce() {
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(SilentLog); });
}

// Guards g_foldersOverride, which ColorSetProfileFolders writes and ColorProfileFolders reads. An
// empty override means that the default folders apply.
std::mutex g_foldersLock;
std::vector<std::string> g_foldersOverride;

// A variable that is set but empty counts as unset, so the fallback is used for it too.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

bool HasProfileExtension(const std::string& name) {
    // At least one character must stand before the four of the extension: "a.ICC" passes (the
    // comparison ignores case), a file named just ".icc" does not.
    if (name.size() < 5) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".icc" || ext == ".icm";
}

// Sub-folders deeper than this are not searched (guards against odd trees).
const int kMaxFolderDepth = 8;

// Appends the profiles under `folder` to *out without clearing it, going down into sub-folders.
// The starting folder has depth 0 and folders at depth 8 are the last ones read. A folder that
// cannot be opened adds nothing and is no error.
void CollectProfiles(const std::string& folder, int depth, std::vector<std::string>* out) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    // The names are gathered and the folder closed before any recursion, so a deep tree does not
    // hold one open descriptor per level.
    closedir(dir);
    // readdir gives names in no set order; sorting makes the resulting list the same from one run
    // to the next.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat st;
        // lstat looks at the entry itself, so a link to a folder is not taken for a folder and the
        // search cannot be led round in a circle by links.
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < kMaxFolderDepth) CollectProfiles(path, depth + 1, out);
            continue;
        }
        if (!HasProfileExtension(name)) continue;
        // A link to a profile counts when it leads to a regular file.
        if (S_ISLNK(st.st_mode) && (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
        // For a link, st has by now been filled again by the stat above and describes the target,
        // so an accepted link passes here as well. Sockets, pipes and devices with a profile's
        // extension drop out.
        if (!S_ISREG(st.st_mode)) continue;
        out->push_back(path);
    }
}

// Reads the whole 8-bit property `atom` of `window`; false when absent.
bool ReadByteProperty(Display* dpy, Window window, Atom atom, std::vector<unsigned char>* bytes) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A request of length 0 fetches no data but reports type, format and, in `after`, the size in
    // bytes, which is checked before anything large is asked for.
    if (XGetWindowProperty(dpy, window, atom, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) != Success) {
        return false;
    }
    if (data) XFree(data);
    // Profiles are small; a property beyond 64 MB is not taken for one.
    const unsigned long kMaxBytes = 64ul << 20;
    if (type == None || format != 8 || after == 0 || after > kMaxBytes) return false;
    data = nullptr;
    // The length is counted in 32-bit units and rounded up: 3145 bytes ask for (3145 + 3) / 4 =
    // 787 units. The bytes actually delivered are counted by `items`.
    if (XGetWindowProperty(dpy, window, atom, 0, static_cast<long>((after + 3) / 4), False, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success) {
        return false;
    }
    // Format and count are tested again because another client can change or delete the property
    // between the two requests.
    bool ok = data && format == 8 && items > 0;
    if (ok) bytes->assign(data, data + items);
    if (data) XFree(data);
    return ok;
}

// Writes `bytes` to `path` through a private temporary file renamed over it,
// so a reader never sees a half-written profile and a planted link at `path`
// is replaced, not followed.
bool WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    // The temporary file lies in the same folder as `path`, since rename cannot cross file
    // systems. mkstemp writes the chosen name into the buffer, hence the writable, NUL-terminated
    // copy.
    std::string tmpl = path + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == bytes.size();
    // close can be the first call to report a failed write, so its result counts before the file
    // is renamed into place.
    if (close(fd) != 0) ok = false;
    if (ok && rename(name.data(), path.c_str()) != 0) ok = false;
    if (!ok) unlink(name.data());
    return ok;
}

// Adobe RGB (1998) as the engine builds it from its published definition:
// the three colorants in the connection space (red, green, blue; X, Y, Z).
struct AdobeRgbReference {
    bool built = false;
    double colorants[3][3] = {};
};

const cmsTagSignature kColorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
const cmsTagSignature kCurveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
const double kAdobeRgbGamma = 563.0 / 256.0;
// How far a colorant's X, Y or Z and a curve's value (0 to 1) may stray from
// Adobe RGB's: profiles round colorants to 1/65536 and may adapt the white
// a little differently; 2.2 for 563/256 moves a curve by 0.00013, while
// sRGB's curve lies 0.0087 away and sRGB's green colorant 0.18.
const double kColorantTolerance = 0.002;
const double kCurveTolerance = 0.002;
const int kCurveSamples = 64;

// Built on the first call and shared from then on. If the engine fails to build it, `built` stays
// false, there is no second attempt, and HasAdobeRgbColorantsAndCurves answers false for every
// profile.
const AdobeRgbReference& AdobeRgb() {
    static AdobeRgbReference reference;
    static std::once_flag once;
    std::call_once(once, [] {
        const cmsCIExyY white = {0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, kAdobeRgbGamma);
        if (!gamma) return;
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        // The engine adapts the colorants from the given white to the D50 connection space, which
        // is how profiles store them, so they can be compared directly with a profile's tags.
        cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(gamma);
        if (!h) return;
        bool built = true;
        for (int i = 0; i < 3; ++i) {
            const cmsCIEXYZ* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, kColorantTags[i]));
            if (!xyz) {
                built = false;
                break;
            }
            // The tag belongs to the profile handle, so the values are copied out before the
            // handle is closed.
            reference.colorants[i][0] = xyz->X;
            reference.colorants[i][1] = xyz->Y;
            reference.colorants[i][2] = xyz->Z;
        }
        reference.built = built;
        cmsCloseProfile(h);
    });
    return reference;
}

// Judges a profile by its numbers and not by its description: all three colorants and all three
// curves must lie within the tolerances. Borrows the handle; the caller still closes it.
bool HasAdobeRgbColorantsAndCurves(cmsHPROFILE h) {
    const AdobeRgbReference& adobe = AdobeRgb();
    // The colour space is tested as well because a gray profile with a curve also passes
    // cmsIsMatrixShaper, yet has no colorants to read.
    if (!adobe.built || cmsGetColorSpace(h) != cmsSigRgbData || !cmsIsMatrixShaper(h)) return false;
    for (int i = 0; i < 3; ++i) {
        const cmsCIEXYZ* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, kColorantTags[i]));
        if (!xyz) return false;
        const double got[3] = {xyz->X, xyz->Y, xyz->Z};
        // The test is written as !(difference <= tolerance), here and for the curves below, so
        // that a NaN from a damaged profile is rejected; a plain "greater than" would let it
        // through.
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(got[c] - adobe.colorants[i][c]) <= kColorantTolerance)) return false;
        const cmsToneCurve* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, kCurveTags[i]));
        if (!curve) return false;
        // Takes 65 samples, both ends included. At k = 32, x is 0.5 and the expected value about
        // 0.2178; sRGB's curve gives about 0.2140 there, 0.0037 away, and is refused.
        for (int k = 0; k <= kCurveSamples; ++k) {
            const double x = static_cast<double>(k) / kCurveSamples;
            const double y = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(x));
            if (!(std::fabs(y - std::pow(x, kAdobeRgbGamma)) <= kCurveTolerance)) return false;
        }
    }
    return true;
}

} // namespace

bool ColorProfileIsAdobeRGB1998(const void* data, size_t size) {
    SilenceEngineOnce();
    // The engine takes a 32-bit size; a larger one would be cut short by the cast below.
    if (!data || size == 0 || size > 0xFFFFFFFFu) return false;
    cmsHPROFILE h = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
    if (!h) return false;
    const bool adobe = HasAdobeRgbColorantsAndCurves(h);
    cmsCloseProfile(h);
    return adobe;
}

bool ColorProfileDescription(const void* data, size_t size, std::string* text) {
    SilenceEngineOnce();
    if (!text) return false;
    text->clear();
    if (!data || size == 0 || size > 0xFFFFFFFFu) return false;
    cmsHPROFILE h = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
    if (!h) return false;
    bool read = true;
    // Without a buffer the call returns the size needed. 0 means that no description was found:
    // the result is then true with an empty text, while false stands for a profile that cannot be
    // opened or for lack of memory.
    const cmsUInt32Number needed = cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", nullptr, 0);
    if (needed > 0) {
        try {
            // The extra zero byte guarantees an end for the assign below, which reads up to the
            // first NUL.
            std::vector<char> buffer(needed + 1, '\0');
            (void)cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", buffer.data(), needed);
            text->assign(buffer.data());
        } catch (const std::bad_alloc&) {
            read = false;
        }
    }
    cmsCloseProfile(h);
    return read;
}

ColorProfileRef ColorOpenProfile(const char* path) {
    SilenceEngineOnce();
    if (!path || !*path) return nullptr;
    cmsHPROFILE h = cmsOpenProfileFromFile(path, "r");
    if (!h) return nullptr;
    try {
        return new ColorEngineProfile{h};  // the caller's, until ColorCloseProfile
    } catch (const std::bad_alloc&) {
        cmsCloseProfile(h);
        return nullptr;
    }
}

void ColorCloseProfile(ColorProfileRef profile) {
    if (!profile) return;
    cmsCloseProfile(profile->handle);
    delete profile;
}

int ColorGetHeaderIntent(ColorProfileRef profile) {
    if (!profile) return -1;
    return static_cast<int>(cmsGetHeaderRenderingIntent(profile->handle));
}

void ColorSetHeaderIntent(ColorProfileRef profile, int intent) {
    if (!profile) return;
    // Changes the open handle only, as the file was opened for reading. ColorNewWorld reads this
    // value, so set it before making the world; existing worlds keep their intent.
    cmsSetHeaderRenderingIntent(profile->handle, static_cast<cmsUInt32Number>(intent));
}

ColorWorldRef ColorNewWorld(ColorProfileRef source, ColorProfileRef destination) {
    SilenceEngineOnce();
    if (!source || !destination) return nullptr;
    // The source profile's header alone decides the intent; the destination's is not consulted.
    cmsUInt32Number intent = cmsGetHeaderRenderingIntent(source->handle);
    // Both sides are fixed to RGBA, so a profile of another colour space, such as CMYK, yields no
    // transform and the result is null. The finished transform no longer needs the two profiles,
    // which may be closed before the world.
    cmsHTRANSFORM t =
        cmsCreateTransform(source->handle, TYPE_RGBA_8, destination->handle, TYPE_RGBA_8, intent, 0);
    if (!t) return nullptr;
    try {
        return new ColorEngineWorld{t};  // the caller's, until ColorDisposeWorld
    } catch (const std::bad_alloc&) {
        cmsDeleteTransform(t);
        return nullptr;
    }
}

void ColorDisposeWorld(ColorWorldRef world) {
    if (!world) return;
    cmsDeleteTransform(world->transform);
    delete world;
}

int ColorMatchRGBA32(ColorWorldRef world, void* pixels, int width, int height, long long rowBytes) {
    if (!world || !pixels || width < 0 || height < 0) return -1;
    // A row must hold its pixels: width 100 needs at least 400 bytes, and padding beyond that is
    // allowed. Widening before the multiplication keeps a large width from overflowing int.
    // Negative strides fail here, and the upper bound is what the engine's 32-bit stride can hold.
    if (rowBytes < static_cast<long long>(width) * 4 || rowBytes > 0xFFFFFFFFll) return -1;
    if (width == 0 || height == 0) return 0;
    // Same buffer in and out: the 8-bit RGBA layout converts in place, and the
    // alpha byte is an extra channel the transform leaves alone.
    cmsDoTransformLineStride(world->transform, pixels, pixels, static_cast<cmsUInt32Number>(width),
                             static_cast<cmsUInt32Number>(height), static_cast<cmsUInt32Number>(rowBytes),
                             static_cast<cmsUInt32Number>(rowBytes), 0, 0);
    return 0;
}

std::vector<std::string> ColorProfileFolders() {
    {
        std::lock_guard<std::mutex> lock(g_foldersLock);
        // Returns a copy made under the lock, so a caller can walk the list while another thread
        // replaces the override.
        if (!g_foldersOverride.empty()) return g_foldersOverride;
    }
    std::string home = EnvOr("HOME", "");
    std::vector<std::string> folders = {"/usr/share/color/icc", "/usr/local/share/color/icc"};
    // With HOME=/home/u and XDG_DATA_HOME unset, the user's folders are /home/u/.local/share/icc
    // and /home/u/.color/icc. Without either variable only the two system folders remain.
    std::string dataHome = EnvOr("XDG_DATA_HOME", home.empty() ? std::string() : home + "/.local/share");
    if (!dataHome.empty()) folders.push_back(dataHome + "/icc");
    if (!home.empty()) folders.push_back(home + "/.color/icc");
    return folders;
}

void ColorSetProfileFolders(const std::vector<std::string>& folders) {
    std::lock_guard<std::mutex> lock(g_foldersLock);
    g_foldersOverride = folders;
}

void ColorInstalledProfilePaths(std::vector<std::string>* paths) {
    if (!paths) return;
    // Appends to what *paths already holds, folder by folder in the order of ColorProfileFolders;
    // a profile reachable through two of the folders is listed twice.
    for (const std::string& folder : ColorProfileFolders()) CollectProfiles(folder, 0, paths);
}

std::string ColorDisplayProfilePath() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return std::string();
    Display* dpy = XOpenDisplay(name);
    if (!dpy) return std::string();

    int screen = DefaultScreen(dpy);
    char atomName[32];
    // The first screen's property has no number; screen 1 uses "_ICC_PROFILE_1".
    if (screen == 0) {
        std::snprintf(atomName, sizeof atomName, "_ICC_PROFILE");
    } else {
        std::snprintf(atomName, sizeof atomName, "_ICC_PROFILE_%d", screen);
    }
    std::vector<unsigned char> bytes;
    // True asks only for an atom that already exists: None then means that no client ever named
    // such a property, and nothing is created on the server.
    Atom atom = XInternAtom(dpy, atomName, True);
    bool found = atom != None && ReadByteProperty(dpy, RootWindow(dpy, screen), atom, &bytes);
    XCloseDisplay(dpy);
    if (!found) return std::string();

    std::string tmp = EnvOr("TMPDIR", "/tmp");
    while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
    // The user id keeps users who share the folder from using one name. Later calls by the same
    // user replace the file, so the path stays the same while its content follows the display.
    std::string path = tmp + "/xp-display-profile-" + std::to_string(static_cast<unsigned long>(getuid())) + ".icc";
    if (!WriteFileAtomically(path, bytes)) return std::string();
    return path;
}

} // namespace platform_layer
