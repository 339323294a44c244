// ".wj2" reading and in-place saving. Directories are found in the file;
// the header (everything before the mosaic) is then loaded once, the private
// block descrambled inside that copy and its directories parsed from memory.
#include "WJX2.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <strings.h>

#include "Adjuster.h"
#include "AsicReg.h"
#include "Entry.h"
#include "File.h"
#include "IFD.h"
#include "ReplaceFile.h"
#include "TIFF.h"
#include "TIFFBase.h"
#include "Wj2Registers.h"

namespace voxa_tavik {

namespace {

// Raw, Exif, maker-note, private and user-settings tags.
constexpr uint16_t kTagSubIFDs = 330;
constexpr uint16_t kTagExif = 34665;
constexpr uint16_t kTagMakerNote = 37500;
constexpr uint16_t kTagPrivateData = 50740;
constexpr uint16_t kTagFormat = 0xB000;
constexpr uint16_t kTagModelIndex = 0xB001;
constexpr uint16_t kTagColorMode = 0xB020;
constexpr uint16_t kTagBlockStart = 0x7200;
constexpr uint16_t kTagBlockLength = 0x7201;
constexpr uint16_t kTagBlockFlag = 0x7220;
constexpr uint16_t kTagBlockKey = 0x7221;
constexpr uint16_t kTagUserDir = 0x7240;
constexpr uint16_t kUserColorMode = 0x8000;
constexpr uint16_t kUserEffect = 0x8001;
constexpr uint16_t kUserWhiteBalance = 0x8002;
constexpr uint16_t kUserSliders = 0x8003;  // 13 values
constexpr uint16_t kUserSpoit = 0x8010;    // Y, Cb, Cr
constexpr uint16_t kUserCurves = 0x9000;   // Y, R, G, B points
constexpr uint16_t kUserRanges = 0x9004;   // Y, R, G, B ranges
constexpr uint16_t kUserOption = 0x9008;

// Offsets inside the user-settings area, counted from its start. WriteUserSettings adds 28
// entries, so the directory takes 2 + 28 * 12 + 4 = 342 bytes and ends before 360. A further entry
// still fits (354 bytes), but two would run into the first curve's points.
constexpr uint32_t kCurvePointsAt = 360;
// 40 bytes hold ten points of two 16-bit values. Four curves fill 360 to 520, exactly where the
// ranges begin, so the stride and kCurveRangesAt must change together.
constexpr uint32_t kCurvePointsStride = 40;
constexpr uint32_t kCurveRangesAt = 520;
constexpr uint32_t kCurveRangesStride = 8;

// The thirteen sliders in their stored order.
float Adjuster::* const kSliders[13] = {
    &Adjuster::m_colorTemperature, &Adjuster::m_temperatureAdjust, &Adjuster::m_colorRendering,
    &Adjuster::m_saturation,       &Adjuster::m_contrast,          &Adjuster::m_exposure,
    &Adjuster::m_hue,              &Adjuster::m_apConGain,         &Adjuster::m_overShoot,
    &Adjuster::m_underShoot,       &Adjuster::m_threshold,         &Adjuster::m_nrGain,
    &Adjuster::m_nrRange,
};

// Stored rounding: a = v + 0.5, truncated when a >= 0, else a - 1 truncated;
// single precision. Out-of-range values saturate instead of overflowing.
int32_t RoundStored(float v) {
    // Worked values: 2.5 gives a = 3.0 and 3; -2.3 gives a = -1.8, then -2.8, and -2. Halves below
    // zero go away from it (-1.5 gives -2), except -0.5, where a is 0 and the result 0.
    float a = v + 0.5f;
    // Only NaN differs from itself. It is stored as 0, because converting it to an integer is
    // undefined.
    if (!(a == a)) return 0;
    float t = a >= 0.0f ? std::trunc(a) : std::trunc(a - 1.0f);
    // As a float this limit is 2147483648, one past INT32_MAX. The comparison must therefore
    // include equality, or the cast below would meet a value it cannot represent.
    if (t >= 2147483647.0f) return INT32_MAX;
    if (t <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(t);
}

bool Present(IFD& dir, uint16_t tag) { return dir.FindEntry(tag) != nullptr; }

} // namespace

WJX2::WJX2() : m_privateKey(0), m_userSettingsOffset(0), m_opened(false) {}

WJX2::~WJX2() = default;

// Ignores case. The result 0 means no known name, and OpenChecked rejects the file on it, both for
// the maker note and for a mode directory. The numbers are also the keys by which Adjusters are
// listed and looked up.
int WJX2::ColorModeFromName(const char* name) {
    if (!name) return 0;
    if (strcasecmp(name, "Standard") == 0) return 2;
    if (strcasecmp(name, "Real") == 0) return 3;
    if (strcasecmp(name, "Vivid") == 0) return 4;
    if (strcasecmp(name, "Adobe") == 0 || strcasecmp(name, "AdobeRGB") == 0) return 5;
    return 0;
}

// The settings of an earlier file are released first, and m_opened turns true only after
// OpenChecked has succeeded. OpenChecked fills members as it goes, so after a failure some already
// describe the new file; ReadRawData and Save refuse to work while m_opened is false.
int WJX2::Open(const char* path) {
    ReleaseSettings();
    m_opened = false;
    int status = OpenChecked(path);
    m_opened = status == kRawOk;
    return status;
}

int WJX2::OpenChecked(const char* path) {
    // 1. The file, its header and both top directories.
    File file;
    if (!file.Open(path, 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    TIFFBase fileBase;
    TIFF tiff;
    if (!fileBase.AttachFile(&file) || !tiff.Parse(&fileBase)) return kRawInvalid;
    SetPath(path);
    IFD* ifd0 = tiff.GetIFD0();

    // 2. Raw, Exif, maker-note, private and user-settings directories.
    IFD rawDir, exifDir, makerDir, privateDir, userDir;
    // Each directory's offset comes from an entry of the one before it, so the parse order is
    // fixed. Presence is tested first, so that the result of looking up an absent tag is never
    // taken for an offset.
    if (!Present(*ifd0, kTagSubIFDs) || !rawDir.Parse(&fileBase, static_cast<uint32_t>(ifd0->GetValue(kTagSubIFDs, 0))))
        return kRawInvalid;
    if (!Present(*ifd0, kTagExif) || !exifDir.Parse(&fileBase, static_cast<uint32_t>(ifd0->GetValueOffset(kTagExif))))
        return kRawInvalid;
    if (!Present(exifDir, kTagMakerNote) ||
        !makerDir.Parse(&fileBase, static_cast<uint32_t>(exifDir.GetValueOffset(kTagMakerNote))))
        return kRawInvalid;
    if (!Present(*ifd0, kTagPrivateData) ||
        !privateDir.Parse(&fileBase, static_cast<uint32_t>(ifd0->GetValueOffset(kTagPrivateData))))
        return kRawInvalid;
    if (!Present(privateDir, kTagUserDir)) return kRawInvalid;
    // Kept as a member because Save writes the new settings to this same place in the file.
    m_userSettingsOffset = static_cast<uint32_t>(privateDir.GetValueOffset(kTagUserDir));
    if (!userDir.Parse(&fileBase, m_userSettingsOffset)) return kRawInvalid;

    // 3. Identity.
    if (makerDir.GetByte(kTagFormat, 0) != 1) return kRawInvalid;
    m_formatGeneration = 2;
    m_modelNumber = makerDir.GetValue(kTagModelIndex, 0);
    // GetString hands over an array that the caller must free, hence the unique_ptr.
    const std::unique_ptr<char[]> model(ifd0->GetString(272));
    SetModelName(model.get());

    // 4. Geometry, checked before anything is sized from it.
    if (!Present(rawDir, 273) || !Present(rawDir, 256) || !Present(rawDir, 257)) return kRawInvalid;
    const int32_t mosaicAt = rawDir.GetValue(273, 0);
    const int32_t width = rawDir.GetValue(256, 0);
    const int32_t height = rawDir.GetValue(257, 0);
    if (width <= 0 || height <= 0) return kRawInvalid;
    // A pixel takes two bytes, and the mosaic size is kept in 32 signed bits. 40000 x 30000 would
    // need 2400000000 bytes and is refused. The product is formed in 64 bits here so that the
    // plain int product for m_rawDataSize below cannot overflow.
    if (2 * int64_t(width) * int64_t(height) > INT32_MAX) return kRawInvalid;
    m_width = width;
    m_height = height;
    // A tenth rounded down, then doubled, so both preview sides are even: a width of 4256 gives
    // 425 and then 850. A side under 10 gives 0.
    m_previewWidth = 2 * (width / 10);
    m_previewHeight = 2 * (height / 10);
    m_rawDataSize = 2 * width * height;
    m_previewDataSize = m_previewWidth * m_previewHeight * 2;
    m_fileSize = file.GetSize();
    // GetSize reports failure as 0xFFFFFFFF, so this must be caught before the size serves as a
    // limit for mosaicAt.
    if (m_fileSize == 0xFFFFFFFFu) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    m_orientation = QuarterTurnsFromTiff(rawDir.GetValue(274, 0));
    // The header ends where the mosaic starts; a short mosaic is ReadRawData's
    // business, a start past the end of the file is not a file of this kind.
    if (mosaicAt < 2 || static_cast<uint32_t>(mosaicAt) > m_fileSize) return kRawInvalid;
    m_rawDataOffset = mosaicAt;

    // 5. The header in memory.
    const std::unique_ptr<uint8_t[]> headerCopy(new uint8_t[static_cast<size_t>(mosaicAt)]);
    uint8_t* const header = headerCopy.get();
    if (!file.Read(header, mosaicAt, 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    TIFFBase mem;
    // The copy starts at file offset 0, so offsets stored in the file are valid in it unchanged.
    // Attaching exactly mosaicAt bytes makes the mosaic's start the end of this memory.
    if (!mem.AttachMemory(header, mosaicAt)) return kRawInvalid;

    // 6. The private block, which must lie inside the header.
    if (privateDir.GetValue(kTagBlockFlag, 0) != 1) return kRawInvalid;
    const int32_t blockStart = privateDir.GetValue(kTagBlockStart, 0);
    const int32_t blockLength = privateDir.GetValue(kTagBlockLength, 0);
    // Both values come from the file and are used for pointer arithmetic below. Negative ones are
    // refused here, and the sum is formed in 64 bits so that two large values cannot wrap past the
    // check.
    if (blockStart < 0 || blockLength < 0) return kRawInvalid;
    if (int64_t(blockStart) + int64_t(blockLength) > int64_t(mosaicAt)) return kRawInvalid;
    m_privateKey = static_cast<uint32_t>(privateDir.GetValueOffset(kTagBlockKey));
    // Changes only the copy in memory; the block in the file stays scrambled. The block's
    // directories can be parsed only after this step.
    Descramble(header + blockStart, header + blockStart + blockLength, m_privateKey);
    IFD blockDir;
    if (!blockDir.Parse(&mem, static_cast<uint32_t>(blockStart))) return kRawInvalid;

    // 7. Presets.
    Adjuster presets;
    // These gains are copied into each mode's Adjuster further down, so this must run before the
    // mode loop.
    for (const wj2::PresetTag& p : wj2::kPresetTags)
        for (int c = 0; c < 3; ++c) presets.m_presetGains[p.slot][c] = blockDir.GetValue(p.tag, c);
    SetModelPresets(presets, m_modelNumber);

    // 8. The file's colour mode.
    const std::unique_ptr<char[]> modeName(makerDir.GetString(kTagColorMode));
    // Must be known before the mode loop, which tells ReadModeRegisters whether a directory
    // belongs to a mode other than the file's.
    m_fileColorMode = ColorModeFromName(modeName.get());
    if (m_fileColorMode == 0) return kRawInvalid;

    // 9. One Adjuster per colour-mode directory.
    const int32_t modeCount = blockDir.GetValueCount(wj2::kTagModeDirs);
    // ColorModeFromName knows four modes, 2 to 5, so a larger count is refused.
    if (modeCount < 0 || modeCount > 4) return kRawInvalid;
    for (int32_t i = 0; i < modeCount; ++i) {
        IFD modeDir;
        if (!modeDir.Parse(&mem, static_cast<uint32_t>(blockDir.GetValue(wj2::kTagModeDirs, i)))) return kRawInvalid;
        const std::unique_ptr<char[]> name(modeDir.GetString(wj2::kTagModeName, Entry::Offset));
        const int colorMode = ColorModeFromName(name.get());
        if (colorMode == 0) return kRawInvalid;
        const int32_t colorSpace = modeDir.GetValue(wj2::kTagColorSpace, 0);
        AsicReg registers;
        wj2::ReadModeRegisters(blockDir, modeDir, colorMode != m_fileColorMode, registers);
        uint16_t curves[kCurveTableSize];
        wj2::ReadModeCurves(modeDir, curves);
        std::unique_ptr<Adjuster> a(new Adjuster(curves, registers, m_modelNumber, colorMode, colorSpace));
        // Starting values for a mode as listed. ReadUserSettings replaces them in the current
        // Adjuster alone, and only where the file has the entry.
        a->m_effectMode = 1;
        a->m_whiteBalanceMode = 1;
        std::memcpy(a->m_presetGains, presets.m_presetGains, sizeof(a->m_presetGains));
        // Ownership passes to the list, so `a` must not be used after this.
        ListAdjuster(std::move(a));
    }

    // 10./11. The current Adjuster, the tone curves and the curve option.
    for (int i = 0; i < 4; ++i) {
        // All four records must exist before ReadUserSettings, which dereferences them without a
        // check. Starting from straight curves also gives a defined result when the user directory
        // is empty or lacks a curve.
        std::unique_ptr<ToneCurveData> record(new ToneCurveData);
        record->SetStraight();
        SetToneCurveRecord(i, std::move(record));
    }
    m_toneCurveCount = 4;
    m_curveOption = 0;
    if (userDir.GetCount() > 0) {
        ReadUserSettings(userDir);
    } else {
        // A copy, so that changes to the current settings leave the listed Adjuster of the mode as
        // the file gave it.
        m_currentAdjuster.reset(new Adjuster(*GetFileColorModeAdjuster()));
    }
    return kRawOk;
}

// Builds the current Adjuster as a copy of the stored mode's, lays the stored values over it, then
// fills the tone curves and the option. GetAdjuster supplies the shared default when that mode is
// not listed.
void WJX2::ReadUserSettings(IFD& userDir) {
    m_currentAdjuster.reset(new Adjuster(*GetAdjuster(userDir.GetValueOffset(kUserColorMode))));
    Adjuster& a = *m_currentAdjuster;
    // An entry the directory lacks leaves the value copied from the mode.
    auto has = [&](uint16_t tag) { return userDir.FindEntry(tag) != nullptr; };
    // Takes the entry's own 32-bit field, which is enough because WriteUserSettings stores these
    // settings as single 32-bit values.
    auto field = [&](uint16_t tag) { return userDir.GetValueOffset(tag); };
    if (has(kUserEffect)) a.m_effectMode = field(kUserEffect);
    if (has(kUserWhiteBalance)) a.m_whiteBalanceMode = field(kUserWhiteBalance);
    for (int s = 0; s < 13; ++s) {
        // The sliders occupy tags 0x8003 to 0x800F, right up to the droppers at 0x8010, so there
        // is no free tag for a fourteenth.
        const uint16_t tag = static_cast<uint16_t>(kUserSliders + s);
        // Sliders are stored as integers in steps of 1/3000: 4500 reads as 1.5. WriteUserSettings
        // multiplies by the same factor, and the two must stay equal.
        if (has(tag)) a.*kSliders[s] = static_cast<float>(field(tag) / 3000.0);
    }
    uint16_t* spoit[3] = {&a.m_spoitY, &a.m_spoitCb, &a.m_spoitCr};
    for (int k = 0; k < 3; ++k) {
        const uint16_t tag = static_cast<uint16_t>(kUserSpoit + k);
        if (has(tag)) *spoit[k] = static_cast<uint16_t>(field(tag) & 0xFFFF);
    }
    // Comes after the last assignment so that it works from the complete set of values.
    a.Apply();

    for (int i = 0; i < 4; ++i) {
        ToneCurveData& t = *m_toneCurves[i];
        Entry* points = userDir.FindEntry(static_cast<uint16_t>(kUserCurves + i));
        if (points) {
            // The entry counts single 16-bit values and a point takes two, so 6 values make 3
            // points and an odd last value is dropped. The cap keeps the loop inside m_points.
            int n = static_cast<int>(points->count / 2);
            if (n > ToneCurveData::kMaxPoints) n = ToneCurveData::kMaxPoints;
            t.m_pointCount = n;
            // Without this, points of the straight curve set in OpenChecked could remain behind
            // the n points read here.
            std::memset(t.m_points, 0, sizeof(t.m_points));
            for (int j = 0; j < n; ++j) {
                t.m_points[j][0] = static_cast<uint16_t>(points->GetValue(2 * j, Entry::Offset, 2));
                t.m_points[j][1] = static_cast<uint16_t>(points->GetValue(2 * j + 1, Entry::Offset, 2));
            }
        }
        Entry* range = userDir.FindEntry(static_cast<uint16_t>(kUserRanges + i));
        if (range)
            for (int k = 0; k < 4; ++k) t.m_range[k] = static_cast<uint16_t>(range->GetValue(k, Entry::Offset, 2));
    }
    if (has(kUserOption)) m_curveOption = field(kUserOption);
}

// The caller's buffer must hold m_rawDataSize bytes. The file is opened anew by its stored path on
// each call, so it must still be there after Open. A failed read is reported as a file error, with
// the cause in m_lastError.
int WJX2::ReadRawData(uint8_t* buffer) {
    if (!m_opened) return kRawInvalid;
    if (!buffer) return kRawNotOffered;
    File file;
    if (!file.Open(m_path.get(), 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    if (!file.Read(buffer, m_rawDataSize, static_cast<uint32_t>(m_rawDataOffset))) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    return kRawOk;
}

// Hands the open state and the mosaic's offset to the shared reader; the error goes to the
// caller's pointer.
int WJX2::ReadRawDataRange(uint8_t* buffer, size_t begin, size_t end, int* error) const {
    return ReadRawDataBytes(m_opened, buffer, begin, end, static_cast<uint32_t>(m_rawDataOffset), error);
}

int WJX2::ReadPreview(uint8_t*) { return kRawNotOffered; }

int WJX2::HasAdjuster(int colorMode) { return HasListedAdjuster(colorMode); }

// A mode the file does not list yields the shared default Adjuster, so a caller who must tell the
// two apart asks HasAdjuster first.
Adjuster* WJX2::GetAdjuster(int colorMode) {
    return HasAdjuster(colorMode) ? ListedAdjusterOrDefault(colorMode) : SharedDefaultAdjuster();
}

// Used by Save and by WJX1::WriteWj2 alike. It does no bounds check of its own: the caller must
// make sure that kUserAreaSize bytes from `offset` lie inside `base`. The directory is built first
// and written last, while points and ranges go straight to their fixed places behind it.
void WJX2::WriteUserSettings(TIFFBase& base, uint32_t offset, const Adjuster& a, ToneCurveData* const* curves,
                             int32_t curveOption) {
    IFD dir;
    dir.Reset(&base, offset);
    dir.AddEntry(kUserColorMode, 4, 1, static_cast<uint32_t>(a.m_colorMode));
    dir.AddEntry(kUserEffect, 4, 1, static_cast<uint32_t>(a.m_effectMode));
    dir.AddEntry(kUserWhiteBalance, 4, 1, static_cast<uint32_t>(a.m_whiteBalanceMode));
    for (int s = 0; s < 13; ++s)
        dir.AddEntry(static_cast<uint16_t>(kUserSliders + s), 9, 1,
                     static_cast<uint32_t>(RoundStored(a.*kSliders[s] * 3000.0f)));
    dir.AddEntry(kUserSpoit, 4, 1, a.m_spoitY);
    dir.AddEntry(kUserSpoit + 1, 4, 1, a.m_spoitCb);
    dir.AddEntry(kUserSpoit + 2, 4, 1, a.m_spoitCr);
    for (int i = 0; i < 4; ++i) {
        // A missing array or record is written as a curve with no points and the range 0, 0, 511,
        // 511.
        const ToneCurveData* t = curves ? curves[i] : nullptr;
        int n = t ? t->m_pointCount : 0;
        if (n < 0) n = 0;
        if (n > ToneCurveData::kMaxPoints) n = ToneCurveData::kMaxPoints;
        const uint32_t pointsAt = offset + kCurvePointsAt + kCurvePointsStride * static_cast<uint32_t>(i);
        const uint32_t rangeAt = offset + kCurveRangesAt + kCurveRangesStride * static_cast<uint32_t>(i);
        // The entry holds an offset even for one point, whose four bytes TIFF would normally keep
        // in the entry itself. ReadUserSettings therefore asks for Entry::Offset, and both sides
        // must keep to this.
        dir.AddEntry(static_cast<uint16_t>(kUserCurves + i), 3, static_cast<uint32_t>(2 * n), pointsAt);
        for (int j = 0; j < n; ++j) {
            // Each point takes four bytes, x-index value first. Point 2 of curve 1 lands at offset
            // + 360 + 40 + 8 = offset + 408.
            base.WriteUInt16(pointsAt + 4 * static_cast<uint32_t>(j), t->m_points[j][0]);
            base.WriteUInt16(pointsAt + 4 * static_cast<uint32_t>(j) + 2, t->m_points[j][1]);
        }
        dir.AddEntry(static_cast<uint16_t>(kUserRanges + i), 3, 4, rangeAt);
        for (int k = 0; k < 4; ++k)
            base.WriteUInt16(rangeAt + 2 * static_cast<uint32_t>(k), t ? t->m_range[k] : (k < 2 ? 0 : 511));
    }
    dir.AddEntry(kUserOption, 4, 1, static_cast<uint32_t>(curveOption));
    dir.Write();
}

// Edits a complete copy of the file in memory and replaces the target only once all edits are
// done, so an earlier failure leaves the target untouched. The mosaic and the still scrambled
// private block are carried over as they are. A null path means the opened file itself; the second
// argument is ignored.
int WJX2::Save(const char* path, int) {
    if (!m_opened || !m_currentAdjuster) return kRawInvalid;
    // 1. The whole file as it is now.
    std::unique_ptr<uint8_t[]> whole;
    uint32_t size = 0;
    // Relies on kRawOk being 0: any other status ends the save.
    if (const int status = ReadOwnFile(&whole, &size)) return status;
    uint8_t* const copy = whole.get();

    TIFFBase base;
    TIFF tiff;
    if (!base.AttachMemory(copy, static_cast<int>(size)) || !tiff.Parse(&base)) return kRawInvalid;
    IFD* ifd0 = tiff.GetIFD0();
    IFD* ifd1 = tiff.GetIFD1();
    IFD rawDir;
    if (!Present(*ifd0, kTagSubIFDs) || !rawDir.Parse(&base, static_cast<uint32_t>(ifd0->GetValue(kTagSubIFDs, 0))))
        return kRawInvalid;
    // The new user-settings area must lie inside the header.
    const int32_t header = rawDir.GetValue(273, 0);
    // The area is rewritten at its full fixed size, whatever the old directory used. Reaching past
    // the header would overwrite the start of the mosaic.
    if (header < 0 || uint64_t(m_userSettingsOffset) + kUserAreaSize > uint64_t(header)) return kRawInvalid;

    // 2. Orientation into the three directories.
    const uint32_t orientation = TiffFromQuarterTurns(m_orientation);
    for (IFD* dir : {ifd0, ifd1, &rawDir}) {
        dir->SetValue(orientation, 274, 0);
        dir->Write();
    }

    // 3. The user-settings directory.
    WriteUserSettings(base, m_userSettingsOffset, *m_currentAdjuster, m_toneCurves, m_curveOption);

    // 4. In place of the target.
    if (!ReplaceFile(path ? path : m_path.get(), copy, size, &m_lastError, m_syncOnSave)) return kRawFileError;
    return kRawOk;
}

} // namespace voxa_tavik
