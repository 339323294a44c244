// Tag manager: reading a TIFF structure (header, IFD chain, sub-IFDs, the
// maker's note), writing one back depth first, and the exposure-time and
// Exif date texts. Every offset and count read from the file is checked in
// 64 bits against the file's size; each IFD position is read at most once.
#include "XpTiffTagManager.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "XpMemoryFile.h"
#include "XpThread_Mac.h"

namespace {

// The 12 bytes that begin a maker note of this camera maker.
const unsigned char kMakerNoteHeader[12] = {'V', 'O', 'X', 'A', ' ', 'Z', 'Q', 'C', ' ', 0, 0, 0};
// 12 header bytes plus an 18-byte IFD of one entry: 2 for the count, 12 for the entry, 4 for the
// next offset.
const size_t kKeptNoteSize = 30;
// Sub-IFDs below this depth are not read.
const int kMaxSubIFDDepth = 16;

// Turns a host value into one whose bytes in memory have the given order, by reading its own bytes
// in that order. On a little-endian host 42 with XP_TIFF_MM becomes 0x2A00, stored as 00 2A.
uint16_t Conv16(uint16_t v, int order) { return XpTiffGetShort(&v, order); }
uint32_t Conv32(uint32_t v, int order) { return XpTiffGetLong(&v, order); }

} // namespace

// Carries what the recursive reading steps share. Offsets in the file count from base, where the
// TIFF header starts, while visited holds absolute positions of main and sub-IFDs alike, which is
// what breaks loops between them.
struct XpTiffTagManager::ReadState {
    XpAbstractFile* file;
    long long base;
    long long fileSize;
    int readMode;
    std::set<long long> visited;
};

XpTiffTagManager::XpTiffTagManager()
    : m_byteOrder(XP_TIFF_II), m_makerNoteColorMode(-1) {}

XpTiffTagManager::~XpTiffTagManager() { Clear(); }

// Drops an old chain and starts an empty one. A pointer tag with number 0 serves as the container
// for the main IFDs; it is not itself written as an entry.
bool XpTiffTagManager::Create() {
    Clear();
    try {
        m_pIFDList.reset(new XpTiffTagDataIFD(0));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!m_pIFDList->GetValues())
        m_pIFDList.reset();
    return m_pIFDList != nullptr;
}

void XpTiffTagManager::Clear() {
    m_pIFDList.reset();
}

bool XpTiffTagManager::HasIFD() const { return m_pIFDList && m_pIFDList->GetIFDCount() > 0; }

unsigned XpTiffTagManager::GetIFDCount() const { return m_pIFDList ? m_pIFDList->GetIFDCount() : 0; }

XpTiffTagIFD* XpTiffTagManager::GetIFD(unsigned index) const {
    return index < GetIFDCount() ? m_pIFDList->GetIFD(index) : nullptr;
}

XpTiffTagDataBase* XpTiffTagManager::FindTag(int tag, bool recursive) const {
    return m_pIFDList ? m_pIFDList->FindTag(tag, recursive) : nullptr;
}

