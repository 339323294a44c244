// Disk cache tests. Cache files are built byte by byte by SlotBytes below,
// which knows the slot layout on its own (it does not use the cache's header
// struct), and checked by reading the raw file back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "XpDiskCache.h"
#include "XpMemoryFile.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"

namespace {

typedef std::vector<unsigned char> Bytes;

const size_t kSlot = 8192;

// Field offsets of a slot.
const size_t kPathAt = 0, kReservedAt = 512, kCtimeAt = 520, kMtimeAt = 528, kAtimeAt = 536, kLengthAt = 544,
             kTypeAt = 552, kMarkAt = 584, kCtimeNsAt = 592, kMtimeNsAt = 600, kInodeAt = 608, kPadAt = 616,
             kDataAt = 1024;
// The stamp mark, "XpStamp1" read as a little-endian number.
const int64_t kStampMark = 0x31706d6174537058LL;

struct SlotSpec {
    std::string path;
    std::string type;
    int64_t ctime = 0;
    int64_t mtime = 0;
    int64_t length = 0;
    Bytes data;
    // The stamp beyond whole seconds; none (all zero) as slots were written
    // before it was kept.
    bool stamped = false;
    int64_t ctimeNs = 0;
    int64_t mtimeNs = 0;
    int64_t inode = 0;
};

void PutI64(Bytes& b, size_t at, int64_t v) { std::memcpy(&b[at], &v, 8); }
int64_t GetI64(const Bytes& b, size_t at) {
    int64_t v;
    std::memcpy(&v, &b[at], 8);
    return v;
}

// One 8192-byte slot. Texts longer than their field are cut without a
// terminator, so the fixture can make unterminated fields.
Bytes SlotBytes(const SlotSpec& s) {
    Bytes b(kSlot, 0);
    std::memcpy(&b[kPathAt], s.path.data(), std::min<size_t>(s.path.size(), 512));
    PutI64(b, kCtimeAt, s.ctime);
    PutI64(b, kMtimeAt, s.mtime);
    PutI64(b, kLengthAt, s.length);
    std::memcpy(&b[kTypeAt], s.type.data(), std::min<size_t>(s.type.size(), 32));
    if (s.stamped) {
        PutI64(b, kMarkAt, kStampMark);
        PutI64(b, kCtimeNsAt, s.ctimeNs);
        PutI64(b, kMtimeNsAt, s.mtimeNs);
        PutI64(b, kInodeAt, s.inode);
    }
    std::memcpy(&b[kDataAt], s.data.data(), std::min<size_t>(s.data.size(), 7168));
    return b;
}

Bytes Concat(const std::vector<Bytes>& slots) {
    Bytes all;
    for (const Bytes& s : slots) all.insert(all.end(), s.begin(), s.end());
    return all;
}

Bytes Payload(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 31 + seed * 7 + 1) & 0xFF);
    return b;
}

// A source file; its stat times and inode are what a valid slot holds.
struct Source {
    std::string path;
    int64_t ctime = 0;
    int64_t mtime = 0;
    int64_t ctimeNs = 0;
    int64_t mtimeNs = 0;
    int64_t inode = 0;
};

Source StatSource(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return Source{path,
                  static_cast<int64_t>(st.st_ctim.tv_sec),
                  static_cast<int64_t>(st.st_mtim.tv_sec),
                  static_cast<int64_t>(st.st_ctim.tv_nsec),
                  static_cast<int64_t>(st.st_mtim.tv_nsec),
                  static_cast<int64_t>(st.st_ino)};
}

Source MakeSource(const std::string& path) {
    EXPECT_TRUE(xptest::WriteFile(path, Bytes{1, 2, 3}));
    return StatSource(path);
}

SlotSpec ValidSlot(const Source& src, const std::string& type, const Bytes& data) {
    SlotSpec s;
    s.path = src.path;
    s.type = type;
    s.ctime = src.ctime;
    s.mtime = src.mtime;
    s.length = static_cast<int64_t>(data.size());
    s.data = data;
    s.stamped = true;
    s.ctimeNs = src.ctimeNs;
    s.mtimeNs = src.mtimeNs;
    s.inode = src.inode;
    return s;
}

XpString X(const std::string& s) { return XpString(s.c_str()); }

bool IsEmpty(const XpSharedPtr<XpDiskCacheFile>& p) { return p.get() == nullptr; }

// Writes `data` as the whole entry through the browser's sequence.
int WriteEntry(XpDiskCache& cache, const std::string& path, const std::string& type, const Bytes& data) {
    XpSharedPtr<XpDiskCacheFile> f = cache.OpenEntry(X(path), X(type), false);
    if (IsEmpty(f)) return -1;
    int rc = f->Open(XP_FILE_WRITE);
    if (rc != 0) return rc;
    long long put = 0;
    rc = f->Write(data.data(), static_cast<long long>(data.size()), &put);
    if (rc != 0) return rc;
    if (put != static_cast<long long>(data.size())) return -2;
    return f->Close();
}

// The entry's data, or nothing (with ok false) when it cannot be read.
Bytes ReadEntry(XpDiskCache& cache, const std::string& path, const std::string& type, bool* ok) {
    *ok = false;
    XpSharedPtr<XpDiskCacheFile> f = cache.OpenEntry(X(path), X(type), true);
    if (IsEmpty(f) || f->Open(XP_FILE_READ) != 0) return Bytes();
    Bytes out(static_cast<size_t>(f->GetSize()));
    long long got = 0;
    if (!out.empty() && (f->Read(out.data(), static_cast<long long>(out.size()), &got) != 0 ||
                         got != static_cast<long long>(out.size())))
        return Bytes();
    *ok = true;
    return out;
}

long long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string SlotPath(const Bytes& file, size_t slot) {
    return std::string(reinterpret_cast<const char*>(&file[slot * kSlot]));
}

void SetMtime(const std::string& path, int64_t seconds) {
    struct timeval tv[2];
    tv[0].tv_sec = static_cast<time_t>(seconds);
    tv[0].tv_usec = 0;
    tv[1] = tv[0];
    ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

// Writes a big cache file without holding it all in memory.
void WriteManySlots(const std::string& cachePath, const Source& src, int count) {
    FILE* f = fopen(cachePath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < count; ++i) {
        Bytes s = SlotBytes(ValidSlot(src, "T" + std::to_string(i), Payload(64, static_cast<unsigned>(i))));
        ASSERT_EQ(fwrite(s.data(), 1, s.size(), f), s.size());
    }
    ASSERT_EQ(fclose(f), 0);
}

} // namespace

