// Shared reader state, the base answers of the virtual operations, the
// shared default Adjusters and the tables both raw formats use.
#include "WJXBase.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "Adjuster.h"
#include "AsicReg.h"
#include "File.h"

namespace voxa_tavik {

namespace {

// The constant parts of the curve table.
const uint16_t kList2[129] = {
    9, 10, 9, 9, 10, 9, 10, 9, 9, 10, 9, 9, 10, 9, 9, 10, 9, 10, 9, 9, 10, 9, 9, 10, 9, 10,
    8, 8, 8, 7, 8, 7, 14, 12, 13, 12, 11, 11, 10, 10, 10, 9, 9, 9, 8, 8, 8, 8, 15, 14, 13, 13,
    12, 12, 11, 11, 10, 10, 10, 9, 9, 9, 9, 8, 16, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10,
    10, 10, 9, 9, 17, 16, 16, 15, 14, 14, 13, 12, 12, 12, 11, 11, 11, 10, 10, 10, 36, 33, 30,
    28, 26, 24, 22, 21, 40, 35, 33, 30, 27, 26, 25, 23, 42, 38, 35, 33, 30, 28, 26, 25, 46, 41,
    38, 35, 32, 30, 29, 27, 0};

// Rises from 1056 to 1987 and fills the 31 places behind the second and the third stored part, so
// one list serves both.
const uint16_t kList3[31] = {
    1056, 1089, 1119, 1147, 1173, 1197, 1219, 1240, 1280, 1315, 1348, 1378, 1405, 1431, 1456, 1479,
    1521, 1559, 1594, 1627, 1657, 1685, 1711, 1736, 1782, 1823, 1861, 1896, 1928, 1958, 1987};

// Steps of 256 up to i = 15 and of 512 after it. Both forms meet at 8192: i = 0 gives 4352, 15
// gives 8192, 16 gives 8704 and 30 gives 15872.
uint16_t List1(int i) {
    return static_cast<uint16_t>(i <= 15 ? 256 * (17 + i) : 8192 + 512 * (i - 15));
}

// The last step is cut short: i = 46 gives 2032, and i = 47 would give 2048 by the formula but is
// held at 2047.
uint16_t List4(int i) {
    return static_cast<uint16_t>(i <= 46 ? 1296 + 16 * i : 2047);
}

// Per-model preset triplets 4, 7, 8, 9 (R, G, B).
const int32_t kModelPresets[3][4][3] = {
    {{256, 256, 256}, {400, 256, 703}, {455, 256, 595}, {286, 256, 1015}},
    {{256, 256, 256}, {556, 256, 455}, {632, 256, 385}, {397, 256, 657}},
    {{576, 256, 335}, {476, 256, 442}, {576, 256, 367}, {307, 256, 703}},
};

// Null stays null, while an empty text becomes an allocated one-byte string, so the two remain
// distinguishable. The n + 1 bytes include the terminator.
std::unique_ptr<char[]> CopyText(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    std::unique_ptr<char[]> c(new char[n + 1]);
    std::memcpy(c.get(), s, n + 1);
    return c;
}

} // namespace

// The model number starts at -1 because 0 is a real model; SetModelPresets answers -1 with its
// neutral gains.
WJXBase::WJXBase()
    : m_lastError(0), m_formatGeneration(0), m_modelNumber(-1),
      m_orientation(0), m_width(0), m_height(0), m_previewWidth(0), m_previewHeight(0), m_fileSize(0),
      m_rawDataSize(0), m_rawDataOffset(0), m_previewDataSize(0), m_previewOffset(0), m_fileColorMode(0),
      m_adjusters{}, m_adjusterCount(0), m_toneCurves{}, m_toneCurveCount(0),
      m_curveOption(0) {}

WJXBase::~WJXBase() = default;

// Clears each view together with its owner, so that no raw pointer in the two arrays outlives its
// object. Pointers handed out earlier by the getters dangle after this call.
void WJXBase::ReleaseSettings() {
    for (int i = 0; i < kMaxAdjusters; ++i) {
        m_adjusters[i] = nullptr;
        m_ownAdjusters[i].reset();
    }
    m_adjusterCount = 0;
    m_currentAdjuster.reset();
    for (int i = 0; i < kToneCurveSlots; ++i) {
        m_toneCurves[i] = nullptr;
        m_ownToneCurves[i].reset();
    }
    m_toneCurveCount = 0;
}

// With all slots taken, the Adjuster passed in is destroyed on return and the list stays as it
// was. The view must be taken before the move, which empties the parameter.
void WJXBase::ListAdjuster(std::unique_ptr<Adjuster> adjuster) {
    if (m_adjusterCount < 0 || m_adjusterCount >= kMaxAdjusters) return;
    m_adjusters[m_adjusterCount] = adjuster.get();
    m_ownAdjusters[m_adjusterCount] = std::move(adjuster);
    ++m_adjusterCount;
}

// Replacing a filled slot deletes its former record. The curve count is not touched here, so it
// has to be set separately for SetToneCurves to reach the slot.
void WJXBase::SetToneCurveRecord(int i, std::unique_ptr<ToneCurveData> record) {
    if (i < 0 || i >= kToneCurveSlots) return;
    m_toneCurves[i] = record.get();
    m_ownToneCurves[i] = std::move(record);
}

int WJXBase::ReadOwnFile(std::unique_ptr<uint8_t[]>* copy, uint32_t* size) {
    File file;
    if (!file.Open(m_path.get(), 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    const uint32_t fileSize = file.GetSize();
    if (fileSize == 0xFFFFFFFFu) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    // Offsets gathered by Open only fit a file of the same length. The INT32_MAX limit keeps the
    // cast to int in the Read call below from overflowing.
    if (fileSize != m_fileSize || fileSize > INT32_MAX) return kRawInvalid;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[fileSize]);
    if (!file.Read(buffer.get(), static_cast<int>(fileSize), 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    *copy = std::move(buffer);
    *size = fileSize;
    return kRawOk;
}

// Being const, it reports errno through `error` and leaves m_lastError alone. An unopened reader
// gives kRawInvalid even when the buffer is null too, as that test comes first.
int WJXBase::ReadRawDataBytes(bool opened, uint8_t* buffer, size_t begin, size_t end, uint32_t dataOffset,
                              int* error) const {
    if (!opened) return kRawInvalid;
    if (!buffer) return kRawNotOffered;
    // These tests also protect the arithmetic below: begin < end keeps the unsigned difference
    // from wrapping, end within the 32-bit data size lets it fit an int, and the 64-bit sum
    // catches a file position beyond 32 bits. With a data size of 0 no range passes.
    if (begin % kRawDataRangeAlignment != 0 || begin >= end || m_rawDataSize < 0 ||
        end > static_cast<size_t>(m_rawDataSize) || uint64_t(dataOffset) + begin > UINT32_MAX)
        return kRawInvalid;
    // Each call opens its own File, so parallel ranges share no handle or file position.
    File file;
    if (!file.Open(m_path.get(), 0) ||
        !file.Read(buffer + begin, static_cast<int>(end - begin), static_cast<uint32_t>(dataOffset + begin))) {
        if (error) *error = file.GetLastError();
        return kRawFileError;
    }
    return kRawOk;
}

// The copy is complete before the old text is freed, so passing the reader's own GetPath() works.
void WJXBase::SetPath(const char* path) { m_path = CopyText(path); }

void WJXBase::SetModelName(const char* name) { m_modelName = CopyText(name); }

int WJXBase::GetLastError() { return m_lastError; }
int WJXBase::Open(const char*) { return kRawNotOffered; }
int WJXBase::ReadRawData(uint8_t*) { return kRawNotOffered; }
int WJXBase::ReadRawDataRange(uint8_t*, size_t, size_t, int*) const { return kRawNotOffered; }
int WJXBase::ReadPreview(uint8_t*) { return kRawNotOffered; }
int WJXBase::Save(const char*, int) { return kRawNotOffered; }

void WJXBase::GetOrientation(int* out) {
    if (out) *out = m_orientation;
}

// Stored without a range check or wrap-around: 4 or -1 stays as given, and TiffFromQuarterTurns
// turns it into 1, the same as no rotation.
void WJXBase::SetOrientation(int quarterTurns) { m_orientation = quarterTurns; }
const char* WJXBase::GetPath() { return m_path.get(); }
int WJXBase::GetFormatGeneration() { return m_formatGeneration; }
int WJXBase::GetModelNumber() { return m_modelNumber; }
const char* WJXBase::GetModelName() { return m_modelName.get(); }
int WJXBase::GetWidth() { return m_width; }
int WJXBase::GetHeight() { return m_height; }
int WJXBase::GetPreviewWidth() { return m_previewWidth; }
int WJXBase::GetPreviewHeight() { return m_previewHeight; }
uint32_t WJXBase::GetFileSize() { return m_fileSize; }
int WJXBase::GetRawDataSize() { return m_rawDataSize; }
int WJXBase::GetPreviewDataSize() { return m_previewDataSize; }
Adjuster* WJXBase::GetFileColorModeAdjuster() { return GetAdjuster(GetFileColorMode()); }
int WJXBase::GetAdjusterCount() { return m_adjusterCount; }
Adjuster** WJXBase::GetAdjusters() { return m_adjusters; }
int WJXBase::GetFileColorMode() { return m_fileColorMode; }
int WJXBase::HasAdjuster(int) { return 0; }
Adjuster* WJXBase::GetAdjuster(int) { return SharedDefaultAdjuster(); }

Adjuster* WJXBase::GetCurrentAdjuster() {
    return m_currentAdjuster ? m_currentAdjuster.get() : SharedDefaultCurrentAdjuster();
}

// Without a current Adjuster of its own the reader ignores the call; the default that
// GetCurrentAdjuster returns in that case is shared by all readers and must not take one file's
// settings.
void WJXBase::SetCurrentAdjuster(const Adjuster* adjuster) {
    if (adjuster && m_currentAdjuster) *m_currentAdjuster = *adjuster;
}

int WJXBase::GetToneCurveCount() { return m_toneCurveCount; }
ToneCurveData** WJXBase::GetToneCurves() { return m_toneCurves; }

// Copies into the existing records instead of swapping pointers, so pointers from GetToneCurves
// stay valid. The caller's array needs at least as many slots as the curve count, up to
// kToneCurveSlots.
void WJXBase::SetToneCurves(ToneCurveData* const* records) {
    if (!records) return;
    for (int i = 0; i < m_toneCurveCount && i < kToneCurveSlots; ++i) {
        // The pointer comparison skips a record handed back to itself, as happens when the caller
        // passes the array from GetToneCurves.
        if (records[i] && m_toneCurves[i] && records[i] != m_toneCurves[i]) *m_toneCurves[i] = *records[i];
    }
}

int WJXBase::GetCurveOption() { return m_curveOption; }
void WJXBase::SetCurveOption(int option) { m_curveOption = option; }

// One object for the whole process, created on first use. A change made through the returned
// pointer would show in every reader that falls back to it.
Adjuster* WJXBase::SharedDefaultAdjuster() {
    static Adjuster shared;
    return &shared;
}

Adjuster* WJXBase::SharedDefaultCurrentAdjuster() {
    static Adjuster shared;
    return &shared;
}

int WJXBase::HasListedAdjuster(int colorMode) const {
    for (int i = 0; i < m_adjusterCount && i < kMaxAdjusters; ++i)
        if (m_adjusters[i] && m_adjusters[i]->GetColorMode() == colorMode) return 1;
    return 0;
}

// Uses the same test as HasListedAdjuster, so the default comes back exactly when that method
// answers 0. If two listed Adjusters share a mode, the earlier one wins.
Adjuster* WJXBase::ListedAdjusterOrDefault(int colorMode) const {
    for (int i = 0; i < m_adjusterCount && i < kMaxAdjusters; ++i)
        if (m_adjusters[i] && m_adjusters[i]->GetColorMode() == colorMode) return m_adjusters[i];
    return SharedDefaultAdjuster();
}

// The mirrored TIFF orientations 2, 4, 5 and 7 have no quarter-turn equivalent and become 0, so
// converting them there and back yields 1.
int WJXBase::QuarterTurnsFromTiff(int32_t tiffOrientation) {
    switch (tiffOrientation) {
    case 8: return 1;
    case 3: return 2;
    case 6: return 3;
    default: return 0;
    }
}

uint32_t WJXBase::TiffFromQuarterTurns(int quarterTurns) {
    switch (quarterTurns) {
    case 1: return 8;
    case 2: return 3;
    case 3: return 6;
    default: return 1;
    }
}

// Writes only slots 4, 7, 8 and 9 and leaves the other presets alone. The range test guards the
// three-row table: model 1 gives slot 7 the gains 556, 256, 455, while model 3 gets 256
// throughout.
void WJXBase::SetModelPresets(Adjuster& adjuster, int32_t modelNumber) {
    static const int kSlots[4] = {4, 7, 8, 9};
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 3; ++c)
            adjuster.m_presetGains[kSlots[t]][c] =
                modelNumber >= 0 && modelNumber <= 2 ? kModelPresets[modelNumber][t][c] : 256;
}

// The parts must hold at least 96, 96, 96 and 80 values and the table 896. The order and lengths
// of these loops fix the positions that wj2::WriteModeCurves reads back, so both must change
// together.
void WJXBase::BuildCurveTable(uint16_t* table, const uint16_t* part32, const uint16_t* part34,
                              const uint16_t* part36, const uint16_t* part38) {
    static_assert(sizeof(kList2) / sizeof(kList2[0]) == 129, "list 2 holds 129 values");
    static_assert(sizeof(kList3) / sizeof(kList3[0]) == 31, "list 3 holds 31 values");
    static_assert(kCurveTableSize == 896, "curve table of 7 x 128");
    int k = 0;
    // 129 zeros, not 128, so the first stored part begins at index 129 and its constant tail ends
    // at 255.
    for (int i = 0; i <= 128; ++i) table[k++] = 0;
    for (int i = 0; i < 96; ++i) table[k++] = part32[i];
    for (int i = 0; i < 31; ++i) table[k++] = List1(i);
    // Covers 256 to 384. The closing 0 of kList2 sits at 384, directly before the second part at
    // 385; the second use likewise ends at 640, before the third part at 641.
    for (int i = 0; i < 129; ++i) table[k++] = kList2[i];
    for (int i = 0; i < 96; ++i) table[k++] = part34[i];
    for (int i = 0; i < 31; ++i) table[k++] = kList3[i];
    for (int i = 0; i < 129; ++i) table[k++] = kList2[i];
    for (int i = 0; i < 96; ++i) table[k++] = part36[i];
    for (int i = 0; i < 31; ++i) table[k++] = kList3[i];
    // The last part starts at 768 without a kList2 before it, and its 80 values plus the 48 of
    // List4 end the table at 895.
    for (int i = 0; i < 80; ++i) table[k++] = part38[i];
    for (int i = 0; i < 48; ++i) table[k++] = List4(i);
}

} // namespace voxa_tavik