XpTiffTagManager* XpTiffTagManager::Clone() const {
    std::unique_ptr<XpTiffTagManager> copy;
    try {
        copy.reset(new XpTiffTagManager);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    copy->m_byteOrder = m_byteOrder;
    if (m_pIFDList) {
        XpTiffTagDataBase* chain = m_pIFDList->Clone();
        if (!chain)
            return nullptr;
        copy->m_pIFDList.reset(static_cast<XpTiffTagDataIFD*>(chain));
    }
    return copy.release();  // the caller's
}

// ---- reading ----

// The set of visited positions grows with the file: memory running out
// there (or anywhere in the read) gives false with no chain, as documented.
bool XpTiffTagManager::Read(XpAbstractFile* file, int readMode) try {
    Clear();
    if (!file) return false;
    ReadState state;
    state.file = file;
    // The TIFF may be embedded in a larger file, so the current position and not 0 is the origin
    // of its offsets.
    state.base = file->Tell();
    state.fileSize = file->GetSize();
    state.readMode = readMode;
    const long long b = state.base;
    if (b < 0 || state.fileSize < 0 || b + 8 > state.fileSize) return false;

    unsigned char header[8];
    long long got = 0;
    if (file->Seek(b, 0) != 0 || file->Read(header, 8, &got) != 0 || got != 8) return false;
    if (header[0] == 'I' && header[1] == 'I') {
        m_byteOrder = XP_TIFF_II;
    } else if (header[0] == 'M' && header[1] == 'M') {
        m_byteOrder = XP_TIFF_MM;
    } else {
        return false;
    }
    if (XpTiffGetShort(header + 2, m_byteOrder) != 42) return false;
    // With base 100 and a stored offset of 8, the first IFD is at 108.
    long long position = b + XpTiffGetLong(header + 4, m_byteOrder);
    if (position >= state.fileSize) return false;

    if (!Create()) return false;
    // A chain that leads back to an IFD already read ends there.
    while (state.visited.insert(position).second) {
        std::unique_ptr<XpTiffTagIFD> created;
        try {
            created.reset(new XpTiffTagIFD);
        } catch (const std::bad_alloc&) {
            break;
        }
        XpTiffTagIFD* ifd = created.get();
        if (!m_pIFDList->AddIFD(created.release())) break;  // deleted there on failure
        long long next = 0;
        // The IFD joined the chain before being read, so one that breaks off keeps the tags
        // gathered so far. It ends the chain, yet Read still returns true.
        if (!ReadIFD(state, ifd, position, &next, 0) || next == 0) break;
        position = next;
    }
    return true;
} catch (const std::bad_alloc&) {
    Clear();
    return false;
}

// Reads the entries first, then the next offset, then the sub-IFDs, seeking to absolute positions
// because each of these steps moves the file. False means the entries could not be read to the
// end; next is then 0 and no sub-IFD is followed.
bool XpTiffTagManager::ReadIFD(ReadState& state, XpTiffTagIFD* ifd, long long p, long long* next, int depth) {
    XpAbstractFile* file = state.file;
    const long long b = state.base;
    *next = 0;
    if (p < 0 || p + 2 >= state.fileSize) return false;

    unsigned char raw[12];
    long long got = 0;
    if (file->Seek(p, 0) != 0 || file->Read(raw, 2, &got) != 0 || got != 2) return false;
    const unsigned n = XpTiffGetShort(raw, m_byteOrder);

    unsigned i = 0;
    for (; i < n; ++i) {
        // Reads 8 of the entry's 12 bytes, which leaves the file at the value field where
        // XpCreateTiffTagData picks it up.
        if (file->Seek(p + 2 + 12ll * i, 0) != 0 || file->Read(raw, 8, &got) != 0 || got != 8) break;
        uint16_t tag = XpTiffGetShort(raw, m_byteOrder);
        int type = XpTiffGetShort(raw + 2, m_byteOrder);
        uint32_t count = XpTiffGetLong(raw + 4, m_byteOrder);
        if (!XpTiffTagValueFits(type, count, b, file)) break;
        XpTiffTagDataBase* value = XpCreateTiffTagData(tag, type, count, b, file, m_byteOrder);
        if (!value) break;
        // The note is not stored as read: TakeMakerNote may add a shortened copy, so the original
        // has to be deleted here. A note it does not accept is dropped.
        if (tag == XP_TIFF_TAG_MAKERNOTE) {
            TakeMakerNote(state, ifd, value);
            delete value;
        } else {
            ifd->Add(value);
        }
    }
    if (i < n) return false;

    if (file->Seek(p + 2 + 12ll * n, 0) == 0 && file->Read(raw, 4, &got) == 0 && got == 4) {
        uint32_t offset = XpTiffGetLong(raw, m_byteOrder);
        if (offset != 0) *next = b + offset;
    }

    // Sub-IFDs, each position once and at most kMaxSubIFDDepth deep.
    if (depth < kMaxSubIFDDepth) {
        for (unsigned t = 0; t < ifd->GetCount(); ++t) {
            XpTiffTagDataBase* tag = ifd->GetAt(t);
            if (tag->GetType() != XP_TIFF_IFD_POINTER) continue;
            XpTiffTagDataIFD* pointer = static_cast<XpTiffTagDataIFD*>(tag);
            for (uint32_t k = 0; k < pointer->GetCount(); ++k) {
                long long at = b + pointer->GetElements()[k];
                // A sub-IFD reached through two pointers is attached to the first one only. The
                // count from the file stays unchanged meanwhile, so the loop limit is stable.
                if (!state.visited.insert(at).second) continue;
                std::unique_ptr<XpTiffTagIFD> created;
                try {
                    created.reset(new XpTiffTagIFD);
                } catch (const std::bad_alloc&) {
                    break;
                }
                XpTiffTagIFD* sub = created.get();
                if (!pointer->AddIFD(created.release())) break;  // deleted there on failure
                long long ignored = 0;
                // The result is not needed: a damaged sub-IFD keeps what was read and does not
                // stop its siblings.
                ReadIFD(state, sub, at, &ignored, depth + 1);
            }
        }
    }
    return true;
}

// Reduces an accepted note to 30 bytes, the maker header and an IFD with one entry. In the mode
// with header the note must begin with that header; in the bare mode the IFD starts at once and
// the header is put in front. Other modes keep nothing.
void XpTiffTagManager::TakeMakerNote(ReadState& state, XpTiffTagIFD* ifd, XpTiffTagDataBase* note) {
    unsigned char* v = static_cast<unsigned char*>(note->GetValues());
    const long long c = note->GetByteSize64();
    unsigned char kept[kKeptNoteSize];
    if (state.readMode == XP_MAKERNOTE_WITH_HEADER) {
        if (c < 30 || std::memcmp(v, kMakerNoteHeader, sizeof kMakerNoteHeader) != 0) return;
        // Must precede the copy, because ScanMakerNote rewrites the note in place.
        if (!ScanMakerNote(state, v + 12, c - 12)) return;
        std::memcpy(kept, v, kKeptNoteSize);
    } else if (state.readMode == XP_MAKERNOTE_BARE_IFD) {
        if (c < 18 || !ScanMakerNote(state, v, c)) return;
        std::memcpy(kept, kMakerNoteHeader, sizeof kMakerNoteHeader);
        std::memcpy(kept + 12, v, 18);
    } else {
        return;
    }
    ifd->AddUndefined(XP_TIFF_TAG_MAKERNOTE, kept, static_cast<int>(kKeptNoteSize));
}

// Walks the note's entries, picks up the color mode byte and the text, then rewrites the start of
// m as an IFD holding just the color mode entry. Without such an entry it returns false and leaves
// the bytes as they were, though a text found on the way is kept. If the entry occurs twice, the
// later one counts.
bool XpTiffTagManager::ScanMakerNote(ReadState& state, unsigned char* m, long long length) {
    if (length < 18) return false;
    const int k = XpTiffGetSShort(m, m_byteOrder);
    if (k <= 0) return false;
    long long found = -1;
    // The stored count is not relied on alone: an entry must also lie wholly inside the note. 18
    // bytes have room for one entry, as a second would end at 26.
    for (long long j = 0; j < k && 2 + 12 * j + 12 <= length; ++j) {
        unsigned char* e = m + 2 + 12 * j;
        uint16_t tag = XpTiffGetShort(e, m_byteOrder);
        uint16_t type = XpTiffGetShort(e + 2, m_byteOrder);
        uint32_t count = XpTiffGetLong(e + 4, m_byteOrder);
        unsigned char* field = e + 8;
        if (tag == 0x2000 && type == XP_TIFF_UNDEFINED && count == 1) {
            m_makerNoteColorMode = static_cast<signed char>(field[0]);
            found = j;
        } else if (tag == 0xB020 && type == XP_TIFF_ASCII) {
            if (count >= 1 && count <= 4 && field[count - 1] == 0) {
                // The fifth byte stays zero and ends the text even when all four are used.
                char text[5] = {};
                std::memcpy(text, field, 4);
                m_makerNoteText = text;
                continue;
            }
            // Out of line: only when the whole text lies inside the file.
            long long at = state.base + XpTiffGetLong(field, m_byteOrder);
            if (count == 0 || at + count > state.fileSize) continue;
            std::vector<char> text;
            try {
                text.assign(static_cast<size_t>(count) + 1, '\0');
            } catch (const std::bad_alloc&) {
                continue;
            }
            long long got = 0;
            if (state.file->Seek(at, 0) != 0 || state.file->Read(text.data(), count, &got) != 0) continue;
            if (got == count && text[count - 1] == 0) m_makerNoteText = text.data();
        }
    }
    if (found < 0) return false;
    uint16_t one = Conv16(1, m_byteOrder);
    std::memcpy(m, &one, 2);
    // The move has to come before the clearing below: entry 1 starts at m + 14, the very bytes
    // that become the zero next offset.
    if (found != 0) std::memmove(m + 2, m + 2 + 12 * found, 12);
    std::memset(m + 14, 0, 4);
    return true;
}

// ---- writing ----

namespace {

// Sorts an IFD and everything below it, so every pointer tag's count matches
// its IFDs before any size is computed.
void SortTree(XpTiffTagIFD* ifd) {
    // Sorting the parent first refreshes its pointer tags' counts; the recursion then does the
    // same one level down.
    ifd->Sort();
    for (unsigned t = 0; t < ifd->GetCount(); ++t) {
        XpTiffTagDataBase* tag = ifd->GetAt(t);
        if (tag->GetType() != XP_TIFF_IFD_POINTER) continue;
        XpTiffTagDataIFD* pointer = static_cast<XpTiffTagDataIFD*>(tag);
        for (unsigned k = 0; k < pointer->GetIFDCount(); ++k) SortTree(pointer->GetIFD(k));
    }
}

} // namespace

// Writes at the current position, and offsets count from there, matching how Read takes its base.
// The tree is sorted up front because the sizes, and with them the offsets, depend on up-to-date
// pointer counts. Sorting changes the tag order in memory too.
int XpTiffTagManager::Write(XpAbstractFile* file) {
    if (!m_pIFDList || !file) return 0;
    const long long start = file->Tell();
    for (unsigned i = 0; i < m_pIFDList->GetIFDCount(); ++i) SortTree(m_pIFDList->GetIFD(i));

    long long c = XpTiffWriteBytes(file, m_byteOrder == XP_TIFF_MM ? "MM" : "II", 2);
    c += XpTiffWriteShort(file, Conv16(42, m_byteOrder));
    c += XpTiffWriteLong(file, Conv32(8, m_byteOrder));
    const unsigned count = m_pIFDList->GetIFDCount();
    for (unsigned i = 0; i < count; ++i) {
        XpTiffTagIFD* ifd = m_pIFDList->GetIFD(i);
        ifd->Sort();
        // The next main IFD follows this one and its whole subtree. At c = 8 with a written size
        // of 36, it begins at 44.
        uint32_t next = i + 1 < count ? static_cast<uint32_t>(c + ifd->GetWrittenSize(true)) : 0;
        c += WriteIFD(file, ifd, c, next);
    }
    return static_cast<int>(file->Tell() - start);
}

// Lays out the IFD, its value area and then its sub-IFDs, with a as the IFD's offset from the TIFF
// start. Offsets are handed out before the data exists: v and s run ahead while values collect in
// area and sub-IFDs in queue. Both must be emitted in the order their offsets were assigned.
int XpTiffTagManager::WriteIFD(XpAbstractFile* file, XpTiffTagIFD* ifd, long long a, uint32_t next) {
    const int order = m_byteOrder;
    const long long entry = file->Tell();
    const unsigned n = ifd->GetCount();
    // With a = 8 and two entries the values begin at 38. If one value takes 6 bytes, the sub-IFDs
    // begin at 44.
    long long v = a + 12ll * n + 6;              // value area: right after the IFD
    long long s = a + ifd->GetWrittenSize(false); // sub-IFDs: after the value area
    XpMemoryFile area;
    std::vector<XpTiffTagIFD*> queue;

    XpTiffWriteShort(file, Conv16(static_cast<uint16_t>(n), order));
    for (unsigned t = 0; t < n; ++t) {
        XpTiffTagDataBase* tag = ifd->GetAt(t);
        XpTiffWriteShort(file, Conv16(tag->GetTag(), order));
        // Clears the top bit of the type code, so a mark kept there in memory does not reach the
        // file.
        XpTiffWriteShort(file, Conv16(static_cast<uint16_t>(tag->GetType() & 0x7FFF), order));
        XpTiffWriteLong(file, Conv32(tag->GetCount(), order));

        if (tag->GetType() != XP_TIFF_IFD_POINTER) {
            const long long size = tag->GetByteSize64();
            const long long padded = (size + 1) & ~1ll;
            // The spare element supplies the pad byte of an odd size.
            std::vector<unsigned char> bytes(static_cast<size_t>(padded < 4 ? 4 : padded), 0);
            if (padded > 0 && tag->GetValues()) std::memcpy(bytes.data(), tag->GetValues(), static_cast<size_t>(padded));
            // Swaps the copy, so the tag in memory keeps host order and can be written again.
            XpTiffSwapUnits(bytes.data(), bytes.data() + size, tag->GetSwapUnit(), order);
            if (padded <= 4) {
                XpTiffWriteBytes(file, bytes.data(), 4);
            } else {
                XpTiffWriteLong(file, Conv32(static_cast<uint32_t>(v), order));
                area.Write(bytes.data(), padded, nullptr);
                // Advances by the padded length, just what went into area; otherwise later values
                // would be found at the wrong place.
                v += padded;
            }
            continue;
        }

        XpTiffTagDataIFD* pointer = static_cast<XpTiffTagDataIFD*>(tag);
        if (pointer->GetIFDCount() == 1) {
            // One sub-IFD: its offset is the value itself.
            XpTiffWriteLong(file, Conv32(static_cast<uint32_t>(s), order));
            XpTiffTagIFD* sub = pointer->GetIFD(0);
            sub->Sort();
            s += sub->GetWrittenSize(true);
            queue.push_back(sub);
        } else {
            XpTiffWriteLong(file, Conv32(static_cast<uint32_t>(v), order));
            // Several sub-IFDs need a table of 4-byte offsets in the value area. Each offset is
            // the previous one plus that sub-IFD's full size, nested IFDs included.
            for (unsigned k = 0; k < pointer->GetIFDCount(); ++k) {
                uint32_t offset = Conv32(static_cast<uint32_t>(s), order);
                area.Write(&offset, 4, nullptr);
                v += 4;
                XpTiffTagIFD* sub = pointer->GetIFD(k);
                sub->Sort();
                s += sub->GetWrittenSize(true);
                queue.push_back(sub);
            }
        }
    }
    XpTiffWriteLong(file, Conv32(next, order));
    if (area.GetSize() > 0) XpTiffWriteBytes(file, area.GetData(), area.GetSize());
    // The position passed on is measured from the bytes written so far, and it equals the offset
    // assigned above as long as GetWrittenSize and this method agree. Sub-IFDs are not chained,
    // hence the next offset of 0.
    for (XpTiffTagIFD* sub : queue) WriteIFD(file, sub, a + (file->Tell() - entry), 0);
    return static_cast<int>(file->Tell() - entry);
}

// ---- texts ----

XpString XpTiffTagManager::GetExposureTimeText() const {
    XpThreadScope scope;
    XpString text;
    // Uses the first Exif IFD and looks there for the exposure time; the shutter speed tag is
    // consulted only if that yields no text. An empty string means neither did.
    XpTiffTagDataBase* exif = FindTag(XP_TIFF_TAG_EXIF_IFD, true);
    if (!exif || exif->GetType() != XP_TIFF_IFD_POINTER) return text;
    XpTiffTagDataIFD* pointer = static_cast<XpTiffTagDataIFD*>(exif);
    if (pointer->GetIFDCount() == 0) return text;
    const XpTiffTagIFD* e = pointer->GetIFD(0);

    XpTiffTagDataBase* exposure = e->FindTag(XP_TIFF_TAG_EXPOSURE_TIME, false);
    if (exposure && exposure->GetType() == XP_TIFF_RATIONAL) {
        const XpTiffRational& r = static_cast<XpTiffTagDataRational*>(exposure)->GetElements()[0];
        // Absolute values of the halves as signed numbers, in 64 bits so that
        // the most negative one has an absolute value too.
        long long n = std::llabs(static_cast<long long>(static_cast<int32_t>(r.numerator)));
        long long d = std::llabs(static_cast<long long>(static_cast<int32_t>(r.denominator)));
        if (n != 0 && d != 0) {
            // From one second up the text is a decimal, so 5/2 gives "2.5". Shorter times become a
            // fraction with the quotient cut to a whole number: 10/1250 gives "1/125" and 3/10
            // gives "1/3".
            if (n >= d) {
                text.Format("%.1lf", static_cast<double>(n) / static_cast<double>(d));
            } else if (d / n > 2) {
                text.Format("1/%lld", d / n);
            } else {
                double x = static_cast<double>(d) / static_cast<double>(n);
                if (x == 2.0) {
                    text = "1/2";
                } else {
                    // Here x lies between 1 and 3 and keeps one decimal, as 10/25 gives "1/2.5".
                    // Values close to either end snap to it, so 2.95 gives "1/3.0".
                    if (x < 1.1) x = 1;
                    if (x > 2.9) x = 3;
                    text.Format("1/%.1lf", x);
                }
            }
        }
    }
    if (!text.IsEmpty()) return text;

    XpTiffTagDataBase* shutter = e->FindTag(XP_TIFF_TAG_SHUTTER_SPEED, false);
    if (shutter && shutter->GetType() == XP_TIFF_SRATIONAL) {
        const XpTiffSRational& r = static_cast<XpTiffTagDataSRational*>(shutter)->GetElements()[0];
        if (r.denominator != 0) {
            // 18 entries for the indexes 0 to 17, with a speed value of 0 at index 5. A value of
            // 7/1 becomes 7.5, is cut to 7 and picks index 12, "1/125". Beyond the range the text
            // stays empty.
            static const char* const kSpeeds[] = {"30",   "15",    "8",     "4",     "2",      "1",
                                                  "1/2",  "1/4",   "1/8",   "1/15",  "1/30",   "1/60",
                                                  "1/125", "1/250", "1/500", "1/1000", "1/2000", "1/4000"};
            double t = static_cast<double>(r.numerator) / static_cast<double>(r.denominator) + 0.5;
            // Range-checked before truncating toward zero: -5 .. 12.
            if (t > -6.0 && t < 13.0) text = kSpeeds[static_cast<int>(t) + 5];
        }
    }
    return text;
}

// Gives the 19-character Exif form for four-digit years, such as "2024:03:05 07:08:09". The casts
// make the arguments match %ld, which a variadic call does not do by itself.
XpString XpTiffTagManager::FormatExifDate(const XpDateTime& time) {
    XpString text;
    text.Format("%04ld:%02ld:%02ld %02ld:%02ld:%02ld", static_cast<long>(time.GetYear()),
                static_cast<long>(time.GetMonth()), static_cast<long>(time.GetDay()),
                static_cast<long>(time.GetHour()), static_cast<long>(time.GetMinute()),
                static_cast<long>(time.GetSecond()));
    return text;
}

XpString XpTiffTagManager::FormatExifDateNow() {
    time_t now = std::time(nullptr);
    struct tm local;
    // Fills a local struct instead of the shared one of localtime, so threads do not disturb each
    // other. If the conversion fails, a default XpDateTime is formatted.
    if (!localtime_r(&now, &local)) return FormatExifDate(XpDateTime());
    // struct tm counts years from 1900 and months from 0, hence the two corrections.
    return FormatExifDate(XpDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                     local.tm_min, local.tm_sec));
}
