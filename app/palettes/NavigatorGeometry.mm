// The navigator palette's arithmetic (see NavigatorGeometry.h). Products are
// taken in 64 bits: a full-size edge times a picture edge stays far inside
// them.
#include "NavigatorGeometry.h"

#include <cstdint>

namespace {

int Trunc(CGFloat value) { return static_cast<int>(value); }

// Moves the span [low, high) back inside [min, max), its length kept: to
// min when it starts before it, else to max when it ends after it.
void PushInside(int& low, int& high, int min, int max) {
    const int length = high - low;
    if (low < min) {
        low = min;
        high = low + length;
    } else if (high > max) {
        high = max;
        low = high - length;
    }
}

} // namespace

ZmNavigatorPicture ZmNavigatorPictureFor(const XpRect& image, int boundsWidth, int boundsHeight) {
    ZmNavigatorPicture picture;
    if (image.IsEmpty() || boundsWidth <= 0 || boundsHeight <= 0) return picture;
    XpFitSize(image.Width(), image.Height(), boundsWidth, boundsHeight, &picture.width, &picture.height);
    picture.offsetX = Trunc((boundsWidth - picture.width) * 0.5);
    picture.offsetY = Trunc((boundsHeight - picture.height) * 0.5);
    return picture;
}

NSRect ZmNavigatorFrameRect(const XpRect& image, const XpRect& visible, int boundsWidth, int boundsHeight) {
    const ZmNavigatorPicture picture = ZmNavigatorPictureFor(image, boundsWidth, boundsHeight);
    if (picture.width <= 0 || picture.height <= 0) return NSMakeRect(0, 0, 0, 0);
    const int64_t iw = image.Width();
    const int64_t ih = image.Height();
    const int64_t left = picture.offsetX + picture.width * int64_t(visible.left - image.left) / iw;
    const int64_t bottom = picture.offsetY + picture.height * int64_t(visible.bottom - image.top) / ih;
    const int64_t width = int64_t(visible.Width()) * picture.width / iw;
    const int64_t height = int64_t(visible.Height()) * picture.height / ih;
    return NSMakeRect(left, boundsHeight - bottom - 1, width, height);
}

bool ZmNavigatorVisibleRect(const XpRect& frame, const XpRect& image, int boundsWidth, int boundsHeight,
                            XpRect* visible) {
    const ZmNavigatorPicture picture = ZmNavigatorPictureFor(image, boundsWidth, boundsHeight);
    if (picture.width <= 0 || picture.height <= 0 || visible == nullptr) return false;
    const int64_t fw = picture.width;
    const int64_t fh = picture.height;
    const int64_t halfX = (boundsWidth - picture.width) / 2;
    const int64_t halfY = (boundsHeight - picture.height) / 2;
    XpRect r(static_cast<int>(image.left + (frame.left - halfX) * image.Width() / fw),
             static_cast<int>(image.top + (frame.top - halfY) * image.Height() / fh),
             static_cast<int>(image.left + (frame.right - halfX) * image.Width() / fw),
             static_cast<int>(image.top + (frame.bottom - halfY) * image.Height() / fh));
    PushInside(r.left, r.right, image.left, image.right);
    PushInside(r.top, r.bottom, image.top, image.bottom);
    *visible = r;
    return true;
}

XpRect ZmNavigatorDraggedFrame(NSPoint point, NSPoint offset, NSSize size, CGFloat boundsHeight) {
    const int left = Trunc(point.x + offset.x);
    const int bottom = Trunc(boundsHeight - (point.y + offset.y) - 1);
    return XpRect(left, Trunc(bottom - size.height), Trunc(left + size.width), bottom);
}
