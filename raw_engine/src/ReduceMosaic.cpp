// Mosaic reduction. Source positions are resolved once per output column
// and per output row into tables (mirroring and the colour-phase step
// included), so the inner loop is a plain weighted sum over table entries.
#include "ReduceMosaic.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace voxa_tavik {

namespace {

// Source index of tap `j` of output position `o`, or -1 when it lies
// outside the source after mirroring.
int64_t Tap(int64_t o, int64_t j, int64_t factor, int64_t offset, int64_t size, bool mirror) {
    int64_t start = factor * o;
    if (factor % 2 == 0 && o % 2 != 0) start += 1;
    int64_t p = start + 2 * j - offset;
    if (mirror) {
        if (p < 4) p = 8 - p;
        else if (p > size - 5) p = 2 * size - 10 - p;
    }
    return p < 0 || p >= size ? -1 : p;
}

inline uint32_t LoadBE(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

} // namespace

void ReduceMosaicRows(int factor, const int* kernel, const uint8_t* source, uint8_t* destination, int width,
                      int height, int xOffset, int yOffset, int margin, int mirror, int first, int end) {
    if (!source || !destination || factor < 1 || width < 0 || height < 0 || margin < 0) return;
    const int64_t f = factor;
    const int64_t outW = 2 * ((width / 2) / factor);
    const int64_t outH = 2 * ((height / 2) / factor);
    const int64_t fullW = outW + 2 * int64_t(margin);
    const int64_t fullH = outH + 2 * int64_t(margin);
    const int64_t top = first < 0 ? 0 : first;
    const int64_t bottom = end > fullH ? fullH : end;
    if (top >= bottom) return;
    std::memset(destination + top * fullW * 2, 0, static_cast<size_t>(fullW * (bottom - top) * 2));

    int64_t divisor = f * f;
    if (kernel) {
        divisor = 0;
        for (int64_t i = 0; i < f * f; ++i) divisor += kernel[i];
    }
    if (divisor == 0) return;

    // Byte offset of each column tap inside a row (-1: outside), and the
    // start of each row tap's source row (null: outside), for the rows of
    // the range.
    std::vector<int64_t> cols(static_cast<size_t>(fullW * f));
    for (int64_t x = 0; x < fullW; ++x)
        for (int64_t j = 0; j < f; ++j) {
            int64_t p = Tap(x - margin, j, f, xOffset, width, mirror != 0);
            cols[size_t(x * f + j)] = p < 0 ? -1 : 2 * p;
        }
    std::vector<const uint8_t*> rows(static_cast<size_t>((bottom - top) * f));
    for (int64_t y = top; y < bottom; ++y)
        for (int64_t k = 0; k < f; ++k) {
            int64_t p = Tap(y - margin, k, f, yOffset, height, mirror != 0);
            rows[size_t((y - top) * f + k)] = p < 0 ? nullptr : source + p * int64_t(width) * 2;
        }

    std::vector<int64_t> sums(static_cast<size_t>(fullW));
    for (int64_t y = top; y < bottom; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int64_t k = 0; k < f; ++k) {
            const uint8_t* row = rows[size_t((y - top) * f + k)];
            if (!row) continue;
            const int64_t* col = cols.data();
            if (kernel) {
                const int* w = kernel + k * f;
                for (int64_t x = 0; x < fullW; ++x, col += f) {
                    int64_t s = 0;
                    for (int64_t j = 0; j < f; ++j)
                        if (col[j] >= 0) s += int64_t(LoadBE(row + col[j])) * w[j];
                    sums[size_t(x)] += s;
                }
            } else {
                for (int64_t x = 0; x < fullW; ++x, col += f) {
                    int64_t s = 0;
                    for (int64_t j = 0; j < f; ++j)
                        if (col[j] >= 0) s += LoadBE(row + col[j]);
                    sums[size_t(x)] += s;
                }
            }
        }
        uint8_t* out = destination + y * fullW * 2;
        for (int64_t x = 0; x < fullW; ++x) {
            int64_t v = sums[size_t(x)] / divisor;
            out[2 * x] = static_cast<uint8_t>(v >> 8);
            out[2 * x + 1] = static_cast<uint8_t>(v);
        }
    }
}

void ReduceMosaic(int factor, const int* kernel, const uint8_t* source, uint8_t* destination, int width,
                  int height, int xOffset, int yOffset, int margin, int mirror) {
    ReduceMosaicRows(factor, kernel, source, destination, width, height, xOffset, yOffset, margin, mirror, 0,
                     ReducedMosaicRows(factor, height, margin));
}

int ReducedMosaicRows(int factor, int height, int margin) {
    if (factor < 1 || height < 0 || margin < 0) return 0;
    const int64_t rows = 2 * int64_t((height / 2) / factor) + 2 * int64_t(margin);
    return rows > INT32_MAX ? 0 : int(rows);
}

} // namespace voxa_tavik
