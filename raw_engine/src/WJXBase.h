// What the two raw readers (WJX1 for ".wjx", WJX2 for ".wj2") share: the
// file's identity and geometry, its stored development settings (one
// Adjuster per colour mode, the current Adjuster, four tone curves), the
// last file error, and the descrambler of the private blocks. The base
// answers kRawNotOffered for Open, ReadRawData, ReadPreview and Save.
//
// Ownership: the reader owns its path, model name, listed Adjusters, current
// Adjuster and tone-curve records (held in std::unique_ptr); getters hand
// out borrowed pointers that live until the reader's next Open or its
// destruction. GetAdjusters and GetToneCurves hand out arrays of raw
// pointers: views of what the reader owns, never to be freed or changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "RawStatus.h"
#include "ToneCurveData.h"
#include "WJX.h"

namespace voxa_tavik {

class Adjuster;

class WJXBase {
public:
    static constexpr int kMaxAdjusters = WJX::kMaxAdjusters;
    static constexpr int kToneCurveSlots = 5;

    WJXBase();
    virtual ~WJXBase();

    WJXBase(const WJXBase&) = delete;
    WJXBase& operator=(const WJXBase&) = delete;

    // errno of the last failed file operation; 0 when none failed.
    virtual int GetLastError();
    // Statuses (RawStatus.h): kRawOk, kRawNotOffered, kRawFileError, kRawInvalid.
    [[nodiscard]] virtual int Open(const char* path);
    // Fills raw-data-size bytes (16-bit big-endian samples, row by row).
    [[nodiscard]] virtual int ReadRawData(uint8_t* buffer);
    // Where a ranged read of the raw data may begin: multiples of this.
    static constexpr size_t kRawDataRangeAlignment = WJX::kRawDataRangeAlignment;
    // Reads bytes [begin, end) of what ReadRawData fills into buffer + begin
    // (`buffer` is the start of the whole raw-data buffer): ranges that
    // together cover [0, GetRawDataSize()) leave the bytes of one
    // ReadRawData. kRawInvalid before a successful Open, for a `begin` that
    // is not a multiple of kRawDataRangeAlignment, or unless
    // begin < end <= GetRawDataSize(); kRawNotOffered for a null buffer and
    // in the base; kRawFileError with errno in *error (when given) for a
    // failed open or a short read. The reader is left unchanged (its last
    // error too), so that threads may read disjoint ranges of one reader
    // at the same time.
    [[nodiscard]] virtual int ReadRawDataRange(uint8_t* buffer, size_t begin, size_t end, int* error) const;
    // Fills preview-data-size bytes.
    [[nodiscard]] virtual int ReadPreview(uint8_t* buffer);
    // Writes the file with the current orientation and settings; a null path
    // rewrites the reader's own file.
    [[nodiscard]] virtual int Save(const char* path, int mode);

    virtual void GetOrientation(int* out);
    virtual void SetOrientation(int quarterTurns);
    // Borrowed; null before the file was recognised.
    virtual const char* GetPath();
    virtual int GetFormatGeneration();
    virtual int GetModelNumber();
    virtual const char* GetModelName();
    virtual int GetWidth();
    virtual int GetHeight();
    virtual int GetPreviewWidth();
    virtual int GetPreviewHeight();
    virtual uint32_t GetFileSize();
    virtual int GetRawDataSize();
    virtual int GetPreviewDataSize();
    // GetAdjuster(GetFileColorMode()), both called virtually. Borrowed.
    virtual Adjuster* GetFileColorModeAdjuster();
    virtual int GetAdjusterCount();
    // The array of kMaxAdjusters slots; unused slots are null.
    virtual Adjuster** GetAdjusters();
    virtual int GetFileColorMode();
    // Base: 0. Readers: 1 when a listed Adjuster has that colour mode.
    virtual int HasAdjuster(int colorMode);
    // Base: the shared default Adjuster. Readers: the first listed Adjuster
    // of the colour mode, else the shared default. Never null; borrowed.
    virtual Adjuster* GetAdjuster(int colorMode);
    // The current Adjuster, or a second shared default when the file has
    // none. Never null; borrowed.
    virtual Adjuster* GetCurrentAdjuster();
    // Deep-copies `adjuster` into the current Adjuster; nothing when either
    // is missing.
    virtual void SetCurrentAdjuster(const Adjuster* adjuster);
    virtual int GetToneCurveCount();
    // The array of tone-curve record pointers (Y, R, G, B; a fifth slot).
    virtual ToneCurveData** GetToneCurves();
    // Copies the caller's records whole over the first GetToneCurveCount()
    // records; null arrays or records are skipped.
    virtual void SetToneCurves(ToneCurveData* const* records);
    virtual int GetCurveOption();
    virtual void SetCurveOption(int option);

    // Whether Save flushes the written file and its folder to the disk (the
    // default). Off only for a scratch file that the caller itself puts in
    // place with a flushed replacement afterwards.
    void SetSyncOnSave(bool sync) { m_syncOnSave = sync; }