TEST(XpDiskCache, CacheFileNameLeavesOutEmptyPartsInThePrivateTemporaryFolder) {
    const XpString temp = XpGetSpecialFolder(kXpFolderTemporary, true);
    ASSERT_FALSE(temp.IsEmpty());
    struct Case {
        const char *a, *b, *c, *name;
    } cases[] = {
        {"Voxa", "Tervalon", "BrowserDiskCache", ".Voxa_Tervalon_BrowserDiskCache"},
        {"Voxa", "", "BrowserDiskCache", ".Voxa_BrowserDiskCache"},
        {"", "Tervalon", "", ".Tervalon"},
        {"", "", "Cache", ".Cache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(XpDiskCache::MakeCachePath(c.a, c.b, c.c).c_str()),
                  std::string(XpPathAppend(temp, c.name).c_str()));
    }

    // The constructor creates the file there, and the folder is private.
    {
        XpDiskCache cache("Voxa", "", "BrowserDiskCache");
    }
    const std::string file = std::string(XpPathAppend(temp, ".Voxa_BrowserDiskCache").c_str());
    EXPECT_EQ(FileSize(file), 0);
    struct stat st;
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 022, 0u) << "temporary folder writable by others";
}

TEST(XpDiskCache, WriteReadBackAndTheStoredSlotLayout) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    const std::string cachePath = dir.file("cache");
    const Bytes thumb = Payload(5000, 1), histo = Payload(1024, 2);
    {
        XpDiskCache cache(X(cachePath));
        EXPECT_FALSE(cache.IsValid(X(src.path), "Thumbnail"));
        EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true)));
        ASSERT_EQ(WriteEntry(cache, src.path, "Thumbnail", thumb), 0);
        ASSERT_EQ(WriteEntry(cache, src.path, "Histogram", histo), 0);
        EXPECT_TRUE(cache.IsValid(X(src.path), "Thumbnail"));
        bool ok;
        EXPECT_EQ(ReadEntry(cache, src.path, "Thumbnail", &ok), thumb);
        EXPECT_TRUE(ok);
        EXPECT_EQ(ReadEntry(cache, src.path, "Histogram", &ok), histo);
        EXPECT_TRUE(ok);
        XpSharedPtr<XpDiskCacheFile> f = cache.OpenEntry(X(src.path), "Thumbnail", true);
        ASSERT_FALSE(IsEmpty(f));
        EXPECT_EQ(std::string(f->GetName().c_str()), "Cache of " + src.path);
    }

    // The file, read independently: two slots, fields where they belong.
    const Bytes file = xptest::ReadFile(cachePath);
    ASSERT_EQ(file.size(), 2 * kSlot);
    const Bytes* datas[] = {&thumb, &histo};
    const char* types[] = {"Thumbnail", "Histogram"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(types[i]);
        const size_t at = i * kSlot;
        Bytes slot(file.begin() + at, file.begin() + at + kSlot);
        EXPECT_EQ(SlotPath(file, i), src.path);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&slot[kTypeAt])), types[i]);
        EXPECT_EQ(GetI64(slot, kReservedAt), 0);
        EXPECT_EQ(GetI64(slot, kCtimeAt), src.ctime);
        EXPECT_EQ(GetI64(slot, kMtimeAt), src.mtime);
        EXPECT_EQ(GetI64(slot, kAtimeAt), 0);
        EXPECT_EQ(GetI64(slot, kMarkAt), kStampMark);
        EXPECT_EQ(GetI64(slot, kCtimeNsAt), src.ctimeNs);
        EXPECT_EQ(GetI64(slot, kMtimeNsAt), src.mtimeNs);
        EXPECT_EQ(GetI64(slot, kInodeAt), src.inode);
        EXPECT_EQ(GetI64(slot, kLengthAt), static_cast<int64_t>(datas[i]->size()));
        EXPECT_EQ(Bytes(slot.begin() + kDataAt, slot.begin() + kDataAt + datas[i]->size()), *datas[i]);
        EXPECT_EQ(Bytes(slot.begin() + kPadAt, slot.begin() + kDataAt), Bytes(kDataAt - kPadAt, 0));
        EXPECT_EQ(Bytes(slot.begin() + kPathAt + src.path.size(), slot.begin() + kReservedAt),
                  Bytes(512 - src.path.size(), 0));
    }

    // A new cache over the same file indexes both entries.
    XpDiskCache again(X(cachePath));
    bool ok;
    EXPECT_EQ(ReadEntry(again, src.path, "Thumbnail", &ok), thumb);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadEntry(again, src.path, "Histogram", &ok), histo);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(again.IsValid(X(src.path), "Histogram"));
    EXPECT_FALSE(again.IsValid(X(src.path), "Preview"));
    EXPECT_FALSE(again.IsValid(X(src.path + "x"), "Thumbnail"));
}

