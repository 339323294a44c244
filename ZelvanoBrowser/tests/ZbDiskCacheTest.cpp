// Thumbnail and histogram entries of the browser's disk cache: round trips,
// validity against the source file's times, the stored histogram form, and
// what a failed write leaves behind. Every test process has a private
// temporary folder, so each cache file belongs to one test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "XpFile.h"
#include "XpImageIoJpeg.h"
#include "XpMemoryFile.h"
#include "XpPixmapResample.h"
#include "WriterFixtures.h"
#include "XpTestSupport.h"
#include "ZbDiskCache.h"

namespace {

const XpSize kBox(160, 120);

// A smooth picture of gradients and a soft disc.
XpSharedPtr<XpPixmapBase> Gradient(int width, int height) {
    XpPixmapRGBA8* pixmap = new XpPixmapRGBA8;
    XpSharedPtr<XpPixmapBase> result(pixmap);
    if (pixmap->Create(width, height) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    writefix::FillSmoothRgbx(pixmap);
    return result;
}

// Pixels that no JPEG can squeeze: each sample drawn from a fixed sequence.
XpSharedPtr<XpPixmapBase> Noise(int width, int height) {
    XpPixmapRGBA8* pixmap = new XpPixmapRGBA8;
    XpSharedPtr<XpPixmapBase> result(pixmap);
    if (pixmap->Create(width, height) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    uint32_t seed = 12345;
    unsigned char* p = pixmap->GetBuffer();
    for (int i = 0; i < pixmap->GetBufferSize(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        p[i] = static_cast<unsigned char>(seed >> 24);
    }
    return result;
}

// Mean absolute difference of the R, G and B samples of two pixmaps of one
// size.
double MeanAbsoluteError(const XpPixmapBase& a, const XpPixmapBase& b) {
    const unsigned char* pa = a.GetBuffer();
    const unsigned char* pb = b.GetBuffer();
    double sum = 0;
    long count = 0;
    for (int i = 0; i < a.GetBufferSize(); i += 4)
        for (int s = 0; s < 3; ++s, ++count) sum += std::abs(int(pa[i + s]) - int(pb[i + s]));
    return count ? sum / double(count) : 0.0;
}

// The entry's data as the cache stores it; empty when there is no valid entry.
std::vector<unsigned char> EntryBytes(XpDiskCache& cache, const XpString& path, const char* type) {
    std::vector<unsigned char> bytes;
    XpSharedPtr<XpDiskCacheFile> entry = cache.OpenEntry(path, XpString(type), true);
    if (entry.get() == nullptr || entry->Open(XP_FILE_READ) != XP_OK)
        return bytes;
    bytes.resize(static_cast<size_t>(entry->GetSize()));
    long long got = 0;
    if (!bytes.empty() && entry->Read(bytes.data(), static_cast<long long>(bytes.size()), &got) != XP_OK)
        got = 0;
    bytes.resize(static_cast<size_t>(got));
    (void)entry->Close();
    return bytes;
}

class ZbDiskCacheTest : public ::testing::Test {
protected:
    ZbDiskCacheTest()
        : m_cache(XpString("ZbTest"), XpString(::testing::UnitTest::GetInstance()->current_test_info()->name()),
                  XpString("DiskCache"), kBox) {}

    // A source file in the test's folder; its times are what entries record.
    XpString Source(const std::string& name) {
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(xptest::WriteFile(path, std::vector<unsigned char>(100, 7)));
        return XpString(path.c_str());
    }

    static XpFileStamp StampOf(const XpString& path) {
        XpFileStamp stamp;
        EXPECT_EQ(XpGetPathStamp(path.c_str(), &stamp), XP_OK);
        return stamp;
    }

    // Moves the source's modification time by `seconds` and `nanoseconds`
    // (the sum stays within the second when `seconds` is 0).
    static void ShiftModificationTime(const XpString& path, int seconds, long nanoseconds = 0) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec += seconds;
        times[1].tv_nsec = (times[1].tv_nsec + nanoseconds) % 1000000000;
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    xptest::TempDir m_dir;
    ZbDiskCache m_cache;
};

TEST_F(ZbDiskCacheTest, ThumbnailRoundTripFitsTheBoxAndKeepsThePicture) {
    struct Case {
        int width, height;
        int fittedWidth, fittedHeight;
    };
    const Case cases[] = {
        {3000, 2000, 160, 106},  // landscape 3:2
        {2000, 3000, 80, 120},   // portrait
        {40, 30, 160, 120},      // small images are enlarged to the box
        {160, 120, 160, 120},    // the box itself: copied
        {2, 1000, 1, 120},       // too narrow for a column of its own: one is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const XpString path = Source("pic" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg");
        const XpFileStamp stamp = StampOf(path);
        XpSharedPtr<XpPixmapBase> image = Gradient(c.width, c.height);
        ASSERT_NE(image.get(), nullptr);

        ASSERT_EQ(m_cache.WriteThumbnail(path, image, &stamp), XP_OK);
        EXPECT_TRUE(m_cache.IsThumbnailValid(path));
        XpSharedPtr<XpPixmapBase> thumbnail = m_cache.ReadThumbnail(path);
        ASSERT_NE(thumbnail.get(), nullptr);
        EXPECT_EQ(thumbnail->GetWidth(), c.fittedWidth);
        EXPECT_EQ(thumbnail->GetHeight(), c.fittedHeight);
        EXPECT_LE(thumbnail->GetWidth(), kBox.w);
        EXPECT_LE(thumbnail->GetHeight(), kBox.h);
        // Aspect ratio kept: the sides differ from the exact ratio by less
        // than one pixel.
        EXPECT_LE(std::abs(thumbnail->GetWidth() * c.height - thumbnail->GetHeight() * c.width),
                  std::max(c.width, c.height));

        // Against the source resampled to the same size by the same resampler.
        XpPixmapRGBA8 expected;
        ASSERT_EQ(expected.Create(c.fittedWidth, c.fittedHeight), XP_OK);
        ASSERT_EQ(XpStretchPixmapRGBA8(&expected, static_cast<XpPixmapRGBA8*>(image.get())), XP_OK);
        EXPECT_LE(MeanAbsoluteError(*thumbnail, expected), 6.0);
    }
}

TEST_F(ZbDiskCacheTest, ThumbnailValidOnlyWhileTheSourceKeepsItsTimes) {
    // Written without a stamp: the entry takes the source's of the moment.
    // A change moves it on, by seconds or within the second.
    for (int seconds : {2, 0}) {
        SCOPED_TRACE(seconds);
        const XpString untouched = Source("untouched" + std::to_string(seconds) + ".jpg");
        ASSERT_EQ(m_cache.WriteThumbnail(untouched, Gradient(300, 200), nullptr), XP_OK);
        EXPECT_TRUE(m_cache.IsThumbnailValid(untouched));
        EXPECT_NE(m_cache.ReadThumbnail(untouched).get(), nullptr);

        ShiftModificationTime(untouched, seconds, 1000);
        EXPECT_FALSE(m_cache.IsThumbnailValid(untouched));
        EXPECT_EQ(m_cache.ReadThumbnail(untouched).get(), nullptr);
    }

    // The stamp read before the source changed, within the same second: the
    // entry reads as stale.
    const XpString changed = Source("changed.jpg");
    const XpFileStamp before = StampOf(changed);
    ShiftModificationTime(changed, 0, 1000);
    ASSERT_EQ(m_cache.WriteThumbnail(changed, Gradient(300, 200), &before), XP_OK);
    EXPECT_FALSE(m_cache.IsThumbnailValid(changed));
    EXPECT_EQ(m_cache.ReadThumbnail(changed).get(), nullptr);
    // The stamp of the source as it is: valid.
    const XpFileStamp now = StampOf(changed);
    ASSERT_EQ(m_cache.WriteThumbnail(changed, Gradient(300, 200), &now), XP_OK);
    EXPECT_TRUE(m_cache.IsThumbnailValid(changed));
    EXPECT_NE(m_cache.ReadThumbnail(changed).get(), nullptr);

    // A source never written has nothing.
    const XpString never = Source("never.jpg");
    EXPECT_FALSE(m_cache.IsThumbnailValid(never));
    EXPECT_EQ(m_cache.ReadThumbnail(never).get(), nullptr);
}

TEST_F(ZbDiskCacheTest, ThumbnailOfAnUnusableImageLeavesTheCacheAlone) {
    const XpString path = Source("kept.jpg");
    ASSERT_EQ(m_cache.WriteThumbnail(path, Gradient(300, 200), nullptr), XP_OK);

    XpSharedPtr<XpPixmapBase> ycbcr(new XpPixmapYCbCr8);
    ASSERT_EQ(ycbcr->Create(30, 20), XP_OK);
    const XpSharedPtr<XpPixmapBase> unusable[] = {
        XpSharedPtr<XpPixmapBase>(),                    // no image
        XpSharedPtr<XpPixmapBase>(new XpPixmapRGBA8),  // no pixels
        ycbcr,                                          // not RGBA
    };
    for (const XpSharedPtr<XpPixmapBase>& image : unusable)
        EXPECT_EQ(m_cache.WriteThumbnail(path, image, nullptr), XP_E_GENERIC);
    XpSharedPtr<XpPixmapBase> thumbnail = m_cache.ReadThumbnail(path);
    ASSERT_NE(thumbnail.get(), nullptr);
    EXPECT_EQ(thumbnail->GetWidth(), 160);
}

TEST_F(ZbDiskCacheTest, HistogramRoundTripAndStoredForm) {
    const XpString path = Source("histo.jpg");
    XpHistogram written;
    for (unsigned i = 0; i < XpHistogram::kBinCount; ++i) written.m_bins[i] = 0x01000000u * (i & 3) + i * 977u + 1;
    ASSERT_EQ(m_cache.WriteHistogram(path, &written), XP_OK);

    XpHistogram read;
    ASSERT_EQ(m_cache.ReadHistogram(path, &read), XP_OK);
    EXPECT_EQ(std::memcmp(read.m_bins, written.m_bins, sizeof written.m_bins), 0);

    // Three records of zeros, then the bins in host byte order.
    std::vector<unsigned char> bytes = EntryBytes(m_cache, path, ZbDiskCache::kHistogramType);
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 3072), std::vector<unsigned char>(3072, 0));
    EXPECT_EQ(std::memcmp(bytes.data() + 3072, written.m_bins, 1024), 0);

    // Writing again replaces the entry.
    XpHistogram second;
    second.m_bins[200] = 42;
    ASSERT_EQ(m_cache.WriteHistogram(path, &second), XP_OK);
    ASSERT_EQ(m_cache.ReadHistogram(path, &read), XP_OK);
    EXPECT_EQ(read.m_bins[200], 42u);
    EXPECT_EQ(read.GetSum(0, 256), 42u);
}

TEST_F(ZbDiskCacheTest, HistogramFailuresLeaveTheCallersBinsAlone) {
    XpHistogram mine;
    for (unsigned i = 0; i < XpHistogram::kBinCount; ++i) mine.m_bins[i] = 1000 + i;
    const XpHistogram before = mine;

    // Never written.
    const XpString never = Source("never.jpg");
    EXPECT_EQ(m_cache.ReadHistogram(never, &mine), XP_E_FILE_NOT_FOUND);

    // Cut short: the entry ends inside record 2, or inside record 4.
    const struct {
        const char* name;
        long long length;
    } truncated[] = {{"short2.jpg", 1500}, {"short4.jpg", 3072 + 1000}};
    for (const auto& t : truncated) {
        SCOPED_TRACE(t.name);
        const XpString path = Source(t.name);
        XpSharedPtr<XpDiskCacheFile> entry = m_cache.OpenEntry(path, XpString(ZbDiskCache::kHistogramType), false);
        ASSERT_NE(entry.get(), nullptr);
        ASSERT_EQ(entry->Open(XP_FILE_WRITE), XP_OK);
        std::vector<unsigned char> data(static_cast<size_t>(t.length), 0x5A);
        ASSERT_EQ(entry->Write(data.data(), t.length), XP_OK);
        ASSERT_EQ(entry->Close(), XP_OK);
        entry = XpSharedPtr<XpDiskCacheFile>();
        EXPECT_EQ(m_cache.ReadHistogram(path, &mine), XP_E_FILE_EOF);
    }

    // Stale: the source changed after the entry was written.
    const XpString stale = Source("stale.jpg");
    ASSERT_EQ(m_cache.WriteHistogram(stale, &before), XP_OK);
    ShiftModificationTime(stale, 2);
    EXPECT_EQ(m_cache.ReadHistogram(stale, &mine), XP_E_FILE_NOT_FOUND);

    EXPECT_EQ(std::memcmp(mine.m_bins, before.m_bins, sizeof mine.m_bins), 0);
    EXPECT_EQ(m_cache.ReadHistogram(never, nullptr), XP_E_NULL_ARGUMENT);
    EXPECT_EQ(m_cache.WriteHistogram(never, nullptr), XP_E_NULL_ARGUMENT);
    EXPECT_EQ(m_cache.ReadHistogram(never, &mine), XP_E_FILE_NOT_FOUND);
}

TEST_F(ZbDiskCacheTest, OversizedThumbnailLeavesNoEntryAndSparesTheOthers) {
    // The fixture must really be too large for a slot at the stored quality.
    XpSharedPtr<XpPixmapBase> noise = Noise(160, 120);
    ASSERT_NE(noise.get(), nullptr);
    {
        XpMemoryFile encoded;
        XpImageIoJpeg jpeg;
        ASSERT_EQ(jpeg.WritePixmap(static_cast<XpPixmapRGBA8*>(noise.get()), &encoded, ZbDiskCache::kThumbnailQuality),
                  XP_OK);
        ASSERT_GT(encoded.GetSize(), XP_DISKCACHE_DATA_SIZE);
    }

    // The failing entry is not the last slot, so its removal moves another
    // entry into its place.
    const XpString big = Source("big.jpg");
    const XpString other = Source("other.jpg");
    ASSERT_EQ(m_cache.WriteThumbnail(big, Gradient(300, 200), nullptr), XP_OK);
    ASSERT_EQ(m_cache.WriteThumbnail(other, Gradient(200, 300), nullptr), XP_OK);
    XpHistogram histogram;
    histogram.m_bins[7] = 77;
    ASSERT_EQ(m_cache.WriteHistogram(other, &histogram), XP_OK);  // the last slot
    const std::vector<unsigned char> otherThumbnail = EntryBytes(m_cache, other, ZbDiskCache::kThumbnailType);
    ASSERT_FALSE(otherThumbnail.empty());
    // A reader of the last slot holds its view across the removal.
    XpSharedPtr<XpDiskCacheFile> held = m_cache.OpenEntry(other, XpString(ZbDiskCache::kHistogramType), true);
    ASSERT_NE(held.get(), nullptr);

    EXPECT_EQ(m_cache.WriteThumbnail(big, noise, nullptr), XP_E_FILE_NO_SPACE);
    EXPECT_FALSE(m_cache.IsThumbnailValid(big));
    EXPECT_EQ(m_cache.ReadThumbnail(big).get(), nullptr);

    // The other entries are whole, and the held view follows its slot.
    EXPECT_EQ(EntryBytes(m_cache, other, ZbDiskCache::kThumbnailType), otherThumbnail);
    XpHistogram read;
    ASSERT_EQ(m_cache.ReadHistogram(other, &read), XP_OK);
    EXPECT_EQ(read.m_bins[7], 77u);
    ASSERT_EQ(held->Open(XP_FILE_READ), XP_OK);
    ASSERT_EQ(held->Seek(3072 + 7 * 4, 0), XP_OK);
    uint32_t bin = 0;
    ASSERT_EQ(held->Read(&bin, 4), XP_OK);
    EXPECT_EQ(bin, 77u);
    (void)held->Close();

    // The next visit saves again.
    ASSERT_EQ(m_cache.WriteThumbnail(big, Gradient(300, 200), nullptr), XP_OK);
    EXPECT_TRUE(m_cache.IsThumbnailValid(big));
    XpSharedPtr<XpPixmapBase> thumbnail = m_cache.ReadThumbnail(big);
    ASSERT_NE(thumbnail.get(), nullptr);
    EXPECT_EQ(thumbnail->GetWidth(), 160);
    EXPECT_EQ(thumbnail->GetHeight(), 106);
}

}  // namespace
