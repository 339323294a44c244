// Reader and in-place writer of the developed ".wj2" files (format
// generation 2): a TIFF file with the sensor mosaic unscrambled at the raw
// directory's 273, one scrambled private block holding the chip state of
// every stored colour mode, and a plain directory of the user's settings.
// Accepts "II" and "MM" files.
#pragma once

#include <cstdint>

#include "WJXBase.h"

namespace voxa_tavik {

class Adjuster;
class IFD;
class TIFFBase;

class WJX2 : public WJXBase {
public:
    // Bytes behind the user-settings directory's offset that a save fills:
    // 28 entries, then the tone-curve points at +360 and ranges at +520.
    static constexpr uint32_t kUserAreaSize = 552;
    static constexpr int kUserEntryCount = 28;

    WJX2();
    ~WJX2() override;

    // Reads geometry, model, orientation, every stored colour mode's
    // Adjuster, the current Adjuster (applied when the file holds user
    // settings), four tone curves and the curve option. 0; 3 when the file
    // cannot be opened, sized or read (last error = errno); 5 when a
    // structure check fails. A reader whose Open failed keeps what it had
    // filled before the failing step. Nothing stays open afterwards.
    int Open(const char* path) override;

    // Fills the caller's raw-data-size bytes with the mosaic at the raw
    // directory's 273 (16-bit big-endian samples). 0; 3 when the file cannot
    // be opened or holds fewer bytes there (a short mosaic); 5 before a
    // successful Open.
    int ReadRawData(uint8_t* buffer) override;
    // The same bytes a range at a time (WJXBase.h), on any thread.
    int ReadRawDataRange(uint8_t* buffer, size_t begin, size_t end, int* error) const override;

    // Not offered: the JPEG preview is reached through IFD0's 513/514. 2.
    int ReadPreview(uint8_t* buffer) override;

    // Writes the orientation (IFD0, IFD1, raw directory) and a new
    // user-settings directory (current Adjuster, tone curves, curve option)
    // into a copy of the reader's file and puts it in place of the target
    // (path, or the reader's own path when null) through a new file and one
    // rename. The mode is not looked at. 0; 3 on any file error (last error
    // = errno; the target is left as it was); 5 before a successful Open,
    // when the file changed size or no longer parses since Open, or when the
    // user-settings area does not fit in the header (nothing written). Tone curves of more than 10
    // points are saved with their first 10.
    int Save(const char* path, int mode) override;

    int HasAdjuster(int colorMode) override;
    Adjuster* GetAdjuster(int colorMode) override;

    uint32_t GetPrivateKey() const { return m_privateKey; }
    uint32_t GetUserSettingsOffset() const { return m_userSettingsOffset; }

    // Colour mode of a stored name, any letter case: "Standard" 2, "Real" 3,
    // "Vivid" 4, "Adobe"/"AdobeRGB" 5; 0 for null or any other text.
    static int ColorModeFromName(const char* name);

    // Builds a new user-settings directory at `offset` of `base` (28
    // entries, 0x8000..0x9008 in order, with the curve points and ranges
    // behind them) and writes it; the next-directory offset is left alone.
    // The caller makes sure offset + kUserAreaSize lies in the data.
    static void WriteUserSettings(TIFFBase& base, uint32_t offset, const Adjuster& current,
                                  ToneCurveData* const* curves, int32_t curveOption);

private:
    int OpenChecked(const char* path);
    void ReadUserSettings(IFD& userDir);

    uint32_t m_privateKey;
    uint32_t m_userSettingsOffset;
    bool m_opened;
};

} // namespace voxa_tavik
