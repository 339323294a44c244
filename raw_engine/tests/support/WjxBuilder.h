// Builds small ".wjx" sensor files for tests and the raw_fixture tool on the
// TIFF emitter. The only engine code it uses is WJXBase::Descramble, to
// scramble the private blocks and the mosaic. Layout, in file order:
// header, IFD0, IFD1, the Exif and maker-note directories and their data,
// private block 1 (key directory first), the count b and the block-1 key
// (inside the preview area, as a reader looks for them), the preview,
// private block 2 (camera and user settings directories and their data, one
// spare byte at the end), the mosaic.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TiffEmitter.h"

namespace rawtest {

struct WjxPlan {
    bool bigEndian = false;
    int32_t width = 40;
    int32_t height = 30;
    int32_t modelIndex = 0;
    int32_t generation = 1;
    std::string modelName = "VX-10";
    bool hasOrientation = true;
    uint32_t orientation = 1; // TIFF value

    // Camera registers 0..1109 (only 530..1109 are read) of the camera and
    // the user settings, big-endian pairs in entry 3.
    std::vector<uint16_t> cameraRegs = std::vector<uint16_t>(1110, 0);
    std::vector<uint16_t> userRegs = std::vector<uint16_t>(1110, 0);
    // Curve entries 32, 34, 36 (96 values) and 38 (80 values), both directories.
    std::vector<uint16_t> cameraCurves[4];
    std::vector<uint16_t> userCurves[4];

    // Camera-settings value fields: presets 192..206, 208..210 and 80..82.
    std::map<uint16_t, int32_t> cameraEntries;
    // Byte 1 of camera entry 254; absent when colorModeByte < 0.
    int32_t colorModeByte = 0;
    // User-settings value fields (96, 97, 99, 144.., 211..222, 224); every
    // value LONG in the value field.
    std::map<uint16_t, int32_t> userEntries;
    // Tone curves Y, R, G, B as SHORT lists (x0, y0, x1, y1, ...); an empty
    // list leaves the entry out.
    std::vector<uint16_t> toneCurves[4];

    // Preview bytes (2 (w / 10) x 2 (h / 10) x 2); filled with a pattern when
    // empty. The count b and the key overwrite bytes at its start.
    std::vector<uint8_t> preview;
    // Sample at (x, y); the default is a pattern of position and phase.
    std::function<uint16_t(int32_t, int32_t)> mosaic;
    // With no `mosaic` given: the halves picture of PatternSample at the
    // plan's width instead of the default pattern.
    bool halves = false;
    // With no `mosaic` given and a value above 0: the colour scene lit by a
    // light of this colour temperature (SceneSample at the plan's width).
    double sceneLightKelvin = 0;

    uint32_t key1 = 0x1234ABCD;
    uint32_t key2 = 0x0BADF00D;
    uint32_t mosaicKey = 0xC0FFEE11;
    uint8_t b = 1;

    // Value fields forced after layout for entries the directory has (camera
    // or user directory), e.g. to point entry 3 somewhere else.
    std::map<uint16_t, uint32_t> cameraFieldOverride;
    std::map<uint16_t, uint32_t> userFieldOverride;
    // Block 2 starts right behind the key instead of behind the preview (the
    // preview then overlaps block 2 and may reach past the header).
    bool block2RightBehindKey = false;
    // Zero bytes added at the end of block 2 (to reach a camera's file size).
    uint32_t block2Padding = 0;

    // Further Exif entries (shot values) beside the maker note, in this
    // order. Values longer than 4 bytes are placed behind the maker-note
    // directory (their `at` is set by the builder); empty: the Exif
    // directory holds the maker note only.
    std::vector<TiffEntry> exifEntries;