// An entry whose stored times no longer match the source is found but
// refused for reading; writing reuses its slot and makes it valid again.
TEST(XpDiskCache, StaleEntryIsRefusedForReadingAndRewrittenInPlace) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    // Any part of the stamp that differs; a slot of the form written before
    // the stamp was kept (whole seconds only, no mark) is taken as stale
    // too: it cannot tell two saves within one second apart.
    struct Case {
        const char* what;
        int64_t ctimeDelta, mtimeDelta, ctimeNsDelta, mtimeNsDelta, inodeDelta;
        bool stamped;
    } cases[] = {
        {"modification time", 0, -7, 0, 0, 0, true},
        {"status-change time", -7, 0, 0, 0, 0, true},
        {"modification time's nanoseconds", 0, 0, 0, -1, 0, true},
        {"status-change time's nanoseconds", 0, 0, 1, 0, 0, true},
        {"another file", 0, 0, 0, 0, 1, true},
        {"seconds only, as written before", 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cachePath = dir.file(std::string("cache-") + c.what);
        SlotSpec s = ValidSlot(src, "Thumbnail", Payload(100, 3));
        s.ctime += c.ctimeDelta;
        s.mtime += c.mtimeDelta;
        s.ctimeNs += c.ctimeNsDelta;
        s.mtimeNs += c.mtimeNsDelta;
        s.inode += c.inodeDelta;
        s.stamped = c.stamped;
        ASSERT_TRUE(xptest::WriteFile(cachePath, SlotBytes(s)));

        XpDiskCache cache(X(cachePath));
        EXPECT_FALSE(cache.IsValid(X(src.path), "Thumbnail"));
        EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true)));
        XpSharedPtr<XpDiskCacheFile> stale = cache.OpenEntry(X(src.path), "Thumbnail", false);
        ASSERT_FALSE(IsEmpty(stale));
        EXPECT_FALSE(stale->IsValid());
        stale = XpSharedPtr<XpDiskCacheFile>();

        const Bytes fresh = Payload(200, 4);
        ASSERT_EQ(WriteEntry(cache, src.path, "Thumbnail", fresh), 0);
        EXPECT_EQ(FileSize(cachePath), static_cast<long long>(kSlot)) << "slot reused";
        EXPECT_TRUE(cache.IsValid(X(src.path), "Thumbnail"));
        bool ok;
        EXPECT_EQ(ReadEntry(cache, src.path, "Thumbnail", &ok), fresh);
        EXPECT_TRUE(ok);
    }

    // Touching the source after writing makes the entry stale, also within
    // the same second, and so does another file renamed over it.
    const std::string cachePath = dir.file("cache-touch");
    XpDiskCache cache(X(cachePath));
    ASSERT_EQ(WriteEntry(cache, src.path, "Thumbnail", Payload(10, 5)), 0);
    ASSERT_TRUE(cache.IsValid(X(src.path), "Thumbnail"));
    SetMtime(src.path, src.mtime + 3600);
    EXPECT_FALSE(cache.IsValid(X(src.path), "Thumbnail"));
    EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true)));
    ASSERT_EQ(WriteEntry(cache, src.path, "Thumbnail", Payload(10, 6)), 0);
    EXPECT_EQ(FileSize(cachePath), static_cast<long long>(kSlot));
    EXPECT_TRUE(cache.IsValid(X(src.path), "Thumbnail"));
    for (const char* change : {"same second", "renamed over"}) {
        SCOPED_TRACE(change);
        const Source before = StatSource(src.path);
        if (std::string(change) == "same second") {
            // Only the fraction of the second moves (the status-change time
            // moves with it, as it does for every save).
            struct timespec times[2] = {{0, UTIME_OMIT},
                                        {static_cast<time_t>(before.mtime), (before.mtimeNs + 1) % 1000000000}};
            ASSERT_EQ(utimensat(AT_FDCWD, src.path.c_str(), times, 0), 0);
            EXPECT_EQ(before.mtime, StatSource(src.path).mtime);
        } else {
            const std::string other = dir.file("other.jpg");
            ASSERT_TRUE(xptest::WriteFile(other, Bytes{1, 2, 3}));
            ASSERT_EQ(rename(other.c_str(), src.path.c_str()), 0);
        }
        EXPECT_FALSE(cache.IsValid(X(src.path), "Thumbnail"));
        EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true)));
        ASSERT_EQ(WriteEntry(cache, src.path, "Thumbnail", Payload(10, 7)), 0);
        EXPECT_TRUE(cache.IsValid(X(src.path), "Thumbnail"));
    }

    // A source that is gone is never valid.
    ASSERT_EQ(unlink(src.path.c_str()), 0);
    EXPECT_FALSE(cache.IsValid(X(src.path), "Thumbnail"));
    EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true)));
}

// A writer that read the source earlier records the stamp it read then: a
// source changed since (here within the same second) leaves the entry
// stale, for the slot and for the index alike. Times given in whole seconds
// cannot say as much, and leave the entry stale until a stamp is recorded.
TEST(XpDiskCache, TheStampRecordedDecidesForSlotAndIndex) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    XpFileStamp read;
    ASSERT_EQ(XpGetPathStamp(src.path.c_str(), &read), 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(src.mtime), (src.mtimeNs + 1) % 1000000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, src.path.c_str(), times, 0), 0);
    XpFileStamp now;
    ASSERT_EQ(XpGetPathStamp(src.path.c_str(), &now), 0);
    ASSERT_FALSE(read == now);

    XpDiskCache cache(X(dir.file("cache")));
    struct Step {
        const char* what;
        std::function<int(XpDiskCacheFile&)> record;
        bool valid;
    };
    const XpDateTime when(2021, 3, 4, 5, 6, 7);
    const Step steps[] = {
        {"stamp as read before the change", [&](XpDiskCacheFile& f) { return f.SetStamp(read); }, false},
        {"stamp now", [&](XpDiskCacheFile& f) { return f.SetStamp(now); }, true},
        {"access time only", [&](XpDiskCacheFile& f) { return f.SetTimes(nullptr, nullptr, &when); }, true},
        {"whole seconds", [&](XpDiskCacheFile& f) { return f.SetTimes(nullptr, &when, nullptr); }, false},
        {"no stamp", [&](XpDiskCacheFile& f) { return f.SetStamp(XpFileStamp()); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        XpSharedPtr<XpDiskCacheFile> f = cache.OpenEntry(X(src.path), "Thumbnail", false);
        ASSERT_FALSE(IsEmpty(f));
        ASSERT_EQ(f->Open(XP_FILE_WRITE), 0);
        ASSERT_EQ(f->Write("abc", 3), 0);
        ASSERT_EQ(step.record(*f), 0);
        ASSERT_EQ(f->Close(), 0);
        EXPECT_EQ(step.valid, f->IsValid());
        EXPECT_EQ(step.valid, cache.IsValid(X(src.path), "Thumbnail"));
        EXPECT_EQ(step.valid, !IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true)));
        // A cache reading the file afresh agrees.
        XpDiskCache again(X(dir.file("cache")));
        EXPECT_EQ(step.valid, again.IsValid(X(src.path), "Thumbnail"));
    }
}

