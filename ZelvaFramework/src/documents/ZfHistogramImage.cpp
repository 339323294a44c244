// ZfHistogramImage: the surface, the orders and the drawing of the curves,
// the grid and the two line primitives.
#include "ZfHistogramImage.h"

#include "ZfDocument.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {
constexpr uint32_t kInitialMaxFrequency = 1000;
constexpr uint8_t kGridGrey = 200;
// The alpha of the front-most enabled curve and of the others.
constexpr int kFrontAlpha = 128;
constexpr int kBackAlpha = 64;
constexpr int kBytesPerPixel = 4;
}  // namespace

ZfHistogramImage::ZfHistogramImage()
    : m_maxFrequency(kInitialMaxFrequency),
      m_pixmap(ZF_PIXMAP_DISPLAY),
      m_drawFlag(ZF_HISTOGRAM_DRAW_OUTLINE | ZF_HISTOGRAM_DRAW_FILL | ZF_HISTOGRAM_DRAW_GRID),
      m_imageType(0),
      m_selectedArea(false) {}

ZfHistogramImage::~ZfHistogramImage() {
    m_pDocument = XpSharedPtr<ZfDocument>();
    m_histogramOrders.clear();
    m_pixmap.ReleasePixelStore();
}

int ZfHistogramImage::Resize(int width, int height) {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    const int result = m_pixmap.Create(width, height);
    if (result == XP_OK) ClearLocked();
    return result;
}

bool ZfHistogramImage::HasSurface() const {
    const XpPixmapBase* store = m_pixmap.GetPixelStore();
    return store != nullptr && store->IsValid();
}

void ZfHistogramImage::SetDocument(const XpSharedPtr<ZfDocument>& document, int imageType, bool selectedArea) {
    XpSharedPtr<ZfDocument> previous;
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    previous = m_pDocument;  // released after the lock
    m_pDocument = document;
    m_imageType = imageType;
    m_selectedArea = selectedArea;
}

XpSharedPtr<ZfDocument> ZfHistogramImage::GetDocument() {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    return m_pDocument;
}

int ZfHistogramImage::GetImageType() {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    return m_imageType;
}

bool ZfHistogramImage::IsSelectedArea() {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    return m_selectedArea;
}

// The orders change under the surface lock: Draw copies them under it on a
// dispatcher thread while the palette changes them on the main thread.
void ZfHistogramImage::AddOrder(int channelId, uint8_t red, uint8_t green, uint8_t blue) {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    m_histogramOrders.push_back(HistogramOrder{true, channelId, red, green, blue});
}

void ZfHistogramImage::SetOrderEnabled(int channelId, bool enabled) {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    for (HistogramOrder& order : m_histogramOrders) {
        if (order.channelId == channelId) {
            order.isEnabled = enabled;
            return;
        }
    }
}

void ZfHistogramImage::BringOrderToFront(int channelId) {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    for (auto it = m_histogramOrders.begin(); it != m_histogramOrders.end(); ++it) {
        if (it->channelId == channelId) {
            // splice keeps the element itself, so its values stay.
            m_histogramOrders.splice(m_histogramOrders.begin(), m_histogramOrders, it);
            return;
        }
    }
}

void ZfHistogramImage::Clear() {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    ClearLocked();
}

void ZfHistogramImage::ClearLocked() {
    if (!HasSurface()) return;
    const int width = m_pixmap.GetWidth(), height = m_pixmap.GetHeight();
    for (int y = 0; y < height; ++y) std::memset(PixelAt(0, y), 255, static_cast<size_t>(width) * kBytesPerPixel);
    if ((m_drawFlag & ZF_HISTOGRAM_DRAW_GRID) == 0) return;
    // Quarters of the curve area: columns 1 .. W - 2 carry the curves (see
    // DrawHistogram), rows the whole height. Unsigned as the layout was
    // first computed; a surface too narrow for it loses the lines to the
    // clipping in SetPixel.
    const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    for (unsigned i = 1; i <= 3; ++i) {
        const int x = static_cast<int>(i * (w - 2) / 4 + 1);
        DrawDashedLine(x, 0, x, height - 1, kGridGrey, kGridGrey, kGridGrey);
    }
    for (unsigned j = 1; j <= 3; ++j) {
        const int y = static_cast<int>(j * h / 4);
        DrawDashedLine(0, y, width - 3, y, kGridGrey, kGridGrey, kGridGrey);
    }
}

int ZfHistogramImage::Draw() {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    if (!HasSurface()) return XP_OK;
    if (m_pDocument.get() == nullptr || !m_pDocument->IsLoaded()) return XP_OK;
    ZfImage* image = m_pDocument->GetImage(m_imageType);
    if (image == nullptr) return XP_OK;
    ClearLocked();

    // The front-most enabled order is drawn more opaque than the rest.
    const std::vector<HistogramOrder> orders(m_histogramOrders.begin(), m_histogramOrders.end());
    int front = -1;
    for (size_t i = 0; i < orders.size(); ++i) {
        if (orders[i].isEnabled) {
            front = static_cast<int>(i);
            break;
        }
    }
    // Back to front, so the front curve ends up on top.
    for (int i = static_cast<int>(orders.size()) - 1; i >= 0; --i) {
        const HistogramOrder& order = orders[static_cast<size_t>(i)];
        if (!order.isEnabled) continue;
        if (order.channelId < 0 || order.channelId >= ZfImage::kChannelCount) continue;
        // A copy: conversions may still be adding counts.
        const XpHistogram histogram = image->CopyHistogram(order.channelId, m_selectedArea);
        DrawHistogram(histogram, order.colorRed, order.colorGreen, order.colorBlue,
                      i == front ? kFrontAlpha : kBackAlpha);
    }
    return XP_OK;
}