    // A complete, neutral file: registers and curves of a plausible camera,
    // presets, neutral user settings, two-point tone curves.
    static WjxPlan Default();
    // Default's file with a camera that develops what it sees: zero black,
    // unit exposure and gains, a colour matrix of kPatternMatrixGain times
    // unity, straight curves and tone curves, so that the developed values
    // are linear in the sensor's; the mosaic is the halves picture.
    // Developed as shot it shows a bright left half and a dark right half,
    // both far enough from either end of the output range that a change of
    // exposure by a stop either way moves them by a factor of two. Any size
    // may be set after.
    static WjxPlan Pattern();
    // A camera that develops colour as it sees it, photographing the colour
    // scene (SceneSample) under a light of `lightKelvin`, which it recorded
    // as shot as a light of `asShotKelvin` (its white-balance gains are
    // SceneGains of that temperature: equal temperatures make the scene's
    // grey neutral "As Shot"). Its preset triplets are SceneGains of their
    // temperatures (kScenePresetKelvin). The chip takes the interpolation
    // path whose white balance follows the colour matrix (register 152
    // set; R, G, B gains with 256 for 1.0, G fixed by the reader); the matrix
    // takes each colour from its own photosites only, at kPatternMatrixGain
    // times unity as Pattern's does; the luma weights (19, 38, 7 of 64) and
    // the luma curve's slope of two make the developed luma and chroma the
    // scale of one another that the grey-point pick reads them in. Curves
    // and tone curves are Pattern's straight ones. Any size may be set after.
    static WjxPlan Scene(double lightKelvin, double asShotKelvin);
};

// The colour scene: three upright bands across the picture, left to right
// grey, skin and sky, each of one colour given as linear R, G, B
// reflectances (1 is a white).
struct SceneColour {
    double r, g, b;
};
constexpr SceneColour kSceneGrey{0.45, 0.45, 0.45};
constexpr SceneColour kSceneSkin{0.62, 0.42, 0.32};
constexpr SceneColour kSceneSky{0.30, 0.45, 0.70};
// The band at column x of a scene `width` wide: 0 grey, 1 skin, 2 sky.
int SceneBand(int32_t x, int32_t width);
// The camera's colour filter pattern as the chip reads it: G R on even rows,
// B G on odd ones. The channel of photosite (x, y): 0 R, 1 G, 2 B.
int SceneChannel(int32_t x, int32_t y);
// The light of colour temperature `kelvin` as this camera's sensor sees a
// white: G is 1; R falls and B rises as the light gets bluer (R 0.55 and
// B 0.75 at 5500 K).
SceneColour SceneLight(double kelvin);
// The white-balance gains (R, B; the G gain is 256) that make a white lit by
// a light of `kelvin` neutral: 256 over the light's R and B, rounded.
void SceneGains(double kelvin, int32_t* r, int32_t* b);
// Sensor value of a white's G photosites (12-bit scale).
constexpr double kSceneWhite = 1600.0;
// Photosite (x, y) of the scene under a light of `lightKelvin`: the band's
// reflectance in the photosite's channel times the light's, times
// kSceneWhite, rounded.
uint16_t SceneSample(int32_t x, int32_t y, int32_t width, double lightKelvin);
// The colour temperatures of the ten preset triplets (Adjuster numbering)
// that Scene stores: 0 6500 K, 1 5500 K, 2 4500 K and 3 3200 K (the colour
// temperature scale), 5 10000 K and 6 2850 K; triplets 4, 7, 8 and 9 are
// the reader's per-model constants (0 here).
extern const double kScenePresetKelvin[10];

// The halves picture: every photosite of the left half (x < width / 2)
// holds kPatternBright, every one of the right half kPatternDark (12-bit
// sensor values, the same for the four colour phases: a grey picture).
constexpr uint16_t kPatternBright = 1100;
constexpr uint16_t kPatternDark = 275;
constexpr uint32_t kPatternMatrixGain = 4;
uint16_t PatternSample(int32_t x, int32_t width);

// Where the builder put each structure (byte offsets into the file).
struct WjxLayout {
    uint32_t ifd0 = 0, ifd1 = 0, exif = 0, maker = 0;
    uint32_t block1Start = 0, block1End = 0, keyPos = 0;
    uint32_t previewStart = 0, previewEnd = 0;
    uint32_t block2Start = 0, cameraDir = 0, userDir = 0;
    uint32_t cameraRegData = 0, userRegData = 0;
    uint32_t toneCurveData[4] = {0, 0, 0, 0};
    uint32_t headerSize = 0;
    uint32_t fileSize = 0;
};

struct WjxFile {
    std::vector<uint8_t> bytes;
    WjxLayout layout;
    // The preview as a reader returns it (b and key included).
    std::vector<uint8_t> preview;
    // The descrambled mosaic: big-endian 16-bit samples, row by row.
    std::vector<uint8_t> mosaic;
};

WjxFile BuildWjx(const WjxPlan& plan);

// The sample pattern used when the fixture settings name no generator.
uint16_t DefaultMosaicSample(int32_t x, int32_t y);


} // namespace rawtest