TEST(XpDiskCache, SlotViewLimitsPositionsAndSizes) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    XpDiskCache cache(X(dir.file("cache")));
    XpSharedPtr<XpDiskCacheFile> f = cache.OpenEntry(X(src.path), "Thumbnail", false);
    ASSERT_FALSE(IsEmpty(f));
    ASSERT_EQ(f->Open(XP_FILE_WRITE), 0);

    // 7168 bytes fit; one more byte does not and changes nothing.
    const Bytes full = Payload(7168, 7);
    long long n = -1;
    ASSERT_EQ(f->Write(full.data(), 7168, &n), 0);
    EXPECT_EQ(n, 7168);
    EXPECT_EQ(f->Write("z", 1, &n), XP_E_FILE_NO_SPACE);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(f->Seek(0, 0), 0);
    const Bytes big = Payload(7169, 8);
    EXPECT_EQ(f->Write(big.data(), 7169, &n), XP_E_FILE_NO_SPACE);
    ASSERT_EQ(f->Seek(7000, 0), 0);
    EXPECT_EQ(f->Write(big.data(), 169, &n), XP_E_FILE_NO_SPACE);
    EXPECT_EQ(f->GetSize(), 7168);
    EXPECT_EQ(f->SetSize(7169), XP_E_FILE_NO_SPACE);
    EXPECT_EQ(f->GetSize(), 7168);

    // Reads: 100 asked with 40 left gives 40; at the end 0x8103.
    Bytes buf(200, 0xEE);
    ASSERT_EQ(f->Seek(-40, 2), 0);
    EXPECT_EQ(f->Read(buf.data(), 100, &n), 0);
    EXPECT_EQ(n, 40);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 40), Bytes(full.end() - 40, full.end()));
    EXPECT_EQ(buf[40], 0xEE);
    EXPECT_EQ(f->Tell(), 7168);
    EXPECT_EQ(f->Read(buf.data(), 1, &n), XP_E_FILE_EOF);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(f->Seek(100, 1), 0);
    EXPECT_EQ(f->Read(buf.data(), 1, &n), XP_E_FILE_EOF);

    // Null buffers, negative sizes and positions before the start.
    EXPECT_EQ(f->Read(nullptr, 1, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f->Write(nullptr, 1, &n), XP_E_FILE_INVALID_ARG);
    ASSERT_EQ(f->Seek(0, 0), 0);
    EXPECT_EQ(f->Read(buf.data(), -1, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f->Write(buf.data(), -1, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f->SetSize(-1), XP_E_FILE_INVALID_ARG);
    ASSERT_EQ(f->Seek(-8, 0), 0);
    EXPECT_EQ(f->Tell(), -8);
    EXPECT_EQ(f->Read(buf.data(), 4, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f->Write(buf.data(), 4, &n), XP_E_FILE_INVALID_ARG);
    ASSERT_EQ(f->Seek(-5000, 2), 0);
    ASSERT_EQ(f->Seek(-5000, 1), 0);
    EXPECT_EQ(f->Read(buf.data(), 4, &n), XP_E_FILE_INVALID_ARG);
    ASSERT_EQ(f->Seek(0x7FFFFFFFFFFFFFF0LL, 0), 0);
    EXPECT_EQ(f->Write(buf.data(), 100, &n), XP_E_FILE_NO_SPACE);
    EXPECT_EQ(f->Seek(100, 1), XP_E_FILE_INVALID_ARG);

    // SetSize: shrinking cuts the data, growing adds zeros and keeps the position.
    ASSERT_EQ(f->SetSize(10), 0);
    EXPECT_EQ(f->GetSize(), 10);
    ASSERT_EQ(f->Seek(3, 0), 0);
    ASSERT_EQ(f->SetSize(20), 0);
    EXPECT_EQ(f->Tell(), 3);
    ASSERT_EQ(f->Seek(0, 0), 0);
    ASSERT_EQ(f->Read(buf.data(), 100, &n), 0);
    ASSERT_EQ(n, 20);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 10), Bytes(full.begin(), full.begin() + 10));
    EXPECT_EQ(Bytes(buf.begin() + 10, buf.begin() + 20), Bytes(10, 0));

    // Writing in the middle keeps the length; Flush puts it on disk.
    ASSERT_EQ(f->Seek(2, 0), 0);
    ASSERT_EQ(f->Write("ab", 2, &n), 0);
    EXPECT_EQ(f->GetSize(), 20);
    ASSERT_EQ(f->Flush(), 0);
    const Bytes file = xptest::ReadFile(dir.file("cache"));
    ASSERT_EQ(file.size(), kSlot);
    EXPECT_EQ(GetI64(file, kLengthAt), 20);
    EXPECT_EQ(file[kDataAt + 2], 'a');

    // Times: stored, read back, and a null time is kept.
    XpDateTime when(2021, 3, 4, 5, 6, 7);
    ASSERT_EQ(f->SetTimes(&when, nullptr, &when), 0);
    XpDateTime c, m, a;
    ASSERT_EQ(f->GetTimes(&c, &m, &a), 0);
    EXPECT_EQ(c.ToTimeT(), when.ToTimeT());
    EXPECT_EQ(a.ToTimeT(), when.ToTimeT());
    EXPECT_EQ(m.ToTimeT(), static_cast<time_t>(src.mtime));
    EXPECT_FALSE(f->IsValid());
    EXPECT_EQ(f->GetTimes(nullptr, nullptr, nullptr), 0);
}

namespace {

// A memory file whose next writes can be made to fail as a full disk would.
class FlakyFile : public XpMemoryFile {
public:
    int failNext = 0;
    int Write(const void* data, long long size, long long* bytesWritten = nullptr) override {
        if (failNext > 0) {
            --failNext;
            if (bytesWritten) *bytesWritten = 0;
            return XP_E_FILE_NO_SPACE;
        }
        return XpMemoryFile::Write(data, size, bytesWritten);
    }
};

} // namespace

// A failed save leaves the slot as it was: old length, old bytes, old
// position, in memory and (once the second save succeeds) in the file.
TEST(XpDiskCache, FailedSaveRollsTheSlotBack) {
    SlotSpec s;
    s.path = "/pics/a.jpg";
    s.type = "Thumbnail";
    s.data = Payload(300, 1);
    s.length = 300;
    const Bytes original = SlotBytes(s);
    for (int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        FlakyFile file;
        ASSERT_EQ(file.Write(original.data(), static_cast<long long>(original.size())), 0);
        XpCriticalSection lock;
        XpDiskCacheFile view(XpString(), XpString(), &file, &lock, 0);
        ASSERT_EQ(view.GetResult(), 0);
        ASSERT_EQ(view.Seek(200, 0), 0);
        const Bytes fresh = Payload(500, 2);
        file.failNext = failures;
        long long n = -1;
        EXPECT_EQ(view.Write(fresh.data(), 500, &n), XP_E_FILE_NO_SPACE);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(view.Tell(), 200);
        EXPECT_EQ(view.GetSize(), 300);
        Bytes back(300);
        ASSERT_EQ(view.Seek(0, 0), 0);
        ASSERT_EQ(view.Read(back.data(), 300, &n), 0);
        EXPECT_EQ(back, s.data);
        if (failures == 1) {
            EXPECT_EQ(Bytes(file.GetData(), file.GetData() + kSlot), original);
        }

        // Other saving calls report the failure too.
        file.failNext = 1;
        EXPECT_EQ(view.SetSize(10), XP_E_FILE_NO_SPACE);
        file.failNext = 1;
        EXPECT_EQ(view.Flush(), XP_E_FILE_NO_SPACE);
        XpDateTime when(2020, 1, 2, 3, 4, 5);
        file.failNext = 1;
        EXPECT_EQ(view.SetTimes(&when, &when, &when), XP_E_FILE_NO_SPACE);
    }
}

TEST(XpDiskCache, SlotViewWithoutPathRefusesToOpen) {
    xptest::TempDir dir;
    XpFile file(X(dir.file("cache")));
    ASSERT_EQ(file.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
    XpCriticalSection lock;
    const std::string longPath(512, 'p');
    struct Case {
        std::string path, type;
    } cases[] = {{longPath, "Thumbnail"}, {"/a/b.jpg", std::string(32, 't')}};
    for (const Case& c : cases) {
        XpDiskCacheFile view(X(c.path), X(c.type), &file, &lock, 0);
        EXPECT_EQ(view.GetResult(), XP_E_FILE_WRITE);
        EXPECT_EQ(view.Open(XP_FILE_READ), XP_E_FILE_CANNOT_OPEN);
        EXPECT_EQ(view.Open(XP_FILE_WRITE), XP_E_FILE_CANNOT_OPEN);
        EXPECT_EQ(std::string(view.GetName().c_str()), "Cache of ");
    }
    // The longest path and type that fit.
    XpDiskCacheFile view(X(std::string(511, 'p')), X(std::string(31, 't')), &file, &lock, 0);
    EXPECT_EQ(view.GetResult(), 0);
    EXPECT_EQ(view.Open(XP_FILE_READ), 0);

    // Through the cache such entries are never made.
    XpDiskCache cache(X(dir.file("cache2")));
    EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(longPath), "Thumbnail", false)));
    EXPECT_TRUE(IsEmpty(cache.OpenEntry("/a/b.jpg", X(std::string(32, 't')), false)));
    EXPECT_EQ(FileSize(dir.file("cache2")), 0);
}

