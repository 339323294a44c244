// Resampling of pixmaps: box reductions, separable width and height passes
// (copy, halving, area average, replication, cubic enlargement), crop and
// paste. Passes work on plain sample buffers whose rows are width x N samples
// with no padding, the layout of plane 0.
#include "XpPixmapResample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// An image as a run of samples: h rows of w pixels of N samples.
template <class T>
struct Samples {
    T* p;
    int w;
    int h;
};

template <class T>
struct SampleMax;
template <>
struct SampleMax<unsigned char> {
    static const int value = 255;
};
template <>
struct SampleMax<unsigned short> {
    static const int value = 65535;
};

// Working arrays, left uninitialised; sizes are checked in 64 bits. Null
// for a size out of range or when memory runs out.
template <class T>
std::unique_ptr<T[]> NewArray(int64_t count) {
    if (count <= 0 || uint64_t(count) > SIZE_MAX / sizeof(T)) return nullptr;
    try {
        return std::unique_ptr<T[]>(new T[size_t(count)]);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A working buffer: p is the block, null until Allocate succeeds.
template <class T>
struct Buffer {
    std::unique_ptr<T[]> block;
    T* p = nullptr;
    bool Allocate(int64_t count) {
        block = NewArray<T>(count);
        p = block.get();
        return p != nullptr;
    }
};

// ---- box reductions -------------------------------------------------------

// Exact 2x2 reduction: each sample the sum of four, shifted right by 2.
template <class T, int N>
void Box2(const Samples<const T>& src, const Samples<T>& dst) {
    const size_t srcRow = size_t(src.w) * N;
    const size_t dstRow = size_t(dst.w) * N;
    for (int y = 0; y < dst.h; ++y) {
        const T* a = src.p + size_t(2 * y) * srcRow;
        const T* b = a + srcRow;
        T* out = dst.p + size_t(y) * dstRow;
        for (int x = 0; x < dst.w; ++x) {
            for (int s = 0; s < N; ++s)
                out[s] = T((unsigned(a[s]) + a[N + s] + b[s] + b[N + s]) >> 2);
            a += 2 * N;
            b += 2 * N;
            out += N;
        }
    }
}

// Exact 3x3 reduction: each sample the sum of nine divided by 9 (truncating).
template <class T, int N>
void Box3(const Samples<const T>& src, const Samples<T>& dst) {
    const size_t srcRow = size_t(src.w) * N;
    const size_t dstRow = size_t(dst.w) * N;
    for (int y = 0; y < dst.h; ++y) {
        const T* a = src.p + size_t(3 * y) * srcRow;
        const T* b = a + srcRow;
        const T* c = b + srcRow;
        T* out = dst.p + size_t(y) * dstRow;
        for (int x = 0; x < dst.w; ++x) {
            for (int s = 0; s < N; ++s) {
                const unsigned sum = unsigned(a[s]) + a[N + s] + a[2 * N + s] + b[s] + b[N + s] + b[2 * N + s] +
                                     c[s] + c[N + s] + c[2 * N + s];
                out[s] = T(sum / 9);
            }
            a += 3 * N;
            b += 3 * N;
            c += 3 * N;
            out += N;
        }
    }
}

// ---- area average -----------------------------------------------------------

// Reduction of n pixels to m (m < n) along a line. With g = gcd(n, m) each
// source pixel covers c = m/g units and each output pixel d = n/g; output k
// takes `count` consecutive source pixels from `first` with the weights from
// `offset`, and its sample is the weighted sum times floor(2^32/d), upper 32
// bits. The reciprocal is truncated, so an exact average may come out one low.
struct AreaTable {
    std::unique_ptr<int[]> first;
    std::unique_ptr<int[]> count;
    std::unique_ptr<int64_t[]> offset;
    std::unique_ptr<uint32_t[]> weights;
    uint64_t d = 0;
    uint64_t reciprocal = 0;

    bool Build(int n, int m) {
        uint64_t a = uint64_t(n), b = uint64_t(m);
        while (b != 0) {
            const uint64_t t = a % b;
            a = b;
            b = t;
        }
        const uint64_t g = a;
        const uint64_t c = uint64_t(m) / g;
        d = uint64_t(n) / g;
        reciprocal = (uint64_t(1) << 32) / d;

        first = NewArray<int>(m);
        count = NewArray<int>(m);
        offset = NewArray<int64_t>(m);
        // each source pixel feeds at most two outputs
        weights = NewArray<uint32_t>(int64_t(n) + m);
        if (!first || !count || !offset || !weights) return false;

        uint64_t r = 0;
        int64_t src = 0;
        int64_t at = 0;
        for (int k = 0; k < m; ++k) {
            first[k] = int(src);
            offset[k] = at;
            if (r >= 1) {
                weights[at++] = uint32_t(r);
                ++src;
            }
            while (r + c <= d) {
                weights[at++] = uint32_t(c);
                ++src;
                r += c;
            }
            if (r < d) {
                weights[at++] = uint32_t(d - r);
                r += c;
            }
            r -= d;
            count[k] = int(at - offset[k]);
        }
        return true;
    }

    // The weighted sums stay within 32 bits for these samples.
    bool Narrow(int sampleMax) const { return d * uint64_t(sampleMax) <= UINT32_MAX; }

    static uint32_t Scale32(uint32_t acc, uint64_t recip) { return uint32_t((uint64_t(acc) * recip) >> 32); }
    // Very long lines: the sum needs 64 bits and its product 128.
    static uint32_t Scale64(uint64_t acc, uint64_t recip) {
        return uint32_t((static_cast<unsigned __int128>(acc) * recip) >> 32);
    }
};

template <class T, int N, class Acc>
void AreaWidthRows(const AreaTable& t, const Samples<const T>& src, const Samples<T>& dst) {
    const size_t srcRow = size_t(src.w) * N;
    const size_t dstRow = size_t(dst.w) * N;
    for (int y = 0; y < src.h; ++y) {
        const T* in = src.p + size_t(y) * srcRow;
        T* out = dst.p + size_t(y) * dstRow;
        for (int k = 0; k < dst.w; ++k) {
            Acc acc[N];
            for (int s = 0; s < N; ++s) acc[s] = 0;
            const T* px = in + size_t(t.first[k]) * N;
            const uint32_t* w = t.weights.get() + t.offset[k];
            for (int i = 0, n = t.count[k]; i < n; ++i, px += N)
                for (int s = 0; s < N; ++s) acc[s] += Acc(w[i]) * px[s];
            for (int s = 0; s < N; ++s)
                out[s] = T(sizeof(Acc) == 4 ? AreaTable::Scale32(uint32_t(acc[s]), t.reciprocal)
                                            : AreaTable::Scale64(acc[s], t.reciprocal));
            out += N;
        }
    }
}

template <class T, int N>
bool AreaWidth(const Samples<const T>& src, const Samples<T>& dst) {
    AreaTable t;
    if (!t.Build(src.w, dst.w)) return false;
    if (t.Narrow(SampleMax<T>::value))
        AreaWidthRows<T, N, uint32_t>(t, src, dst);
    else
        AreaWidthRows<T, N, uint64_t>(t, src, dst);
    return true;
}

template <class T, class Acc>
bool AreaHeightRows(const AreaTable& t, const Samples<const T>& src, const Samples<T>& dst, size_t rowSamples) {
    std::unique_ptr<Acc[]> acc = NewArray<Acc>(int64_t(rowSamples));
    if (!acc) return false;
    for (int k = 0; k < dst.h; ++k) {
        Acc* a = acc.get();
        std::memset(a, 0, rowSamples * sizeof(Acc));
        const uint32_t* w = t.weights.get() + t.offset[k];
        const T* row = src.p + size_t(t.first[k]) * rowSamples;
        for (int i = 0, n = t.count[k]; i < n; ++i, row += rowSamples) {
            const Acc wi = w[i];
            for (size_t j = 0; j < rowSamples; ++j) a[j] += wi * row[j];
        }
        T* out = dst.p + size_t(k) * rowSamples;
        if (sizeof(Acc) == 4) {
            const uint64_t recip = t.reciprocal;
            for (size_t j = 0; j < rowSamples; ++j) out[j] = T((uint64_t(a[j]) * recip) >> 32);
        } else {
            for (size_t j = 0; j < rowSamples; ++j) out[j] = T(AreaTable::Scale64(a[j], t.reciprocal));
        }
    }
    return true;
}

template <class T, int N>
bool AreaHeight(const Samples<const T>& src, const Samples<T>& dst) {
    AreaTable t;
    if (!t.Build(src.h, dst.h)) return false;
    const size_t rowSamples = size_t(src.w) * N;
    if (t.Narrow(SampleMax<T>::value)) return AreaHeightRows<T, uint32_t>(t, src, dst, rowSamples);
    return AreaHeightRows<T, uint64_t>(t, src, dst, rowSamples);
}

// ---- cubic enlargement -------------------------------------------------------

// Enlargement of n pixels (n >= 2) to m (m > n) along a line. Output i sits at
// p = i(n-1)/(m-1): the first and last outputs lie exactly on the first and
// last source pixels. Over the first and last source intervals the value is
// the linear interpolation (rounded half up), between them a four-tap
// Lagrange cubic through f-1 .. f+2 with 16.16 weights; the last output copies
// the last source pixel.
enum CubicKind : unsigned char { kLinear, kCubic, kCopyLast };

struct CubicTable {
    std::unique_ptr<int[]> f;
    std::unique_ptr<int32_t[]> w;  // four per output
    std::unique_ptr<double[]> x;
    std::unique_ptr<unsigned char[]> kind;

    bool Build(int n, int m) {
        f = NewArray<int>(int64_t(m) + 1);
        w = NewArray<int32_t>(int64_t(m) * 4);
        x = NewArray<double>(m);
        kind = NewArray<unsigned char>(m);
        if (!f || !w || !x || !kind) return false;
        for (int i = 0; i < m; ++i) {
            const double p = double(i) * (n - 1) / (m - 1);
            double whole = 0;
            const double frac = std::modf(p, &whole);
            const int fi = int(whole);
            const double t = frac + 1;
            f[i] = fi;
            x[i] = frac;
            int32_t* wi = &w[size_t(i) * 4];
            // truncation toward zero after +0.5, as the weights have always been made
            wi[0] = int32_t((t - 1) * (t - 2) * (t - 3) / -6 * 65536 + 0.5);
            wi[1] = int32_t(t * (t - 2) * (t - 3) / 2 * 65536 + 0.5);
            wi[2] = int32_t(t * (t - 1) * (t - 3) / -2 * 65536 + 0.5);
            wi[3] = int32_t(t * (t - 1) * (t - 2) / 6 * 65536 + 0.5);
            if (fi >= n - 1)
                kind[i] = kCopyLast;
            else if (fi <= 0 || fi >= n - 2)
                kind[i] = kLinear;
            else
                kind[i] = kCubic;
        }
        f[m] = n - 1;
        return true;
    }
};

// Wide enough for the 16.16 sums of each sample size.
template <class T>
struct CubicSum {
    typedef int32_t type;
};
template <>
struct CubicSum<unsigned short> {
    typedef int64_t type;
};

template <class T>
inline T ClampCubic(typename CubicSum<T>::type sum) {
    typedef typename CubicSum<T>::type S;
    sum >>= 16;
    if (sum < 0) return 0;
    if (sum > S(SampleMax<T>::value)) return T(SampleMax<T>::value);
    return T(sum);
}

template <class T>
inline T Linear(T a, T b, double x) {
    return T(a * (1 - x) + b * x + 0.5);
}

template <class T, int N>
bool CubicWidth(const Samples<const T>& src, const Samples<T>& dst) {
    typedef typename CubicSum<T>::type S;
    CubicTable t;
    if (!t.Build(src.w, dst.w)) return false;
    const size_t srcRow = size_t(src.w) * N;
    const size_t dstRow = size_t(dst.w) * N;
    for (int y = 0; y < src.h; ++y) {
        const T* in = src.p + size_t(y) * srcRow;
        T* out = dst.p + size_t(y) * dstRow;
        for (int i = 0; i < dst.w; ++i, out += N) {
            const T* s0 = in + size_t(t.f[i]) * N;
            switch (t.kind[i]) {
            case kCubic: {
                const int32_t* w = &t.w[size_t(i) * 4];
                const S w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
                for (int s = 0; s < N; ++s)
                    out[s] = ClampCubic<T>(w0 * s0[s - N] + w1 * s0[s] + w2 * s0[s + N] + w3 * s0[s + 2 * N] + 32768);
                break;
            }
            case kLinear:
                for (int s = 0; s < N; ++s) out[s] = Linear<T>(s0[s], s0[s + N], t.x[i]);
                break;
            default:
                for (int s = 0; s < N; ++s) out[s] = s0[s];
                break;
            }
        }
    }
    return true;
}

template <class T>
void CubicRow(const T* a, const T* b, const T* c, const T* d, const int32_t* w, T* out, size_t count) {
    typedef typename CubicSum<T>::type S;
    const S w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
    for (size_t j = 0; j < count; ++j) {
        S sum = w0 * a[j] + w1 * b[j] + w2 * c[j] + w3 * d[j] + 32768;
        sum >>= 16;
        sum = sum < 0 ? 0 : sum;
        sum = sum > S(SampleMax<T>::value) ? S(SampleMax<T>::value) : sum;
        out[j] = T(sum);
    }
}

template <class T, int N>
bool CubicHeight(const Samples<const T>& src, const Samples<T>& dst) {
    CubicTable t;
    if (!t.Build(src.h, dst.h)) return false;
    const size_t rowSamples = size_t(src.w) * N;
    for (int i = 0; i < dst.h; ++i) {
        const T* r = src.p + size_t(t.f[i]) * rowSamples;
        T* out = dst.p + size_t(i) * rowSamples;
        switch (t.kind[i]) {
        case kCubic:
            CubicRow<T>(r - rowSamples, r, r + rowSamples, r + 2 * rowSamples, &t.w[size_t(i) * 4], out, rowSamples);
            break;
        case kLinear: {
            const T* next = r + rowSamples;
            const double x = t.x[i];
            for (size_t j = 0; j < rowSamples; ++j) out[j] = Linear<T>(r[j], next[j], x);
            break;
        }
        default:
            std::memcpy(out, r, rowSamples * sizeof(T));
            break;
        }
    }
    return true;
}

// ---- the two passes ----------------------------------------------------------

// Source rows of width W to rows of width w, same number of rows.
template <class T, int N>
bool WidthPass(const Samples<const T>& src, const Samples<T>& dst) {
    const int W = src.w, w = dst.w;
    if (w == W) {
        std::memcpy(dst.p, src.p, size_t(W) * N * size_t(src.h) * sizeof(T));
    } else if (2 * int64_t(w) == W) {
        const size_t srcRow = size_t(W) * N, dstRow = size_t(w) * N;
        for (int y = 0; y < src.h; ++y) {
            const T* in = src.p + size_t(y) * srcRow;
            T* out = dst.p + size_t(y) * dstRow;
            for (int x = 0; x < w; ++x, in += 2 * N, out += N)
                for (int s = 0; s < N; ++s) out[s] = T((unsigned(in[s]) + in[s + N]) >> 1);
        }
    } else if (w < W) {
        return AreaWidth<T, N>(src, dst);
    } else if (W == 1) {
        for (int y = 0; y < src.h; ++y) {
            const T* in = src.p + size_t(y) * N;
            T* out = dst.p + size_t(y) * w * N;
            for (int x = 0; x < w; ++x, out += N)
                for (int s = 0; s < N; ++s) out[s] = in[s];
        }
    } else {
        return CubicWidth<T, N>(src, dst);
    }
    return true;
}

// Rows of height H to height h, same width.
template <class T, int N>
bool HeightPass(const Samples<const T>& src, const Samples<T>& dst) {
    const int H = src.h, h = dst.h;
    const size_t rowSamples = size_t(src.w) * N;
    if (h == H) {
        std::memcpy(dst.p, src.p, rowSamples * size_t(H) * sizeof(T));
    } else if (2 * int64_t(h) == H) {
        for (int y = 0; y < h; ++y) {
            const T* a = src.p + size_t(2 * y) * rowSamples;
            const T* b = a + rowSamples;
            T* out = dst.p + size_t(y) * rowSamples;
            for (size_t j = 0; j < rowSamples; ++j) out[j] = T((unsigned(a[j]) + b[j]) >> 1);
        }
    } else if (h < H) {
        return AreaHeight<T, N>(src, dst);
    } else if (H == 1) {
        for (int y = 0; y < h; ++y) std::memcpy(dst.p + size_t(y) * rowSamples, src.p, rowSamples * sizeof(T));
    } else {
        return CubicHeight<T, N>(src, dst);
    }
    return true;
}

// src (W x H) into dst (w x h), sizes different and positive; dst must not
// overlap src. False when working memory cannot be had; dst is then
// untouched, as every pass takes its memory before it writes.
template <class T, int N>
bool Resample(const Samples<const T>& src, const Samples<T>& dst) {
    const int W = src.w, H = src.h, w = dst.w, h = dst.h;
    if (2 * int64_t(w) == W && 2 * int64_t(h) == H) {
        Box2<T, N>(src, dst);
        return true;
    }
    if (3 * int64_t(w) == W && 3 * int64_t(h) == H) {
        Box3<T, N>(src, dst);
        return true;
    }
    // An unchanged width or height makes its pass a plain copy: skip it.
    if (w == W) return HeightPass<T, N>(src, dst);
    if (h == H) return WidthPass<T, N>(src, dst);
    Buffer<T> temp;
    if (!temp.Allocate(int64_t(w) * H * N)) return false;
    const Samples<T> mid = {temp.p, w, H};
    if (!WidthPass<T, N>(src, mid)) return false;
    const Samples<const T> midIn = {temp.p, w, H};
    return HeightPass<T, N>(midIn, dst);
}

template <class Pixmap>
struct PixmapInfo {
    typedef typename Pixmap::SampleType T;
    static const int N = Pixmap::PixelType::kSamplesPerPixel;
    static Samples<const T> In(const Pixmap* p) {
        return {reinterpret_cast<const T*>(p->GetBuffer()), p->GetWidth(), p->GetHeight()};
    }
    static Samples<T> Out(Pixmap* p) { return {reinterpret_cast<T*>(p->GetBuffer()), p->GetWidth(), p->GetHeight()}; }
};

// Whether every image that resampling W x H to w x h makes fits the pixmap
// limit: the result and, when both passes run, the w x H image between them.
// Checked before any work, so that a size no pixmap can hold fails at once
// instead of after gigabytes of computing.
template <class Pixmap>
bool WorkWithinLimit(int W, int H, int w, int h) {
    if (!Pixmap::IsSizeWithinLimit(w, h)) return false;
    const bool box = (2 * int64_t(w) == W && 2 * int64_t(h) == H) || (3 * int64_t(w) == W && 3 * int64_t(h) == H);
    if (box || w == W || h == H) return true;
    return Pixmap::IsSizeWithinLimit(w, H);
}

} // namespace

template <class Pixmap>
int XpResizePixmap(Pixmap* pixmap, int width, int height) {
    typedef PixmapInfo<Pixmap> I;
    typedef typename I::T T;
    if (!pixmap || !pixmap->IsValid() || width <= 0 || height <= 0) return XP_E_GENERIC;
    if (width == pixmap->GetWidth() && height == pixmap->GetHeight()) return XP_OK;
    if (!WorkWithinLimit<Pixmap>(pixmap->GetWidth(), pixmap->GetHeight(), width, height)) return XP_E_NO_MEMORY;

    // The result is made first so that a lack of memory leaves the pixmap as
    // it was.
    Buffer<T> result;
    if (!result.Allocate(int64_t(width) * height * I::N)) return XP_E_NO_MEMORY;
    const Samples<T> out = {result.p, width, height};
    if (!Resample<T, I::N>(I::In(pixmap), out)) return XP_E_NO_MEMORY;

    const int rc = pixmap->Create(width, height);
    if (rc != XP_OK) return rc;
    std::memcpy(pixmap->GetBuffer(), result.p, size_t(pixmap->GetBufferSize()));
    return XP_OK;
}

template <class Pixmap>
int XpStretchPixmap(Pixmap* destination, const Pixmap* source) {
    typedef PixmapInfo<Pixmap> I;
    typedef typename I::T T;
    if (!destination || !source || !source->IsValid()) return XP_E_GENERIC;
    const int w = destination->GetWidth(), h = destination->GetHeight();
    if (w == source->GetWidth() && h == source->GetHeight()) {
        if (destination != source)
            std::memcpy(destination->GetBuffer(), source->GetBuffer(), size_t(destination->GetBufferSize()));
        return XP_OK;
    }
    if (w <= 0 || h <= 0 || !destination->IsValid()) return XP_E_GENERIC;
    if (!WorkWithinLimit<Pixmap>(source->GetWidth(), source->GetHeight(), w, h)) return XP_E_NO_MEMORY;

    // Every pass gets its working memory before it writes, so a failure
    // leaves the destination as it was.
    if (!Resample<T, I::N>(I::In(source), I::Out(destination))) return XP_E_NO_MEMORY;
    return XP_OK;
}

template int XpResizePixmap<XpPixmapRGBA8>(XpPixmapRGBA8*, int, int);
template int XpResizePixmap<XpPixmapYCbCr8>(XpPixmapYCbCr8*, int, int);
template int XpResizePixmap<XpPixmapCrCbY16>(XpPixmapCrCbY16*, int, int);
template int XpStretchPixmap<XpPixmapRGBA8>(XpPixmapRGBA8*, const XpPixmapRGBA8*);
template int XpStretchPixmap<XpPixmapYCbCr8>(XpPixmapYCbCr8*, const XpPixmapYCbCr8*);
template int XpStretchPixmap<XpPixmapCrCbY16>(XpPixmapCrCbY16*, const XpPixmapCrCbY16*);

int XpResizePixmapRGBA8(XpPixmapRGBA8* pixmap, int width, int height) {
    return XpResizePixmap(pixmap, width, height);
}

int XpStretchPixmapRGBA8(XpPixmapRGBA8* destination, const XpPixmapRGBA8* source) {
    return XpStretchPixmap(destination, source);
}

int XpStretchPixmapYCbCr8(XpPixmapYCbCr8* destination, const XpPixmapYCbCr8* source) {
    return XpStretchPixmap(destination, source);
}

int XpStretchPixmapCrCbY16(XpPixmapCrCbY16* destination, const XpPixmapCrCbY16* source) {
    return XpStretchPixmap(destination, source);
}

int XpCropPixmapRGBA8(XpPixmapRGBA8* pixmap, const XpRect& rect) {
    if (!pixmap || !pixmap->IsValid()) return XP_E_GENERIC;
    if (rect.left < 0 || rect.top < 0 || rect.right > pixmap->GetWidth() || rect.bottom > pixmap->GetHeight() ||
        rect.right <= rect.left || rect.bottom <= rect.top)
        return XP_E_GENERIC;

    const int w = rect.Width(), h = rect.Height();
    Buffer<uint32_t> temp;
    if (!temp.Allocate(int64_t(w) * h)) return XP_E_NO_MEMORY;
    const XpPlane<XpPlaneDesc<XpPixelRGBA<unsigned char>, 1, 1, 1>>* plane = pixmap->GetPlane0();
    for (int y = 0; y < h; ++y)
        std::memcpy(temp.p + size_t(y) * w, plane->m_pData + size_t(rect.top + y) * plane->m_rowBytes + size_t(rect.left) * 4,
                    size_t(w) * 4);

    const int rc = pixmap->Create(w, h);
    if (rc != XP_OK) return rc;
    std::memcpy(pixmap->GetBuffer(), temp.p, size_t(w) * h * 4);
    return XP_OK;
}

int XpMirrorPixmap(XpPixmapBase* pixmap) {
    if (!pixmap || !pixmap->IsValid()) return XP_E_GENERIC;
    const XpPlaneBase* plane = pixmap->GetPlane(0);
    const size_t pixel = size_t(plane->GetBitsPerPixel()) / 8;
    const size_t width = size_t(pixmap->GetWidth());
    const size_t rowBytes = size_t(plane->GetRowBytes());
    unsigned char* row = pixmap->GetBuffer();
    unsigned char swap[16];
    if (pixel == 0 || pixel > sizeof(swap)) return XP_E_GENERIC;
    for (int y = 0; y < pixmap->GetHeight(); ++y, row += rowBytes) {
        for (size_t left = 0, right = width - 1; left < right; ++left, --right) {
            std::memcpy(swap, row + left * pixel, pixel);
            std::memcpy(row + left * pixel, row + right * pixel, pixel);
            std::memcpy(row + right * pixel, swap, pixel);
        }
    }
    return XP_OK;
}

int XpPastePixmapRGBA8(XpPixmapRGBA8* destination, const XpPixmapRGBA8* source, int x, int y) {
    if (!destination || !source || !destination->IsValid() || !source->IsValid()) return XP_E_GENERIC;
    if (destination == source || x < 0 || y < 0) return XP_E_GENERIC;
    const int64_t rows = std::min<int64_t>(int64_t(destination->GetHeight()) - y, source->GetHeight());
    const int64_t cols = std::min<int64_t>(int64_t(destination->GetWidth()) - x, source->GetWidth());
    if (rows <= 0 || cols <= 0) return XP_OK;
    const auto* d = destination->GetPlane0();
    const auto* s = source->GetPlane0();
    for (int64_t r = 0; r < rows; ++r)
        std::memcpy(d->m_pData + size_t(y + r) * d->m_rowBytes + size_t(x) * 4, s->m_pData + size_t(r) * s->m_rowBytes,
                    size_t(cols) * 4);
    return XP_OK;
}
