// Colour engine: the colour-management service the imaging library matches
// pixels with, built on Little CMS 2. It opens ICC profiles by path, reads and
// writes the rendering intent of an open profile's header (in memory only),
// builds colour worlds between two profiles and converts 8-bit RGBA pixels in
// place. It also finds the installed profiles and the display's profile.
//
// Handles are opaque; each one is owned by whoever opened or built it and is
// released with the matching close or dispose call. The engine's own error
// log is silenced: callers see failures only as null handles and result codes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform_layer {

typedef struct ColorEngineProfile* ColorProfileRef;
typedef struct ColorEngineWorld* ColorWorldRef;

// Opens the ICC profile at `path`. Returns null when the path is null or the
// file cannot be opened or is no profile. The caller owns the handle.
ColorProfileRef ColorOpenProfile(const char* path);

// Releases a profile handle; null is ignored.
void ColorCloseProfile(ColorProfileRef profile);

// Rendering intent held in the profile's header (0 perceptual, 1 relative
// colorimetric, 2 saturation, 3 absolute colorimetric); -1 for null.
int ColorGetHeaderIntent(ColorProfileRef profile);

// Replaces the header's rendering intent of the open profile. The file the
// profile came from is not changed. Null is ignored.
void ColorSetHeaderIntent(ColorProfileRef profile, int intent);

// Builds a colour world converting 8-bit RGBA pixels from `source` to
// `destination` with the rendering intent of the source's header. Null unless
// both profiles are given and the engine can link them. The caller owns it.
ColorWorldRef ColorNewWorld(ColorProfileRef source, ColorProfileRef destination);

// Releases a colour world; null is ignored.
void ColorDisposeWorld(ColorWorldRef world);

// Converts `height` rows of `width` RGBA pixels in place; rows start
// `rowBytes` apart. Only R, G and B change; alpha and the bytes between rows
// stay as they are. Returns 0, or -1 (nothing touched) for a null world, a
// null buffer, a negative size or rows shorter than width * 4 bytes.
int ColorMatchRGBA32(ColorWorldRef world, void* pixels, int width, int height, long long rowBytes);

// Whether the ICC profile held in `data` (`size` bytes, as it stands in an
// image file) is Adobe RGB (1998) by what it describes: an RGB profile of
// colorants and tone curves whose red, green and blue colorants are those of
// Adobe RGB (1998) (primaries (0.64, 0.33), (0.21, 0.71), (0.15, 0.06),
// white D65, adapted to the profile connection space's D50) and whose three
// curves are its gamma of 563/256, each within what profiles in circulation
// round to (a gamma of 2.2 passes; sRGB's curve does not). The profile's
// name plays no part. False for null data, bytes the engine cannot open and
// every other kind of profile.
bool ColorProfileIsAdobeRGB1998(const void* data, size_t size);

// The description of the ICC profile held in `data` (`size` bytes, the whole
// profile), as the engine reads its "desc" tag: of the version 2 type (desc)
// or the version 4 one (mluc: its English text, else its first), as ASCII
// into `text`, "" when the profile has none. False (`text` emptied) for null
// data or bytes the engine cannot open as a profile.
bool ColorProfileDescription(const void* data, size_t size, std::string* text);

// Folders searched for installed profiles, in order: /usr/share/color/icc,
// /usr/local/share/color/icc, $XDG_DATA_HOME/icc (~/.local/share/icc when
// unset) and ~/.color/icc; or the list set by ColorSetProfileFolders.
std::vector<std::string> ColorProfileFolders();

// Replaces the searched folders (tests); an empty list restores the default.
void ColorSetProfileFolders(const std::vector<std::string>& folders);

// Appends the paths of every *.icc and *.icm file (any letter case) in the
// profile folders and their sub-folders, each folder's entries in name order.
// Missing folders are skipped; symbolic links to folders are not followed.
void ColorInstalledProfilePaths(std::vector<std::string>* paths);

// The display's profile as a file: the X root window's _ICC_PROFILE property
// of the default screen, written to "xp-display-profile-<uid>.icc" in the
// per-user temporary folder ($TMPDIR, else /tmp). Returns that path, or ""
// when no display can be opened, the display has no profile property, or the
// file cannot be written.
std::string ColorDisplayProfilePath();

} // namespace platform_layer
