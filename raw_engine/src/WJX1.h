// Reader of the camera's ".wjx" sensor files (format generation 1): a TIFF
// file whose maker note leads to two scrambled private blocks (the chip
// state of the shot, presets, colour mode and the user's settings), with a
// preview behind block 1 and the scrambled sensor mosaic as its last
// 2 x width x height bytes.
#pragma once

#include <cstdint>

#include "WJXBase.h"

namespace voxa_tavik {

class AsicReg;
class IFD;
class TIFFBase;

class WJX1 : public WJXBase {
public:
    // Size of private block 1.
    static constexpr uint32_t kBlock1Size = 36296;

    WJX1();
    ~WJX1() override;

    // Reads geometry, model, orientation, the keys and both private blocks,
    // builds the colour-mode Adjuster, the current Adjuster (Apply already
    // run) and the four tone curves. 0; 3 when the file cannot be opened,
    // sized or read (last error = errno); 5 when a structure check fails.
    // Nothing stays open afterwards.
    int Open(const char* path) override;

    // Fills the caller's raw-data-size bytes with the descrambled mosaic
    // (16-bit big-endian samples). 0; 3 when the file cannot be opened or
    // read; 5 before a successful Open.
    int ReadRawData(uint8_t* buffer) override;
    // The same bytes a range at a time (WJXBase.h), on any thread.
    int ReadRawDataRange(uint8_t* buffer, size_t begin, size_t end, int* error) const override;

    // Fills the caller's preview-data-size bytes with the preview behind
    // block 1. 0; 3 on file errors; 5 before a successful Open or when the
    // preview does not lie inside the header.
    int ReadPreview(uint8_t* buffer) override;

    // Mode 2: WriteWj2(path). Any other mode writes the orientation, the
    // current Adjuster's settings, the tone curves and the curve option into
    // a copy of the file and puts that copy in place of the target (path, or
    // the reader's own path when null): a new file in the target's folder
    // with the target's permission bits, flushed, closed and renamed over
    // it. 0; 3 on any file error (last error = errno; the target is left
    // as it was and the new file removed); 5 when the file no longer has
    // the structure read by Open, or a tone curve has more points than its
    // entry held (nothing written).
    int Save(const char* path, int mode) override;

    int HasAdjuster(int colorMode) override;
    Adjuster* GetAdjuster(int colorMode) override;

    // Writes a ".wj2" file built from this file at `path` from the built-in
    // template of the camera model (WJX1WriteWj2.cpp): Exif values,
    // orientation, user settings, the file colour mode's chip state and the
    // descrambled mosaic; the source's width and height go into the raw
    // directory when they differ from the template's. The template's shot
    // values stand only where the source has its own: an Exif entry the
    // source lacks is left out. The model name (272 of IFD0 and IFD1; left
    // out when the source has none, or one over 255 characters), the maker
    // note's model number and the white-balance preset gains are the
    // source's. The target is replaced
    // through a new file and one rename. 0; 2 when the template or its
    // colour-mode directory does not parse; 3 on file errors (last error =
    // errno; an existing target is left as it was); 5 before a successful
    // Open or when the source's directories do not parse.
    [[nodiscard]] virtual int WriteWj2(const char* path);

    // Camera-settings entries 81, 80 and 82 (Exif Saturation, Contrast and
    // Sharpness of a ".wj2" written from this file; -1 read as 1, 1 as 2);
    // kNoExifLevel when the camera did not write the entry (the ".wj2"
    // then leaves the Exif entry out).
    static constexpr int32_t kNoExifLevel = -1;
    int32_t GetExifSaturation() const { return m_exifSaturation; }
    int32_t GetExifContrast() const { return m_exifContrast; }
    int32_t GetExifSharpness() const { return m_exifSharpness; }

    uint32_t GetBlock1Key() const { return m_block1Key; }
    uint32_t GetBlock2Key() const { return m_block2Key; }
    uint32_t GetMosaicKey() const { return m_mosaicKey; }
    uint32_t GetBlock1Start() const { return m_block1Start; }
    uint32_t GetBlock2Start() const { return m_block2Start; }
    uint32_t GetUserSettingsOffset() const { return m_userSettingsOffset; }

    // Builds the curve table and register image stored in one settings
    // directory (entries 3, 32, 34, 36, 38). False when an entry is missing.
    [[nodiscard]] static bool ReadChipState(IFD& dir, uint16_t* curves, AsicReg& registers);

private:
    int OpenChecked(const char* path);
    // Descrambles both private blocks of a header copy in place.
    void DescrambleBlocks(uint8_t* header) const;

    uint32_t m_block1Key;
    uint32_t m_block2Key;
    uint32_t m_mosaicKey;
    uint32_t m_block1Start;
    uint32_t m_block1End;
    uint32_t m_block2Start;
    uint32_t m_block2End;
    uint32_t m_userSettingsOffset;
    int32_t m_exifSaturation;
    int32_t m_exifContrast;
    int32_t m_exifSharpness;
    bool m_opened;
};

} // namespace voxa_tavik