TEST(XpDiskCache, DuplicateKeysTheLowestSlotWins) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    const std::string cachePath = dir.file("cache");
    const Bytes first = Payload(30, 1), second = Payload(40, 2);
    ASSERT_TRUE(xptest::WriteFile(cachePath, Concat({SlotBytes(ValidSlot(src, "Thumbnail", first)),
                                                     SlotBytes(ValidSlot(src, "Thumbnail", second))})));
    XpDiskCache cache(X(cachePath));
    bool ok;
    EXPECT_EQ(ReadEntry(cache, src.path, "Thumbnail", &ok), first);
    EXPECT_TRUE(ok);
}

TEST(XpDiskCache, RemovingAnEntryMovesTheLastSlotIntoTheHole) {
    xptest::TempDir dir;
    std::vector<Source> srcs;
    std::vector<Bytes> slots;
    for (int i = 0; i < 4; ++i) {
        srcs.push_back(MakeSource(dir.file("p" + std::to_string(i) + ".jpg")));
        slots.push_back(SlotBytes(ValidSlot(srcs.back(), "Thumbnail", Payload(100 + i, static_cast<unsigned>(i)))));
    }
    // Which slot goes, and which slot's bytes end up where.
    struct Case {
        int removed;
        std::vector<int> after;
    } cases[] = {{2, {0, 1, 3}}, {0, {3, 1, 2}}, {3, {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("removing slot " + std::to_string(c.removed));
        const std::string cachePath = dir.file("cache" + std::to_string(c.removed));
        ASSERT_TRUE(xptest::WriteFile(cachePath, Concat(slots)));
        {
            XpDiskCache cache(X(cachePath));
            ASSERT_EQ(cache.RemoveEntry(X(srcs[c.removed].path), "Thumbnail"), 0);
            EXPECT_EQ(cache.RemoveEntry(X(srcs[c.removed].path), "Thumbnail"), XP_E_FILE_NOT_FOUND);
            EXPECT_FALSE(cache.IsValid(X(srcs[c.removed].path), "Thumbnail"));
            std::vector<Bytes> expect;
            for (int s : c.after) expect.push_back(slots[s]);
            EXPECT_EQ(xptest::ReadFile(cachePath), Concat(expect));
            // Every other entry, the moved one included, still reads.
            for (int i = 0; i < 4; ++i) {
                if (i == c.removed) continue;
                bool ok;
                EXPECT_EQ(ReadEntry(cache, srcs[i].path, "Thumbnail", &ok), Payload(100 + i, static_cast<unsigned>(i)))
                    << i;
                EXPECT_TRUE(ok);
            }
            // A new entry goes to the new end, after the moved slot.
            ASSERT_EQ(WriteEntry(cache, srcs[c.removed].path, "Histogram", Payload(9, 9)), 0);
            EXPECT_EQ(FileSize(cachePath), static_cast<long long>(4 * kSlot));
        }
        XpDiskCache again(X(cachePath));
        for (int i = 0; i < 4; ++i) {
            bool ok;
            (void)ReadEntry(again, srcs[i].path, "Thumbnail", &ok);
            EXPECT_EQ(ok, i != c.removed) << i;
        }
        bool ok;
        EXPECT_EQ(ReadEntry(again, srcs[c.removed].path, "Histogram", &ok), Payload(9, 9));
    }
}

// A view opened before a removal keeps reaching its own entry: removing
// another entry may move this entry's slot (or shorten the file behind it),
// and removing its own entry makes every further read or write fail with
// 0x8105 without touching the file.
TEST(XpDiskCache, ViewsFollowTheirEntryAcrossRemovals) {
    xptest::TempDir dir;
    const Source a = MakeSource(dir.file("a.jpg")), b = MakeSource(dir.file("b.jpg"));
    const Bytes dataA = Payload(300, 1), dataB = Payload(500, 2), fresh = Payload(200, 3);
    // A in slot 0, B in slot 1: removing A moves B into slot 0; removing B
    // (the last slot) only shortens the file.
    const Bytes file = Concat({SlotBytes(ValidSlot(a, "Thumbnail", dataA)), SlotBytes(ValidSlot(b, "Thumbnail", dataB))});
    enum Op { kRead, kWrite };
    const struct {
        char view, removed;
        Op op;
    } cases[] = {{'A', 'A', kRead}, {'A', 'A', kWrite}, {'A', 'B', kRead}, {'A', 'B', kWrite},
                 {'B', 'A', kRead}, {'B', 'A', kWrite}, {'B', 'B', kRead}, {'B', 'B', kWrite}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view on " << c.view << ", remove " << c.removed << ", "
                                        << (c.op == kRead ? "read" : "write"));
        const std::string cachePath = dir.file("cache" + std::to_string(n++));
        ASSERT_TRUE(xptest::WriteFile(cachePath, file));
        const Source& viewed = c.view == 'A' ? a : b;
        const Source& other = c.view == 'A' ? b : a;
        const Bytes& viewedData = c.view == 'A' ? dataA : dataB;
        const Bytes& otherData = c.view == 'A' ? dataB : dataA;
        const bool ownRemoved = c.view == c.removed;
        {
            XpDiskCache cache(X(cachePath));
            XpSharedPtr<XpDiskCacheFile> view = cache.OpenEntry(X(viewed.path), "Thumbnail", c.op == kRead);
            ASSERT_FALSE(IsEmpty(view));
            ASSERT_EQ(view->Open(c.op == kRead ? XP_FILE_READ : XP_FILE_WRITE), 0);
            ASSERT_EQ(cache.RemoveEntry(X(c.removed == 'A' ? a.path : b.path), "Thumbnail"), 0);

            Bytes got(viewedData.size() + 10);
            long long count = -1;
            if (c.op == kRead) {
                const int rc = view->Read(got.data(), static_cast<long long>(got.size()), &count);
                EXPECT_EQ(rc, ownRemoved ? XP_E_FILE_NOT_FOUND : 0);
                got.resize(static_cast<size_t>(count));
                EXPECT_EQ(got, ownRemoved ? Bytes() : viewedData);
            } else {
                const int rc = view->Write(fresh.data(), static_cast<long long>(fresh.size()), &count);
                EXPECT_EQ(rc, ownRemoved ? XP_E_FILE_NOT_FOUND : 0);
                EXPECT_EQ(count, ownRemoved ? 0 : static_cast<long long>(fresh.size()));
                EXPECT_EQ(view->Flush(), ownRemoved ? XP_E_FILE_NOT_FOUND : 0);
            }
            EXPECT_EQ(view->IsValid(), !ownRemoved);
            view = XpSharedPtr<XpDiskCacheFile>();
        }
        // One slot is left, holding the entry that was not removed, with what
        // was last written to it; the removed entry is gone for good.
        const Bytes after = xptest::ReadFile(cachePath);
        ASSERT_EQ(after.size(), kSlot);
        const Source& kept = ownRemoved ? other : viewed;
        EXPECT_EQ(SlotPath(after, 0), kept.path);
        XpDiskCache again(X(cachePath));
        bool ok;
        const Bytes expectKept = ownRemoved ? otherData : (c.op == kWrite ? fresh : viewedData);
        EXPECT_EQ(ReadEntry(again, kept.path, "Thumbnail", &ok), expectKept);
        EXPECT_TRUE(ok);
        (void)ReadEntry(again, (ownRemoved ? viewed : other).path, "Thumbnail", &ok);
        EXPECT_FALSE(ok);
    }
}

// Writers, readers and removers at work together, each on keys of its own.
// Writers add a new entry per round (at the end of the file, where a
// removal's move takes it from) and write it in two halves through one view,
// waiting between the halves until a remover has removed something.
// Removers keep adding an entry and removing the one before, so that slots
// move all the time. Every read must give the bytes last written for its key.
TEST(XpDiskCache, ConcurrentRemovalsKeepEveryKeysBytes) {
    xptest::TempDir dir;
    const std::string cachePath = dir.file("cache");
    const int kWriters = 2, kReaders = 2, kRemovers = 2, kRounds = 60;
    std::vector<Source> srcs;
    for (int t = 0; t < kWriters + kReaders + kRemovers; ++t)
        srcs.push_back(MakeSource(dir.file("p" + std::to_string(t) + ".jpg")));
    auto data = [](int t, int round) {
        return Payload(static_cast<size_t>(200 + 29 * (round % 200)), static_cast<unsigned>(t * 1000 + round));
    };
    auto type = [](int round) { return "R" + std::to_string(round); };
    const int kReaderKeys = 8;
    {
        XpDiskCache cache(X(cachePath));
        for (int r = 0; r < kReaders; ++r)
            for (int k = 0; k < kReaderKeys; ++k)
                ASSERT_EQ(WriteEntry(cache, srcs[kWriters + r].path, type(k), data(kWriters + r, k)), 0);

        std::atomic<int> failures(0), removals(0), removersDone(0), writersDone(0);
        std::vector<std::thread> threads;
        for (int w = 0; w < kWriters; ++w) {
            threads.emplace_back([&, w] {
                for (int round = 0; round < kRounds; ++round) {
                    const Bytes bytes = data(w, round);
                    const size_t half = bytes.size() / 2;
                    XpSharedPtr<XpDiskCacheFile> view = cache.OpenEntry(X(srcs[w].path), X(type(round)), false);
                    if (IsEmpty(view) || view->Open(XP_FILE_WRITE) != 0 || view->Write(bytes.data(), half) != 0) {
                        ++failures;
                        continue;
                    }
                    const int seen = removals.load();
                    while (removals.load() == seen && removersDone.load() < kRemovers) std::this_thread::yield();
                    if (view->Write(bytes.data() + half, static_cast<long long>(bytes.size() - half)) != 0) ++failures;
                    view = XpSharedPtr<XpDiskCacheFile>();
                    bool ok;
                    if (ReadEntry(cache, srcs[w].path, type(round), &ok) != bytes || !ok) ++failures;
                }
                ++writersDone;
            });
        }
        for (int r = 0; r < kReaders; ++r) {
            threads.emplace_back([&, r] {
                const int t = kWriters + r;
                for (int round = 0; writersDone.load() < kWriters && round < 100 * kRounds; ++round) {
                    bool ok;
                    if (ReadEntry(cache, srcs[t].path, type(round % kReaderKeys), &ok) != data(t, round % kReaderKeys) ||
                        !ok)
                        ++failures;
                }
            });
        }
        for (int m = 0; m < kRemovers; ++m) {
            threads.emplace_back([&, m] {
                const int t = kWriters + kReaders + m;
                for (int round = 0; writersDone.load() < kWriters && round < 100 * kRounds; ++round) {
                    if (WriteEntry(cache, srcs[t].path, type(round), data(t, round)) != 0) ++failures;
                    if (round > 0) {
                        if (cache.RemoveEntry(X(srcs[t].path), X(type(round - 1))) != 0) ++failures;
                        ++removals;
                    }
                    bool ok;
                    if (ReadEntry(cache, srcs[t].path, type(round), &ok) != data(t, round) || !ok) ++failures;
                }
                ++removersDone;
            });
        }
        for (std::thread& th : threads) th.join();
        EXPECT_EQ(failures.load(), 0);
    }
    // Every writer's and reader's entry, one entry per remover, nothing else.
    EXPECT_EQ(FileSize(cachePath),
              static_cast<long long>((kWriters * kRounds + kReaders * kReaderKeys + kRemovers) * kSlot));
    XpDiskCache again(X(cachePath));
    for (int w = 0; w < kWriters; ++w)
        for (int round = 0; round < kRounds; ++round) {
            bool ok;
            EXPECT_EQ(ReadEntry(again, srcs[w].path, type(round), &ok), data(w, round)) << w << " " << round;
        }
}

namespace {

// The index's first entry, read through the access a derived cache has.
class IndexPeek : public XpDiskCache {
public:
    explicit IndexPeek(const XpString& path) : XpDiskCache(path) {}
    std::string FirstPath() {
        XpSingleLock lock(&m_csIndex);
        return m_index.empty() ? std::string() : m_index.begin()->first.path;
    }
};

} // namespace

TEST(XpDiskCache, RemoveFolderEntriesTakesOnlyDirectChildren) {
    xptest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("f").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("f/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("fx").c_str(), 0755), 0);
    // "f/a.jpg" with the type "Histogram" is the first entry in index order.
    const std::vector<std::string> inside = {dir.file("f/a.jpg"), dir.file("f/b.jpg")};
    const std::vector<std::string> outside = {dir.file("f/sub/c.jpg"), dir.file("fx/d.jpg"), dir.file("g.jpg")};
    const std::string cachePath = dir.file("cache");
    for (const char* folder : {"f", "f/"}) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(xptest::WriteFile(cachePath, Bytes()));
        IndexPeek cache(X(cachePath));
        unsigned seed = 0;
        for (const auto* group : {&outside, &inside})
            for (const std::string& p : *group) {
                MakeSource(p);
                for (const char* type : {"Thumbnail", "Histogram"})
                    ASSERT_EQ(WriteEntry(cache, p, type, Payload(50, ++seed)), 0);
            }
        ASSERT_EQ(cache.FirstPath(), inside[0]);
        ASSERT_EQ(cache.RemoveFolderEntries(X(dir.file(folder))), 0);
        for (const char* type : {"Histogram", "Thumbnail"}) {
            for (const std::string& p : inside) EXPECT_FALSE(cache.IsValid(X(p), type)) << p << type;
            for (const std::string& p : outside) {
                bool ok;
                (void)ReadEntry(cache, p, type, &ok);
                EXPECT_TRUE(ok) << p << type;
            }
        }
        EXPECT_EQ(FileSize(cachePath), static_cast<long long>(outside.size() * 2 * kSlot));
        EXPECT_EQ(cache.RemoveFolderEntries(X(dir.file("f"))), 0);  // nothing left to do
    }
}

// A file that ends in a torn slot: the whole slots before it are indexed,
// the torn tail is cut off and new slots stay aligned.
TEST(XpDiskCache, TornLastSlotIsCutOff) {
    xptest::TempDir dir;
    const Source a = MakeSource(dir.file("a.jpg")), b = MakeSource(dir.file("b.jpg"));
    const Bytes whole =
        Concat({SlotBytes(ValidSlot(a, "Thumbnail", Payload(10, 1))), SlotBytes(ValidSlot(a, "Histogram", Payload(20, 2)))});
    const Bytes torn = SlotBytes(ValidSlot(b, "Thumbnail", Payload(30, 3)));
    for (size_t tail : {size_t(300), size_t(600), kSlot - 1}) {
        SCOPED_TRACE(tail);
        const std::string cachePath = dir.file("cache" + std::to_string(tail));
        Bytes file = whole;
        file.insert(file.end(), torn.begin(), torn.begin() + static_cast<long>(tail));
        ASSERT_TRUE(xptest::WriteFile(cachePath, file));
        XpDiskCache cache(X(cachePath));
        bool ok;
        EXPECT_EQ(ReadEntry(cache, a.path, "Thumbnail", &ok), Payload(10, 1));
        EXPECT_EQ(ReadEntry(cache, a.path, "Histogram", &ok), Payload(20, 2));
        EXPECT_FALSE(cache.IsValid(X(b.path), "Thumbnail"));
        EXPECT_EQ(FileSize(cachePath), static_cast<long long>(2 * kSlot));
        ASSERT_EQ(WriteEntry(cache, b.path, "Thumbnail", Payload(40, 4)), 0);
        EXPECT_EQ(FileSize(cachePath), static_cast<long long>(3 * kSlot));
        EXPECT_EQ(SlotPath(xptest::ReadFile(cachePath), 2), b.path);
        // Removing the first entry moves the new, whole last slot.
        ASSERT_EQ(cache.RemoveEntry(X(a.path), "Thumbnail"), 0);
        EXPECT_EQ(ReadEntry(cache, b.path, "Thumbnail", &ok), Payload(40, 4));
        EXPECT_TRUE(ok);
    }
}

// One small fixture per fault in a slot header; each must read as absent or
// empty without touching memory beyond the slot, and the entry stays writable.
TEST(XpDiskCache, CorruptSlotHeaders) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    struct Case {
        const char* bug;
        SlotSpec slot;
        bool lookupFindsIt;  // key still equal to (type, path) after loading
    };
    std::vector<Case> cases;
    {
        SlotSpec s = ValidSlot(src, "Thumbnail", Payload(100, 1));
        s.length = -1;
        cases.push_back({"negative length copied with a huge size_t", s, true});
        s.length = 100000;
        cases.push_back({"length past the slot read beyond the image", s, true});
        s.length = 7169;
        cases.push_back({"length one past the data area", s, true});
        s = ValidSlot(src, "Thumbnail", Payload(100, 1));
        s.path = src.path + std::string(512 - src.path.size(), 'z');
        cases.push_back({"unterminated path read past the field", s, false});
        s = ValidSlot(src, "Thumbnail", Payload(100, 1));
        s.type = std::string(32, 'T');
        cases.push_back({"unterminated type read past the field", s, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bug);
        const std::string cachePath = dir.file("cache");
        ASSERT_TRUE(xptest::WriteFile(cachePath, SlotBytes(c.slot)));

        // The raw view over the slot.
        {
            XpFile file(X(cachePath));
            ASSERT_EQ(file.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
            XpCriticalSection lock;
            XpDiskCacheFile view(XpString(), XpString(), &file, &lock, 0);
            EXPECT_EQ(view.GetResult(), 0);
            EXPECT_LE(view.GetName().GetLength(), 9 + 511);
            EXPECT_GE(view.GetSize(), 0);
            EXPECT_LE(view.GetSize(), 7168);
            if (c.slot.length != 100) {
                EXPECT_FALSE(view.IsValid());
                Bytes buf(16);
                ASSERT_EQ(view.Open(XP_FILE_READ), 0);
                EXPECT_EQ(view.Read(buf.data(), 16), XP_E_FILE_EOF);
            }
        }

        XpDiskCache cache(X(cachePath));
        EXPECT_FALSE(cache.IsValid(X(src.path), "Thumbnail"));
        EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true)));
        ASSERT_EQ(WriteEntry(cache, src.path, "Thumbnail", Payload(60, 2)), 0);
        EXPECT_EQ(FileSize(cachePath), static_cast<long long>((c.lookupFindsIt ? 1 : 2) * kSlot));
        bool ok;
        EXPECT_EQ(ReadEntry(cache, src.path, "Thumbnail", &ok), Payload(60, 2));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(cache.IsValid(X(src.path), "Thumbnail"));
    }
}

