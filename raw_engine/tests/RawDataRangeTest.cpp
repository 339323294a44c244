// Ranged reads of the raw data through the facade: ranges that cover the
// mosaic, read in any order, leave the bytes of one whole read in both
// formats (the sensor format's keystream carried across ranges, a trailing
// partial word included); ranges outside the limits are refused before any
// read, and file errors leave the reader as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "WJX.h"
#include "WJX1.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "XpTestSupport.h"

using namespace voxa_tavik;

namespace {

constexpr size_t kAlign = WJX::kRawDataRangeAlignment;

// A file of the format with a mosaic of the size; its path. `shortBy`
// bytes are cut off a ".wj2" file's end.
std::string WriteRaw(const xptest::TempDir& dir, bool wj2, int width, int height, int shortBy = 0) {
    const std::string path = dir.file(wj2 ? "f.wj2" : "f.wjx");
    if (wj2) {
        rawtest::Wj2Plan plan;
        plan.width = width;
        plan.height = height;
        plan.mosaicShortBy = static_cast<uint32_t>(shortBy);
        EXPECT_TRUE(rawtest::SaveWj2(plan, path));
    } else {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = 7;
        plan.width = width;
        plan.height = height;
        EXPECT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
    }
    return path;
}

} // namespace

TEST(RawDataRange, RangesGiveTheBytesOfTheWholeRead) {
    // 1023 x 7 samples: 14,322 bytes, 14 keystream runs and a half word.
    for (bool wj2 : {false, true}) {
        SCOPED_TRACE(wj2 ? "wj2" : "wjx");
        xptest::TempDir dir;
        WJX raw;
        ASSERT_EQ(raw.Open(WriteRaw(dir, wj2, 1023, 7).c_str()), kRawOk);
        const size_t size = static_cast<size_t>(raw.GetRawDataSize());
        ASSERT_EQ(size, 14322u);
        std::vector<uint8_t> whole(size);
        ASSERT_EQ(raw.ReadRawData(whole.data()), kRawOk);

        for (size_t step : {kAlign, 3 * kAlign, 8 * kAlign, 14 * kAlign, 15 * kAlign}) {
            SCOPED_TRACE(step);
            std::vector<uint8_t> ranged(size, 0xA5);
            // Last range first: no range depends on one read before it.
            const size_t count = (size + step - 1) / step;
            for (size_t i = count; i-- > 0;) {
                int error = -1;
                ASSERT_EQ(raw.ReadRawDataRange(ranged.data(), i * step, std::min(size, (i + 1) * step), &error),
                          kRawOk);
                EXPECT_EQ(-1, error) << "untouched on success";
            }
            EXPECT_EQ(whole, ranged);
        }
    }
}

TEST(RawDataRange, RangesOutsideTheLimitsAreRefusedWithoutARead) {
    xptest::TempDir dir;
    const std::string path = WriteRaw(dir, false, 64, 48);
    WJX raw;
    ASSERT_EQ(raw.Open(path.c_str()), kRawOk);
    const size_t size = static_cast<size_t>(raw.GetRawDataSize());
    ASSERT_EQ(size, 6144u);

    struct Case {
        size_t begin, end;
        int status;
    } const cases[] = {
        {1, kAlign, kRawInvalid},              // not on a run
        {kAlign / 2, kAlign, kRawInvalid},     // not on a run
        {kAlign, kAlign, kRawInvalid},         // empty
        {2 * kAlign, kAlign, kRawInvalid},     // reversed
        {0, size + 1, kRawInvalid},            // past the mosaic
        {size, size + kAlign, kRawInvalid},    // wholly past it
        {5 * kAlign, size, kRawOk},            // the last run: the limits hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end);
        std::vector<uint8_t> buffer(size + kAlign, 0xA5);
        EXPECT_EQ(c.status, raw.ReadRawDataRange(buffer.data(), c.begin, c.end, nullptr));
        if (c.status != kRawOk) {
            EXPECT_EQ(std::vector<uint8_t>(size + kAlign, 0xA5), buffer);
        }
    }
    uint8_t one[kAlign];
    EXPECT_EQ(kRawNotOffered, raw.ReadRawDataRange(nullptr, 0, kAlign, nullptr));
    EXPECT_EQ(kRawNotOffered, WJX().ReadRawDataRange(one, 0, kAlign, nullptr)) << "no reader";
    EXPECT_EQ(kRawInvalid, WJX1().ReadRawDataRange(one, 0, kAlign, nullptr)) << "not opened";

    // The file gone: errno to the caller, the reader's own last error kept.
    const std::string moved = dir.file("moved");
    ASSERT_EQ(0, std::rename(path.c_str(), moved.c_str()));
    int error = 0;
    EXPECT_EQ(kRawFileError, raw.ReadRawDataRange(one, 0, kAlign, &error));
    EXPECT_EQ(ENOENT, error);
    EXPECT_EQ(0, raw.GetLastError());
}

TEST(RawDataRange, AShortMosaicFailsOnlyTheRangesItCuts) {
    // A ".wj2" file names where its mosaic starts, so one that ends early
    // opens (the size check is the imaging library's); a ".wjx" file's
    // mosaic always ends the file.
    xptest::TempDir dir;
    WJX raw;
    ASSERT_EQ(raw.Open(WriteRaw(dir, true, 64, 48, 100).c_str()), kRawOk);
    const size_t size = static_cast<size_t>(raw.GetRawDataSize());
    std::vector<uint8_t> buffer(size);
    EXPECT_EQ(kRawOk, raw.ReadRawDataRange(buffer.data(), 0, size - kAlign, nullptr));
    EXPECT_EQ(kRawFileError, raw.ReadRawDataRange(buffer.data(), size - kAlign, size, nullptr));
    EXPECT_EQ(kRawFileError, raw.ReadRawData(buffer.data())) << "as the whole read";
}
