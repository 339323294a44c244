// The image input/output of the maker's raw files: sensor files (".wjx")
// and developed files (".wj2"), both through the raw engine's facade.
// Develops a whole file into an 8-bit RGBA pixmap (reduced or fitted to a
// box) with its tone curves and orientation, reads the embedded JPEG
// thumbnail and the tag set, turns the stored orientation, checks sensor
// files for truncation (and lengthens them when the user agrees), copies a
// file's development settings to the pasteboard, and writes a developed file
// with new settings, preview and thumbnail (XpImageIoWJXWrite.cpp).
//
// The file forms of the reads and of SetOrientation are not offered (0x8605):
// the raw engine works on paths only. One object serves one thread at a time.
#pragma once

#include <cstddef>
#include <string>

#include "XpDevelopmentParameters.h"
#include "XpImageIo.h"
#include "XpImageIoTiff.h"  // the damaged-file callbacks

class XpHelperThreads;

namespace voxa_tavik {
class WJX;
}

class XpImageIoWJX : public XpImageIo {
public:
    XpImageIoWJX();
    ~XpImageIoWJX() override;

    using XpImageIo::ReadIccProfile;
    using XpImageIo::SetDateTime;
    using XpImageIo::SetSoftware;

    // The whole file developed with reduction 1, 2, 4 or 8 (else 0x8604),
    // its tone curves applied and turned upright. New 8-bit RGBA pixmap,
    // owned by the caller; null with 0x8600 when the engine fails or throws,
    // 0x8401 without memory.
    XpPixmapBase* ReadImage(const XpString& path, int reduction) override;
    // Developed with the largest reduction that keeps the image at least as
    // large as the box, then resampled to fit it. Null with the size check's
    // code, 0x8604 for a box without area, 0x8600 for any failed development.
    XpPixmapBase* ReadImageFitted(const XpString& path, const XpSize& box) override;
    // The JPEG thumbnail of IFD1 (else IFD0), at most 160 x 120, cropped to
    // the mosaic's aspect and turned by that IFD's Orientation. Null with the
    // code on failure (0x8601 without IFD or JPEG offset).
    XpPixmapBase* ReadThumbnail(const XpString& path) override;
    // Remembers whether the path is a ".wj2" file (any case), then reads.
    XpSharedPtr<XpTiffTagManager> ReadTags(const XpString& path) override;
    // The TIFF structure at offset; the maker note read as a bare IFD for a
    // ".wj2" file (as told by the path form), dropped otherwise.
    XpSharedPtr<XpTiffTagManager> ReadTags(XpAbstractFile* file, long long offset) override;
    // Adds quarter turns to the Orientation of IFD0 and IFD1 (with their
    // first sub-IFDs). A copy of the file is edited and renamed over it, so
    // a failure leaves the file untouched. 0x8105 for a missing file.
    int SetOrientation(const XpString& path, int quarterTurns) override;

    // Not offered: null (or the code) with 0x8605.
    XpPixmapBase* ReadImage(XpAbstractFile* file, long long offset, int reduction) override;
    XpPixmapBase* ReadImageFitted(XpAbstractFile* file, long long offset, XpSize box) override;
    XpPixmapBase* ReadThumbnail(XpAbstractFile* file, long long offset) override;
    XpPixmapBase* ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress) override;
    int SetOrientation(XpAbstractFile* file, long long offset, int quarterTurns) override;

    // Opens `path` in the facade after the size check. A sensor file that is
    // too short is lengthened with 0x1A bytes when both callbacks are given
    // and `ask` agrees (`told` hears of it once it passes). Returns the raw
    // status: 5 (m_lastError 0x8602) when the file stays too short, else
    // the facade's Open status.
    int OpenRaw(voxa_tavik::WJX* raw, const XpString& path, XpTiffAskCallback ask, XpTiffToldCallback told);
    // The facade's ReadRawData into `buffer` (GetRawDataSize bytes). A
    // ".wj2" file that fails is lengthened by one 0x1A byte up to three times
    // when `ask` agrees; after the third failure the status is 5 and the file
    // is cut back to its old size (when that lies in 65536 .. 2^31 - 1).
    static int ReadRawData(voxa_tavik::WJX* raw, uint8_t* buffer, const XpString& path, XpTiffAskCallback ask,
                           XpTiffToldCallback told);
    // Raw data below this size is not shared out.
    static constexpr size_t kSharedReadMinimumBytes = size_t(1) << 20;
    // The bytes of the facade's ReadRawData (without its repair), read in
    // ranges that the caller and every helper of `helpers` take in turn,
    // each thread faulting in the pages it fills. kRawNotOffered with
    // nothing read when `helpers` is null, has no helper or is busy, or the
    // raw data is smaller than kSharedReadMinimumBytes: the caller reads it
    // whole. Any other failure is the raw status of a failed range, with
    // the buffer partly filled; the caller then reads it whole (ReadRawData,
    // which repairs what it may and reports the status). Waits for the
    // helpers before it returns; `raw` must not be opened or closed meanwhile.
    static int ReadRawDataShared(voxa_tavik::WJX* raw, uint8_t* buffer, XpHelperThreads* helpers);

    // The file's tone curves and Adjusters as a development-parameter set on
    // the general pasteboard under `type`. 0, the open status as a code, or
    // the writing's code.
    int CopyDevelopmentParametersToPasteboard(const XpString& path, NSString* type);

    // Writes a developed file: `source` (".wjx" or ".wj2") saved through the
    // engine with the parameter set's current Adjuster and curves (and,
    // with `toTarget`, turned by `quarterTurns`) into a temporary file
    // beside the destination (`target` with `toTarget`, else `source`; a
    // link is followed and kept), given a new preview and thumbnail, date
    // stamps (with `sourceTags`) and colour space, then flushed and renamed
    // over the destination in one step, keeping its permission bits
    // (PlatformReplaceFile.h). Any failure leaves the destination untouched
    // and removes the temporary file. 0x8108 for a destination not
    // writable, 0x8105 for a missing
    // source, 0x8111 when `sourceTags` do not belong to the source (nothing
    // written), the progress callback's non-zero answer at 10, 50 or 90 %,
    // the engine's status as a code, or a file code.
    int WriteWj2(const XpString& source, XpDevelopmentParameters* parameters, int toTarget, int unused,
                 int quarterTurns, const XpString& target, XpSharedPtr<XpTiffTagManager>* sourceTags,
                 XpImageIoProgressCallback* progress);

    // The raw engine's status (RawStatus.h) as a result code; `withErrno`
    // maps kRawFileError through `error` (errno) instead of giving 0x8110.
    [[nodiscard]] static int RawStatusToCode(int status, bool withErrno, int error);

    long long GetMissingBytes() const { return m_missingBytes; }
    int IsWj2() const { return m_isWj2; }

protected:
    int m_isWj2;
    long long m_missingBytes;

private:
    // 0 or 0x8602 (m_missingBytes set) for a sensor file shorter than its
    // model's size; other files pass.
    int CheckSize(const XpString& path);
    XpPixmapRGBA8* Develop(const XpString& path, int reduction, bool orient);
    XpPixmapRGBA8* DevelopFitted(const XpString& path, const XpSize& box, bool orient);
    // The new preview, thumbnail, date stamps and colour space of a file the
    // engine has just written. 0 or the code that stops the save.
    int FinishFile(const std::string& path, bool stampDates, const XpString& original, const XpString& digitized,
                   int colorSpace);

public:
    // The facade's Open; an exception counts as kRawNotOffered.
    [[nodiscard]] static int OpenFacade(voxa_tavik::WJX& raw, const XpString& path);
};
