// The TIFF/Exif tag set of one file: byte order, the chain of top-level IFDs
// (IFD0 main image, IFD1 thumbnail, ...) with every sub-IFD under its pointer
// tag, and two facts from the camera maker's note (colour-mode byte, text).
// Reads the tag structure at a file's position and writes one back out.
//
// No lock: filled on one thread, then shared read-only.
#pragma once

#include <memory>

#include "XpDateTime.h"
#include "XpTiffTagIFD.h"

// Maker-note read modes.
enum {
    XP_MAKERNOTE_DROP = 0,        // no maker note is kept
    XP_MAKERNOTE_WITH_HEADER = 1, // a note that begins with the maker's header
    XP_MAKERNOTE_BARE_IFD = 2,    // a bare IFD, given the header when kept
};

enum {
    XP_TIFF_TAG_MAKERNOTE = 37500,
    XP_TIFF_TAG_EXPOSURE_TIME = 33434,
    XP_TIFF_TAG_SHUTTER_SPEED = 37377,
};

class XpTiffTagManager {
public:
    // No chain, byte order "II", colour-mode byte -1, empty text.
    XpTiffTagManager();
    virtual ~XpTiffTagManager();
    XpTiffTagManager(const XpTiffTagManager&) = delete;
    XpTiffTagManager& operator=(const XpTiffTagManager&) = delete;

    // Clear, then a new empty chain holder; false when memory runs out.
    virtual bool Create();
    // Reads header and IFDs at the file's current position (the header
    // position; every offset counts from it). False for a file shorter than
    // the header, a wrong signature, a number other than 42, or an IFD0 at or
    // beyond the end, or when memory runs out: no chain then. Damage inside an IFD ends that IFD and
    // the chain there, keeps what was read, and still gives true. Each IFD
    // position is read once (loops in the chain or in sub-IFD pointers are
    // cut) and sub-IFDs nest at most 16 deep.
    virtual bool Read(XpAbstractFile* file, int readMode);
    // Writes header and every IFD at the file's position: header, IFD0, its
    // values, its sub-IFDs (each followed by its values and own sub-IFDs),
    // then IFD1 and its parts, and so on; every IFD is sorted first. Returns
    // the bytes written (0 without a chain). Write failures show only as
    // counts: offsets written after a failure are shifted.
    virtual int Write(XpAbstractFile* file);
    // Deletes the chain; the maker-note byte and text stay.
    virtual void Clear();
    // A new manager (owned by the caller) with the same byte order and a deep
    // copy of the chain, colour-mode byte -1 and empty text; without a chain
    // a manager without a chain. Null when memory runs out.
    virtual XpTiffTagManager* Clone() const;
    // A chain with at least one IFD exists.
    virtual bool HasIFD() const;

    // 1 makes the order "MM", anything else "II".
    void SetByteOrder(int order) { m_byteOrder = order == XP_TIFF_MM ? XP_TIFF_MM : XP_TIFF_II; }
    bool IsBigEndian() const { return m_byteOrder != XP_TIFF_II; }
    unsigned GetIFDCount() const;
    // Top-level IFD `index` (0 = IFD0), null when absent.
    XpTiffTagIFD* GetIFD(unsigned index) const;
    XpTiffTagDataIFD* GetIFDList() const { return m_pIFDList.get(); }
    // The first hit over the top-level IFDs in order; null without a chain.
    XpTiffTagDataBase* FindTag(int tag, bool recursive) const;
    short GetMakerNoteColorMode() const { return m_makerNoteColorMode; }
    XpString GetMakerNoteText() const { return m_makerNoteText; }

    // Shutter-speed text from the Exif IFD: ExposureTime, else
    // ShutterSpeedValue; "" when neither gives one.
    XpString GetExposureTimeText() const;
    // "YYYY:MM:DD hh:mm:ss" of the date's fields.
    static XpString FormatExifDate(const XpDateTime& time);
    // FormatExifDate of the current local time.
    static XpString FormatExifDateNow();

    // In-place edits of single values in a TIFF structure in a file open for
    // reading and writing; `header` is the file position of the TIFF header
    // (offsets count from it). Nothing is moved or grown; every write is
    // flushed at once and stays when a later step fails. Results: 0; 0x8602
    // for a bad header, an IFD not starting 2 bytes before the end, or a value
    // not lying wholly inside the file; 0x8601 when there is no entry to edit;
    // 0x8609 when the new value does not fit the old one's room; or the file
    // code of a failed read or write. The orientation, DateTime and Software
    // edits stop scanning an IFD at an entry whose value cannot lie in the
    // file.
    //
    // Orientation (274) of IFD0 and IFD1, each with the first IFD of its
    // SubIFDs: the value turned by `quarterTurns` more (1, 8, 3, 6 = 0 to 3
    // turns; a mirrored value 2, 5, 4, 7 stays mirrored with its turns
    // added, XpOrientationOf; values outside 1 to 8 count as 1, and so does
    // any value with `reset`). Each IFD is visited once. IFD1 only when IFD0 succeeded; its result counts when it
    // is neither 0 nor 0x8601.
    static int UpdateOrientation(XpAbstractFile* file, long long header, int quarterTurns, bool reset);
    // DateTime (306, ASCII, count 20 exactly) of IFD0 and IFD1 as above.
    static int UpdateDateTime(XpAbstractFile* file, long long header, const XpDateTime& time);
    // Software (305, ASCII) of IFD0: the count becomes length + 1; a text of
    // up to 3 characters goes into the value field itself.
    static int UpdateSoftware(XpAbstractFile* file, long long header, const XpString& text);
    // 36867 / 36868 (ASCII, count 20) and ColorSpace (40961, SHORT, count 1)
    // in the Exif IFD of IFD0. 0 whenever the header is valid, written or not.
    static int UpdateExifDate(XpAbstractFile* file, long long header, int tag, const XpDateTime& time);
    static int UpdateDateTimeOriginal(XpAbstractFile* file, long long header, const XpDateTime& time);
    static int UpdateDateTimeDigitized(XpAbstractFile* file, long long header, const XpDateTime& time);
    static int UpdateColorSpace(XpAbstractFile* file, long long header, int colorSpace);

private:
    struct ReadState;
    bool ReadIFD(ReadState& state, XpTiffTagIFD* ifd, long long position, long long* next, int depth);
    void TakeMakerNote(ReadState& state, XpTiffTagIFD* ifd, XpTiffTagDataBase* note);
    bool ScanMakerNote(ReadState& state, unsigned char* note, long long length);
    int WriteIFD(XpAbstractFile* file, XpTiffTagIFD* ifd, long long position, uint32_t next);

    std::unique_ptr<XpTiffTagDataIFD> m_pIFDList;
    int m_byteOrder;
    short m_makerNoteColorMode;
    XpString m_makerNoteText;
};