TEST(XpDiskCache, RandomBytesFile) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    const std::string cachePath = dir.file("cache");
    std::mt19937 rng(12345);
    Bytes junk(5 * kSlot + 1000);
    for (unsigned char& b : junk) b = static_cast<unsigned char>(rng());
    ASSERT_TRUE(xptest::WriteFile(cachePath, junk));

    XpDiskCache cache(X(cachePath));
    EXPECT_FALSE(cache.IsValid(X(src.path), "Thumbnail"));
    EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true)));
    ASSERT_EQ(WriteEntry(cache, src.path, "Thumbnail", Payload(77, 1)), 0);
    bool ok;
    EXPECT_EQ(ReadEntry(cache, src.path, "Thumbnail", &ok), Payload(77, 1));
    EXPECT_TRUE(ok);
    EXPECT_EQ(FileSize(cachePath), static_cast<long long>(6 * kSlot));
    EXPECT_EQ(cache.RemoveFolderEntries(X(dir.path())), 0);
    EXPECT_FALSE(cache.IsValid(X(src.path), "Thumbnail"));
    EXPECT_EQ(FileSize(cachePath), static_cast<long long>(5 * kSlot));

    // Each random slot seen through a view stays inside its image.
    XpFile file(X(cachePath));
    ASSERT_EQ(file.Open(XP_FILE_READ), 0);
    XpCriticalSection lock;
    for (long long slot = 0; slot < 5; ++slot) {
        XpDiskCacheFile view(XpString(), XpString(), &file, &lock, slot * static_cast<long long>(kSlot));
        EXPECT_EQ(view.GetResult(), 0);
        EXPECT_FALSE(view.IsValid());
        Bytes buf(8192);
        long long n = 0;
        (void)view.Open(XP_FILE_READ);
        int rc = view.Read(buf.data(), 8192, &n);
        EXPECT_TRUE(rc == 0 || rc == XP_E_FILE_EOF);
        EXPECT_LE(n, 7168);
    }
}