void ZfHistogramImage::DrawHistogram(const XpHistogram& histogram, uint8_t red, uint8_t green, uint8_t blue,
                                     int alpha) {
    if (!HasSurface()) return;
    const int width = m_pixmap.GetWidth(), height = m_pixmap.GetHeight();
    const int columns = width - 2;
    if (columns <= 0 || height <= 0) return;

    // The vertical scale grows with the square root of the pixel count: a
    // column value of S or more reaches the top row.
    const uint32_t total = histogram.GetSum(0, XpHistogram::kBinCount);
    const int t = 3 * static_cast<int>(std::sqrt(static_cast<double>(total)));
    const int scale = (t >= 1 ? t : 1) - 1;
    if (scale <= 0) return;

    // Each column keeps the largest bin that falls into it.
    std::vector<uint32_t> maxima(static_cast<size_t>(columns), 0);
    for (unsigned bin = 0; bin < XpHistogram::kBinCount; ++bin) {
        const size_t column = static_cast<size_t>(bin) * static_cast<unsigned>(columns) / XpHistogram::kBinCount;
        if (histogram.m_bins[bin] > maxima[column]) maxima[column] = histogram.m_bins[bin];
    }
    // The row where a column's curve lies. Bins are 32-bit counts, so the
    // product needs 64 bits; negative (above the top) for values over S.
    const auto top = [&](size_t column) -> int64_t {
        return (static_cast<int64_t>(scale) - static_cast<int64_t>(maxima[column])) * height / scale;
    };

    if (m_drawFlag & ZF_HISTOGRAM_DRAW_FILL) {
        for (int c = 0; c < columns; ++c) {
            int64_t row = top(static_cast<size_t>(c));
            if (row < 0) row = 0;
            for (int64_t y = row; y < height; ++y) BlendPixel(c + 1, static_cast<int>(y), red, green, blue, alpha);
        }
    }
    if (m_drawFlag & ZF_HISTOGRAM_DRAW_OUTLINE) {
        // The outline of column c lies in pixel column c, one left of its
        // fill; column 0 has none.
        int previous = height - 1;
        for (int c = 1; c < columns; ++c) {
            int64_t row = top(static_cast<size_t>(c));
            if (row < 0) row = 0;
            if (row > height - 1) row = height - 1;
            const int y = static_cast<int>(row);
            DrawBlendedLine(c, previous, c, y, red, green, blue, alpha);
            previous = y;
        }
    }
}

// Walks from one end along the longer axis (horizontal on a tie), d pixels
// from the lower end, the far end excluded; the error term starts at half the
// shorter difference and moves the shorter coordinate by one each time it
// passes ±d. visit(x, y) is called for every pixel in order.
template <class Visit>
void ZfHistogramImage::WalkLine(int x0, int y0, int x1, int y1, Visit visit) {
    const bool horizontal = std::abs(x1 - x0) >= std::abs(y1 - y0);
    int a0 = horizontal ? x0 : y0, b0 = horizontal ? y0 : x0;
    int a1 = horizontal ? x1 : y1, b1 = horizontal ? y1 : x1;
    if (a1 < a0) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int d = a1 - a0, e = b1 - b0;
    int error = e / 2;
    int b = b0;
    for (int a = a0; a < a1; ++a) {
        if (horizontal) {
            visit(a, b);
        } else {
            visit(b, a);
        }
        error += e;
        if (error >= d) {
            ++b;
            error -= d;
        } else if (error <= -d) {
            --b;
            error += d;
        }
    }
}

void ZfHistogramImage::DrawBlendedLine(int x0, int y0, int x1, int y1, uint8_t red, uint8_t green, uint8_t blue,
                                       int alpha) {
    if (x0 == x1 && y0 == y1) {
        SetPixel(x0, y0, red, green, blue);
        return;
    }
    WalkLine(x0, y0, x1, y1, [&](int x, int y) { BlendPixel(x, y, red, green, blue, alpha); });
}

void ZfHistogramImage::DrawDashedLine(int x0, int y0, int x1, int y1, uint8_t red, uint8_t green, uint8_t blue) {
    if (x0 == x1 && y0 == y1) {
        SetPixel(x0, y0, red, green, blue);
        return;
    }
    // Counted from 1: pixels 4 to 7 of every 8 are set.
    unsigned count = 0;
    WalkLine(x0, y0, x1, y1, [&](int x, int y) {
        ++count;
        if (count & 4) SetPixel(x, y, red, green, blue);
    });
}

uint8_t* ZfHistogramImage::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_pixmap.GetWidth() || y >= m_pixmap.GetHeight()) return nullptr;
    const int rowBytes = m_pixmap.GetPixelStore()->GetPlane(0)->GetRowBytes();
    return m_pixmap.GetBuffer() + static_cast<ptrdiff_t>(y) * rowBytes + static_cast<ptrdiff_t>(x) * kBytesPerPixel;
}

void ZfHistogramImage::SetPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue) const {
    uint8_t* pixel = PixelAt(x, y);
    if (pixel == nullptr) return;
    pixel[0] = red;
    pixel[1] = green;
    pixel[2] = blue;
    pixel[3] = 255;
}

void ZfHistogramImage::BlendPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue, int alpha) const {
    uint8_t* pixel = PixelAt(x, y);
    if (pixel == nullptr) return;
    const uint8_t target[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        const int v = pixel[i];
        // The difference may be negative: an arithmetic shift rounds toward
        // minus infinity, as the curves were always drawn.
        pixel[i] = static_cast<uint8_t>(v + ((alpha * (target[i] - v)) >> 8));
    }
    pixel[3] = 255;
}
