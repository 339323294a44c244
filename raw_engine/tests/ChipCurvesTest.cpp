// The chip stages' curve tables against the shared lookups they stand for:
// every value of the table's range, on curves of every shape a register
// image can hold (the reference models of the tests build the same tables,
// so only this compares them with the lookups themselves).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AdjusterCurves.h"
#include "AsicReg.h"
#include "ChipCurves.h"

using namespace voxa_tavik;

TEST(ChipCurves, Curve97TableIsTheLookupForEveryValue) {
    struct Shape {
        std::string what;
        std::vector<uint16_t> block;
    };
    std::vector<Shape> shapes;
    auto add = [&shapes](const std::string& what, uint16_t (*point)(int)) {
        std::vector<uint16_t> block(kCurveBlockSize);
        for (int k = 0; k < kCurveBlockSize; ++k) block[k] = point(k);
        shapes.push_back({what, block});
    };
    add("rising", [](int k) { return uint16_t(40 * k); });
    add("falling (negative differences)", [](int k) { return uint16_t(4000 - 41 * k); });
    add("past 4095 (clipped)", [](int k) { return uint16_t(k < 90 ? 50 * k : 65535); });
    add("full-range zigzag", [](int k) { return uint16_t(k % 2 ? 65535 : 0); });
    add("flat", [](int) { return uint16_t(1234); });
    add("pseudo-random", [](int k) { return uint16_t((uint32_t(k) * 2654435761u) >> 16); });
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        Curve97Table table;
        table.Load(shape.block.data());
        int mismatches = 0;
        for (int32_t v = 0; v < 4096; ++v) {
            const int32_t expected = LookupCurve97(shape.block.data(), v);
            if (table.Table()[v] != expected && mismatches++ < 5)
                ADD_FAILURE() << "table entry " << v << ": " << table.Table()[v] << ", lookup " << expected;
            if (table(v) != expected && mismatches++ < 5) ADD_FAILURE() << "value " << v;
            if (table(-v) != LookupCurve97(shape.block.data(), -v) && mismatches++ < 5)
                ADD_FAILURE() << "value " << -v;
        }
        for (int32_t v : {4096, 4097, 6000, 1 << 20, INT32_MAX, INT32_MIN, -4096, -70000})
            EXPECT_EQ(table(v), LookupCurve97(shape.block.data(), v)) << v;
        EXPECT_EQ(mismatches, 0);
    }
}
