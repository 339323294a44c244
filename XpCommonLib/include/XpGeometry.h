// Geometry values: XpPointTemplate (positions and curve points), XpSize
// (extents) and XpRect (areas with exclusive right and bottom edges, y axis
// pointing down), with the integer arithmetic the image pipeline and the
// views share: intersection, union, hit tests, fitting, centring and mapping
// through quarter turns of an image.
#pragma once

template <class T>
struct XpPointTemplate {
    T x;
    T y;

    XpPointTemplate() : x(0), y(0) {}
    XpPointTemplate(T px, T py) : x(px), y(py) {}
    XpPointTemplate(const XpPointTemplate& other) = default;
    XpPointTemplate& operator=(const XpPointTemplate& other) = default;
};

struct XpSize {
    int w;
    int h;

    XpSize() : w(0), h(0) {}
    XpSize(int width, int height) : w(width), h(height) {}
    XpSize(const XpSize& other) = default;
    XpSize& operator=(const XpSize& other) = default;
};

// The size w x h scaled to fit inside (Fit) or to cover (Fill) boxW x boxH,
// aspect ratio kept, divisions truncating. 0 x 0 when w, h or boxH is 0.
void XpFitSize(int w, int h, int boxW, int boxH, int* outW, int* outH);
void XpFillSize(int w, int h, int boxW, int boxH, int* outW, int* outH);

struct XpRect {
    int left;
    int top;
    int right;   // first column outside
    int bottom;  // first row outside

    XpRect() : left(0), top(0), right(0), bottom(0) {}
    // Stored as given: a reversed rectangle stays reversed (and empty) until
    // Normalize().
    XpRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    XpRect(const XpPointTemplate<long>& origin, const XpSize& size)
        : left(static_cast<int>(origin.x)), top(static_cast<int>(origin.y)),
          right(static_cast<int>(origin.x) + size.w), bottom(static_cast<int>(origin.y) + size.h) {}
    XpRect(const XpRect& other) = default;
    XpRect& operator=(const XpRect& other) = default;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return !(left < right && top < bottom); }
    bool IsEqual(const XpRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator==(const XpRect& o) const { return IsEqual(o); }
    bool operator!=(const XpRect& o) const { return !IsEqual(o); }
    void SetEmpty() { left = top = right = bottom = 0; }
    XpRect& Normalize();

    // This becomes the overlap of a and b; all zeros and false when they do
    // not overlap with positive area.
    bool Intersect(const XpRect& a, const XpRect& b);
    // This becomes the bounding box of the non-empty ones among a and b; all
    // zeros and false when both are empty.
    bool Union(const XpRect& a, const XpRect& b);
    // Overlap with positive area: touching rectangles do not intersect.
    bool Intersects(const XpRect& o) const;
    bool Contains(const XpPointTemplate<long>& p) const {
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }

    void Offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    XpRect& Inflate(int l, int t, int r, int b) {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
        return *this;
    }
    XpRect& Inflate(int dx, int dy) { return Inflate(dx, dy, dx, dy); }

    // Moves this, size kept, to the centre of frame; an odd pixel goes after.
    void CenterIn(const XpRect& frame);
    // Largest (Fit) or smallest covering (Fill) size of this aspect ratio for
    // frame, then centred in it.
    void FitIn(const XpRect& frame);
    void FillIn(const XpRect& frame);

    // Maps this rectangle, lying in a frame of frameWidth x frameHeight, into
    // the frame turned by quarterTurns & 3 (1 counter-clockwise on screen,
    // 2 half turn, 3 clockwise).
    void Rotate(unsigned quarterTurns, int frameWidth, int frameHeight);
    // Undoes Rotate when given the size of the turned frame.
    void RotateBack(unsigned quarterTurns, int frameWidth, int frameHeight) {
        Rotate(4 - quarterTurns, frameWidth, frameHeight);
    }
};
