// ".wjx" reader: Open walks IFD0, Exif and the maker note to the two private
// blocks, loads the header once and parses everything else from memory;
// ReadRawData and ReadPreview reopen the file by path. Every offset taken
// from the file is checked against the header in 64-bit arithmetic.
#include "WJX1.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "Adjuster.h"
#include "AsicReg.h"
#include "Entry.h"
#include "File.h"
#include "IFD.h"
#include "TIFF.h"
#include "TIFFBase.h"
#include "ToneCurveData.h"
#include "WJX1Settings.h"

namespace voxa_tavik {

namespace {

// Each byte is widened to unsigned before the shift, because a byte of 0x80 or more moved up by 24
// would reach the sign bit of an int. The bytes 12 34 56 78 (hex) give 0x12345678 on any host.
uint32_t BigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Entries 80..82 are stored -1 / 1 for what Exif calls 1 / 2.
int32_t ExifLevel(int32_t v) { return v == -1 ? 1 : (v == 1 ? 2 : v); }

} // namespace

// kNoExifLevel is -1, a value ExifLevel cannot return since it turns -1 into 1, so an absent entry
// stays distinct from a stored one.
WJX1::WJX1()
    : m_block1Key(0), m_block2Key(0), m_mosaicKey(0), m_block1Start(0), m_block1End(0),
      m_block2Start(0), m_block2End(0), m_userSettingsOffset(0), m_exifSaturation(kNoExifLevel),
      m_exifContrast(kNoExifLevel), m_exifSharpness(kNoExifLevel), m_opened(false)
{
}

WJX1::~WJX1() = default;

int WJX1::HasAdjuster(int colorMode) { return HasListedAdjuster(colorMode); }

Adjuster* WJX1::GetAdjuster(int colorMode) { return ListedAdjusterOrDefault(colorMode); }


int WJX1::Open(const char* path)
{
    // The flag drops before anything else, so after a failed reopen ReadRawData, ReadPreview and
    // Save refuse to run on half-read offsets. OpenChecked has many early returns; the flag is
    // raised in this one place, on kRawOk.
    m_opened = false;
    ReleaseSettings();
    const int status = OpenChecked(path);
    m_opened = status == kRawOk;
    return status;
}

int WJX1::OpenChecked(const char* path)
{
    // Declared before fileBase, which borrows it, so the file is destroyed after the accessor.
    File file;
    if (!file.Open(path, 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    TIFFBase fileBase;
    TIFF tiff;
    if (!fileBase.AttachFile(&file) || !tiff.Parse(&fileBase)) return kRawInvalid;
    // ReadRawData, ReadPreview and Save reopen the file by this path.
    SetPath(path);
    m_formatGeneration = 1;

    IFD* ifd0 = tiff.GetIFD0();
    // The way to the private blocks runs from IFD0 through the Exif directory (34665) to the maker
    // note (37500), which is itself parsed as a directory at its offset in the file.
    Entry* exifEntry = ifd0->FindEntry(34665);
    if (!exifEntry) return kRawInvalid;
    IFD exif;
    if (!exif.Parse(&fileBase, exifEntry->value)) return kRawInvalid;
    Entry* makerEntry = exif.FindEntry(37500);
    if (!makerEntry) return kRawInvalid;
    IFD maker;
    if (!maker.Parse(&fileBase, makerEntry->value)) return kRawInvalid;
    Entry* version = maker.FindEntry(3);
    // Byte 3 of this entry must be 1 for this reader; byte 2 is the model number, masked to
    // 0..255.
    if (!version || version->GetByte(3) != 1) return kRawInvalid;
    m_modelNumber = version->GetByte(2) & 0xFF;
    const std::unique_ptr<char[]> name(ifd0->GetString(272));
    SetModelName(name.get());

    // Geometry: both sides positive and the mosaic's byte size an int.
    if (!ifd0->FindEntry(256) || !ifd0->FindEntry(257)) return kRawInvalid;
    const int32_t width = ifd0->GetValueOffset(256);
    const int32_t height = ifd0->GetValueOffset(257);
    if (width <= 0 || height <= 0) return kRawInvalid;
    // In 64 bits even two sides of INT32_MAX cannot overflow this product. A 4000 x 3000 image
    // gives 24,000,000 bytes.
    const int64_t rawSize = 2 * static_cast<int64_t>(width) * height;
    if (rawSize > INT32_MAX) return kRawInvalid;
    m_width = width;
    m_height = height;
    // A fifth of each side, rounded down to an even number: a width of 3008 gives 2 * 300 = 600. A
    // side below 10 gives 0. The int product for the data size cannot overflow, as it is at most
    // 1/25 of the raw size checked above.
    m_previewWidth = 2 * (width / 10);
    m_previewHeight = 2 * (height / 10);
    m_rawDataSize = static_cast<int32_t>(rawSize);
    m_previewDataSize = m_previewWidth * m_previewHeight * 2;

    const uint32_t fileSize = file.GetSize();
    if (fileSize == 0xFFFFFFFFu) {
        // EFBIG stands in when no error was recorded, so this kRawFileError does not come with a
        // last error of 0.
        m_lastError = file.GetLastError() ? file.GetLastError() : EFBIG;
        return kRawFileError;
    }
    m_fileSize = fileSize;
    // Must come before the subtraction, which is unsigned and would wrap for a file shorter than
    // its mosaic.
    if (fileSize < static_cast<uint32_t>(m_rawDataSize)) return kRawInvalid;
    const uint32_t headerSize = fileSize - static_cast<uint32_t>(m_rawDataSize);
    // The mosaic is the tail of the file, so the header's size is also the mosaic's offset. The
    // clamp only keeps the cast in range; a header that large is refused below.
    m_rawDataOffset = static_cast<int32_t>(headerSize > INT32_MAX ? INT32_MAX : headerSize);

    if (!ifd0->FindEntry(274)) return kRawInvalid;
    m_orientation = QuarterTurnsFromTiff(ifd0->GetValueOffset(274));

    // From here on everything comes from the header in memory.
    if (headerSize < 8 || headerSize > INT32_MAX) return kRawInvalid;
    // The maker note's link to a next directory is used as the offset of block 1.
    m_block1Start = maker.GetNext();
    const uint64_t block1End = uint64_t(m_block1Start) + kBlock1Size;
    // The count b directly behind block 1 must be inside the header.
    if (block1End >= headerSize) return kRawInvalid;
    const std::unique_ptr<uint8_t[]> headerCopy(new uint8_t[headerSize]);
    uint8_t* const header = headerCopy.get();
    if (!file.Read(header, static_cast<int>(headerSize), 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    (void)file.Close(); // read only: a failed close loses nothing
    m_block1End = static_cast<uint32_t>(block1End);
    // The byte behind block 1 counts 4-byte steps to the key: a count of 5 puts the key 20 bytes
    // after the block's end, and 0 puts it on the count byte itself.
    const uint64_t keyPos = block1End + 4ull * header[m_block1End];
    if (keyPos + 4 > headerSize) return kRawInvalid;
    m_block1Key = BigEndian32(header + keyPos);
    // Has to precede the parse of keys, whose directory lies inside block 1 and yields the key and
    // start of block 2.
    Descramble(header + m_block1Start, header + m_block1End, m_block1Key);

    TIFFBase memory;
    if (!memory.AttachMemory(header, static_cast<int>(headerSize))) return kRawInvalid;
    IFD keys;
    // The two keys are taken by position, not by tag, hence the demand for at least two entries.
    if (!keys.Parse(&memory, m_block1Start) || keys.GetCount() < 2) return kRawInvalid;
    m_block2Key = keys.GetEntry(0)->value;
    m_mosaicKey = keys.GetEntry(1)->value;
    m_block2Start = keys.GetNext();
    // Block 2 runs to the end of the header, so m_block2End is also where the mosaic starts; the
    // raw reads rely on that.
    m_block2End = headerSize;
    if (m_block2Start >= headerSize) return kRawInvalid;
    Descramble(header + m_block2Start, header + m_block2End, m_block2Key);
    m_previewOffset = static_cast<int32_t>(m_block1End);

    IFD camera;
    if (!camera.Parse(&memory, m_block2Start)) return kRawInvalid;
    if (camera.FindEntry(81)) m_exifSaturation = ExifLevel(camera.GetValueOffset(81));
    if (camera.FindEntry(80)) m_exifContrast = ExifLevel(camera.GetValueOffset(80));
    if (camera.FindEntry(82)) m_exifSharpness = ExifLevel(camera.GetValueOffset(82));
    IFD user;
    // Kept for Save, which parses the user directory at the same offset in its own copy.
    m_userSettingsOffset = camera.GetNext();
    if (!user.Parse(&memory, m_userSettingsOffset)) return kRawInvalid;

    if (!camera.FindEntry(254)) return kRawInvalid;
    const int32_t modeByte = camera.GetByte(254, 1);
    if (modeByte != 0 && modeByte != 1) {
        m_fileColorMode = 0;
        return kRawInvalid;
    }
    m_fileColorMode = modeByte == 0 ? 2 : 3;

    uint16_t curves[kCurveTableSize];
    std::unique_ptr<AsicReg> registers(new AsicReg());
    if (!ReadChipState(camera, curves, *registers)) return kRawInvalid;
    std::unique_ptr<Adjuster> colorMode(new Adjuster(curves, *registers, m_modelNumber, m_fileColorMode, 0));
    colorMode->m_effectMode = 1;
    colorMode->m_whiteBalanceMode = 1;
    wjx1::ReadPresets(camera, m_modelNumber, *colorMode);

    if (!ReadChipState(user, curves, *registers)) return kRawInvalid;
    std::unique_ptr<Adjuster> current(new Adjuster(curves, *registers, m_modelNumber, m_fileColorMode, 0));
    current->m_effectMode = 1;
    current->m_whiteBalanceMode = 1;
    // ReadUserSettings does not fill the preset gains, so the current Adjuster takes them from the
    // colour-mode one.
    std::memcpy(current->m_presetGains, colorMode->m_presetGains, sizeof(current->m_presetGains));
    wjx1::ReadUserSettings(user, *current);
    // Apply comes after the settings and gains are in place.
    current->Apply();

    std::unique_ptr<ToneCurveData> records[4];
    for (auto& r : records) r.reset(new ToneCurveData());
    ToneCurveData* raw[4] = {records[0].get(), records[1].get(), records[2].get(), records[3].get()};
    wjx1::ReadToneCurves(user, raw, &m_curveOption);

    // The adjusters and curves are handed over after the last check that can fail; until then they
    // belong to locals, which free them on an early return.
    ListAdjuster(std::move(colorMode));
    m_currentAdjuster = std::move(current);
    for (int i = 0; i < 4; ++i) SetToneCurveRecord(i, std::move(records[i]));
    m_toneCurveCount = 4;
    return kRawOk;
}

bool WJX1::ReadChipState(IFD& dir, uint16_t* curves, AsicReg& registers)
{
    return wjx1::ReadCurves(dir, curves) && wjx1::ReadRegisters(dir, registers);
}

void WJX1::DescrambleBlocks(uint8_t* header) const
{
    // Each block has its own key. Save uses the same call with the same keys to scramble the
    // blocks again. The buffer must hold at least m_block2End bytes.
    Descramble(header + m_block1Start, header + m_block1End, m_block1Key);
    Descramble(header + m_block2Start, header + m_block2End, m_block2Key);
}

int WJX1::ReadRawData(uint8_t* buffer)
{
    if (!m_opened || !buffer) return kRawInvalid;
    File file;
    if (!file.Open(m_path.get(), 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    if (!file.Read(buffer, m_rawDataSize, static_cast<uint32_t>(m_block2End))) return kRawFileError;
    Descramble(buffer, buffer + m_rawDataSize, m_mosaicKey);
    return kRawOk;
}

int WJX1::ReadRawDataRange(uint8_t* buffer, size_t begin, size_t end, int* error) const
{
    // The keystream's runs of 1024 bytes start with the mosaic, so a range
    // that starts on one descrambles on its own.
    static_assert(kRawDataRangeAlignment == 1024, "a range starts on a keystream run");
    const int status = ReadRawDataBytes(m_opened, buffer, begin, end, m_block2End, error);
    // The run number follows from the offset: begin = 4096 is run 4. buffer stands for the whole
    // mosaic, so the range is stored at its own place, buffer + begin.
    if (status == kRawOk) DescrambleFromRun(buffer + begin, buffer + end, m_mosaicKey, begin / kRawDataRangeAlignment);
    return status;
}

int WJX1::ReadPreview(uint8_t* buffer)
{
    if (!m_opened || !buffer) return kRawInvalid;
    const uint32_t headerSize = m_block2End;
    // Summed in 64 bits so it cannot wrap; this keeps the copy below inside the header.
    if (uint64_t(m_block1End) + uint64_t(m_previewDataSize) > headerSize) return kRawInvalid;
    File file;
    if (!file.Open(m_path.get(), 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    const std::unique_ptr<uint8_t[]> headerCopy(new uint8_t[headerSize]);
    uint8_t* const header = headerCopy.get();
    if (!file.Read(header, static_cast<int>(headerSize), 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    // Done before the copy, so preview bytes that fall within block 2 come out descrambled too.
    DescrambleBlocks(header);
    std::memcpy(buffer, header + m_block1End, static_cast<size_t>(m_previewDataSize));
    return kRawOk;
}

} // namespace voxa_tavik
