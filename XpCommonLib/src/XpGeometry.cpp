// Rectangle arithmetic and aspect-preserving size fitting.
#include "XpGeometry.h"

#include <algorithm>
#include <cstdint>

namespace {

// Shared by fit and fill: `fit` picks the smaller scale, otherwise the larger.
// Products are taken in 64 bits; a zero source width or height has no aspect
// ratio and gives 0 x 0 instead of dividing by zero.
void ScaleSize(bool fit, int w, int h, int boxW, int boxH, int* outW, int* outH) {
    int rw = 0;
    int rh = 0;
    if (w != 0 && h != 0 && boxH != 0) {
        const int64_t wBoxH = int64_t(w) * boxH;
        const int64_t hBoxW = int64_t(h) * boxW;
        // Compares boxH/h with boxW/w by cross products, so no rounding decides the branch. For
        // 400 x 200 and a 100 x 100 box the products are 40000 and 20000: fit takes the box width
        // and gives 100 x 50, fill takes the box height and gives 200 x 100. On a tie both
        // branches agree.
        if ((wBoxH < hBoxW) == fit) {
            rw = static_cast<int>(wBoxH / h);
            rh = boxH;
        } else {
            rw = boxW;
            rh = static_cast<int>(hBoxW / w);
        }
    }
    if (outW) *outW = rw;
    if (outH) *outH = rh;
}

} // namespace

void XpFitSize(int w, int h, int boxW, int boxH, int* outW, int* outH) {
    ScaleSize(true, w, h, boxW, boxH, outW, outH);
}

void XpFillSize(int w, int h, int boxW, int boxH, int* outW, int* outH) {
    ScaleSize(false, w, h, boxW, boxH, outW, outH);
}

XpRect& XpRect::Normalize() {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    return *this;
}

bool XpRect::Intersect(const XpRect& a, const XpRect& b) {
    // Built aside before *this is written, so a or b may be this very rectangle.
    XpRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom));
    if (r.IsEmpty()) {
        SetEmpty();
        return false;
    }
    *this = r;
    return true;
}

bool XpRect::Union(const XpRect& a, const XpRect& b) {
    const bool aEmpty = a.IsEmpty();
    const bool bEmpty = b.IsEmpty();
    if (!aEmpty && !bEmpty) {
        *this = XpRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                       std::max(a.bottom, b.bottom));
        return !IsEmpty();
    }
    if (!aEmpty || !bEmpty) {
        *this = aEmpty ? b : a;
        return true;
    }
    SetEmpty();
    return false;
}

bool XpRect::Intersects(const XpRect& o) const {
    // Strict comparisons: the ranges 0 to 10 and 10 to 20 only touch and do not intersect.
    return std::max(left, o.left) < std::min(right, o.right) &&
           std::max(top, o.top) < std::min(bottom, o.bottom);
}

void XpRect::CenterIn(const XpRect& frame) {
    const int w = Width();
    const int h = Height();
    // The size is read before the edges move. A rectangle larger than the frame gets a negative
    // offset: width 200 in a frame of 100 starts 50 before it.
    left = frame.left + (frame.Width() - w) / 2;
    top = frame.top + (frame.Height() - h) / 2;
    right = left + w;
    bottom = top + h;
}

void XpRect::FitIn(const XpRect& frame) {
    int w = 0;
    int h = 0;
    XpFitSize(Width(), Height(), frame.Width(), frame.Height(), &w, &h);
    right = left + w;
    bottom = top + h;
    CenterIn(frame);
}

void XpRect::FillIn(const XpRect& frame) {
    int w = 0;
    int h = 0;
    XpFillSize(Width(), Height(), frame.Width(), frame.Height(), &w, &h);
    right = left + w;
    bottom = top + h;
    CenterIn(frame);
}

void XpRect::Rotate(unsigned quarterTurns, int W, int H) {
    const XpRect r = *this;
    // W and H are the area's size before the turn; with y growing downwards one turn is
    // counter-clockwise. In a 100 x 50 area (10, 5, 30, 20) becomes (5, 70, 20, 90) after one turn
    // and (30, 10, 45, 30) after three.
    switch (quarterTurns & 3) {
    case 1:
        *this = XpRect(r.top, W - r.right, r.bottom, W - r.left);
        break;
    case 2:
        *this = XpRect(W - r.right, H - r.bottom, W - r.left, H - r.top);
        break;
    case 3:
        *this = XpRect(H - r.bottom, r.left, H - r.top, r.right);
        break;
    default:
        break;
    }
}