TEST(XpDiskCache, CachePathThatIsAFolder) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    XpDiskCache cache(X(dir.path()));
    EXPECT_FALSE(cache.IsValid(X(src.path), "Thumbnail"));
    EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true)));
    EXPECT_TRUE(IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", false)));
    EXPECT_EQ(cache.RemoveEntry(X(src.path), "Thumbnail"), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(cache.RemoveFolderEntries(X(dir.path())), 0);
}

// A cache file the user may not open for reading and writing: nothing is
// found, nothing is made, and the file is left as it was (not truncated or
// lengthened by path either).
TEST(XpDiskCache, CacheFileWithoutAccess) {
    xptest::TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const Source src = MakeSource(dir.file("pic.jpg"));
    const Bytes content = Concat({SlotBytes(ValidSlot(src, "Thumbnail", Payload(10, 1))), Bytes(100, 7)});
    for (mode_t mode : {mode_t(0000), mode_t(0222), mode_t(0444)}) {
        SCOPED_TRACE(mode);
        const std::string cachePath = dir.file("cache" + std::to_string(mode));
        ASSERT_TRUE(xptest::WriteFile(cachePath, content));
        ASSERT_EQ(chmod(cachePath.c_str(), mode), 0);
        const int rc = xptest::RunAsUnprivileged([&] {
            XpDiskCache cache(X(cachePath));
            if (!IsEmpty(cache.OpenEntry(X(src.path), "Thumbnail", true))) return 1;
            if (cache.IsValid(X(src.path), "Thumbnail")) return 2;
            if (!IsEmpty(cache.OpenEntry(X(src.path), "Histogram", false))) return 3;
            if (cache.RemoveEntry(X(src.path), "Thumbnail") != XP_E_FILE_NOT_FOUND) return 4;
            return 0;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(xptest::ReadFile(cachePath), content);
    }
}

// Look-ups made while the loader works through a large file wait for their
// entry and find it.
TEST(XpDiskCache, LookupsDuringLoadingWaitAndSucceed) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    const std::string cachePath = dir.file("cache");
    const int kSlots = 20000;
    WriteManySlots(cachePath, src, kSlots);

    XpDiskCache cache(X(cachePath));
    const int probes[] = {kSlots - 1, kSlots / 2, 0, kSlots - 2};
    std::vector<std::thread> threads;
    std::atomic<int> failures(0);
    for (int probe : probes) {
        threads.emplace_back([&, probe] {
            bool ok;
            Bytes data = ReadEntry(cache, src.path, "T" + std::to_string(probe), &ok);
            if (!ok || data != Payload(64, static_cast<unsigned>(probe))) ++failures;
        });
    }
    // One look-up of a missing entry waits for the whole file, then answers no.
    EXPECT_FALSE(cache.IsValid(X(src.path), X("T" + std::to_string(kSlots))));
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(cache.IsValid(X(src.path), "T12345"));
}

TEST(XpDiskCache, ThreadsWritingAndReadingDifferentEntries) {
    xptest::TempDir dir;
    const std::string cachePath = dir.file("cache");
    const int kThreads = 6, kEntries = 40;
    std::vector<Source> srcs;
    for (int t = 0; t < kThreads; ++t) srcs.push_back(MakeSource(dir.file("p" + std::to_string(t) + ".jpg")));
    auto data = [](int t, int e) { return Payload(static_cast<size_t>(100 + 37 * e), static_cast<unsigned>(t * 1000 + e)); };
    auto type = [](int e) { return "E" + std::to_string(e); };
    {
        XpDiskCache cache(X(cachePath));
        std::atomic<int> failures(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int e = 0; e < kEntries; ++e) {
                    if (WriteEntry(cache, srcs[t].path, type(e), data(t, e)) != 0) ++failures;
                    bool ok;
                    if (ReadEntry(cache, srcs[t].path, type(e / 2), &ok) != data(t, e / 2) || !ok) ++failures;
                }
            });
        }
        for (std::thread& th : threads) th.join();
        EXPECT_EQ(failures.load(), 0);
    }
    EXPECT_EQ(FileSize(cachePath), static_cast<long long>(kThreads * kEntries * kSlot));
    XpDiskCache again(X(cachePath));
    for (int t = 0; t < kThreads; ++t)
        for (int e = 0; e < kEntries; ++e) {
            bool ok;
            EXPECT_EQ(ReadEntry(again, srcs[t].path, type(e), &ok), data(t, e)) << t << " " << e;
        }
}

TEST(XpDiskCache, DestroyingTheCacheWhileTheLoaderRuns) {
    xptest::TempDir dir;
    const Source src = MakeSource(dir.file("pic.jpg"));
    const std::string cachePath = dir.file("cache");
    WriteManySlots(cachePath, src, 20000);
    for (int i = 0; i < 5; ++i) {
        XpDiskCache* cache = new XpDiskCache(X(cachePath));
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        delete cache;  // must return, and leave the file whole
    }
    EXPECT_EQ(FileSize(cachePath), static_cast<long long>(20000 * kSlot));
    XpDiskCache cache(X(cachePath));
    bool ok;
    EXPECT_EQ(ReadEntry(cache, src.path, "T19999", &ok), Payload(64, 19999));
    EXPECT_TRUE(ok);
}