    // XORs a keystream made afresh from `key` over [begin, end) in place;
    // the same call scrambles and descrambles. With Mix the 32-bit finaliser
    //     x ^= x >> 16; x *= 0x85EBCA6B; x ^= x >> 13; x *= 0xC2B2AE35; x ^= x >> 16
    // and all arithmetic modulo 2^32, keystream word i is
    //     s   = Mix(key ^ 0x9E3779B9)
    //     w_i = Mix(s + (i mod 256 + 1) * 0x6A09E667) ^ Mix(~s + (i div 256 + 1) * 0xBB67AE85)
    // Word i covers bytes 4i..4i+3, most significant byte first; a trailing
    // partial word takes the leading bytes of its keystream word. The state
    // lives on the call's stack. Files written by the engine depend on this
    // sequence: it must never change.
    static void Descramble(uint8_t* begin, const uint8_t* end, uint32_t key);
    // The same keystream from word 256 * firstRun on: [begin, end) is the
    // part from byte 1024 * firstRun of a stream that Descramble covers
    // whole, and gets the bytes that call gives it.
    static void DescrambleFromRun(uint8_t* begin, const uint8_t* end, uint32_t key, size_t firstRun);

    // Quarter turns from a TIFF orientation (1 -> 0, 8 -> 1, 3 -> 2, 6 -> 3,
    // anything else 0) and back (0..3 -> 1, 8, 3, 6; others 1).
    static int QuarterTurnsFromTiff(int32_t tiffOrientation);
    static uint32_t TiffFromQuarterTurns(int quarterTurns);

    // Preset triplets 4, 7, 8 and 9 by camera model (0, 1, 2; any other
    // model gets 256 for every gain).
    static void SetModelPresets(Adjuster& adjuster, int32_t modelNumber);

    // The 896-value curve table: the four stored parts (96, 96, 96 and 80
    // values, already masked by the caller) between the constant lists.
    static void BuildCurveTable(uint16_t* table, const uint16_t* part32, const uint16_t* part34,
                                const uint16_t* part36, const uint16_t* part38);

protected:
    // Replace the owned text with a copy (null clears).
    void SetPath(const char* path);
    void SetModelName(const char* name);
    // Lists `adjuster` behind the others and owns it from now on.
    void ListAdjuster(std::unique_ptr<Adjuster> adjuster);
    // Puts `record` into tone-curve slot i (0..kToneCurveSlots-1), owned.
    void SetToneCurveRecord(int i, std::unique_ptr<ToneCurveData> record);
    // Shared reader behaviour of HasAdjuster/GetAdjuster over the listed
    // Adjusters.
    int HasListedAdjuster(int colorMode) const;
    Adjuster* ListedAdjusterOrDefault(int colorMode) const;
    // The shared defaults (function-local statics, never freed by callers).
    static Adjuster* SharedDefaultAdjuster();
    static Adjuster* SharedDefaultCurrentAdjuster();
    // Deletes the listed Adjusters, the current Adjuster and the records.
    void ReleaseSettings();
    // Reads the whole file at m_path for a rewrite. On kRawOk, *copy holds
    // *size bytes; on failure *copy is left alone. kRawFileError: file error
    // (m_lastError holds errno); kRawInvalid: the size is no longer the one
    // Open measured (its offsets would be stale) or exceeds an int.
    [[nodiscard]] int ReadOwnFile(std::unique_ptr<uint8_t[]>* copy, uint32_t* size);
    // ReadRawDataRange's checks and read for raw data stored at `dataOffset`
    // of the file, without descrambling; `opened` is the reader's Open result.
    [[nodiscard]] int ReadRawDataBytes(bool opened, uint8_t* buffer, size_t begin, size_t end, uint32_t dataOffset,
                                       int* error) const;

    int32_t m_lastError;
    std::unique_ptr<char[]> m_path;
    int32_t m_formatGeneration;
    int32_t m_modelNumber;
    std::unique_ptr<char[]> m_modelName;
    int32_t m_orientation;
    int32_t m_width;
    int32_t m_height;
    int32_t m_previewWidth;
    int32_t m_previewHeight;
    uint32_t m_fileSize;
    int32_t m_rawDataSize;
    int32_t m_rawDataOffset;
    int32_t m_previewDataSize;
    int32_t m_previewOffset;
    int32_t m_fileColorMode;
    // Views of m_ownAdjusters and m_ownToneCurves, slot by slot.
    Adjuster* m_adjusters[kMaxAdjusters];
    int32_t m_adjusterCount;
    std::unique_ptr<Adjuster> m_currentAdjuster;
    ToneCurveData* m_toneCurves[kToneCurveSlots];
    int32_t m_toneCurveCount;
    int32_t m_curveOption;
    bool m_syncOnSave = true;

private:
    std::unique_ptr<Adjuster> m_ownAdjusters[kMaxAdjusters];
    std::unique_ptr<ToneCurveData> m_ownToneCurves[kToneCurveSlots];
};

} // namespace voxa_tavik
