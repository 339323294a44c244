// ZfImageSelection: the area selection of a document: whether one is active,
// its rectangle in full-size image coordinates and the image (pane) it
// belongs to. Like the other records of a document it has no lock: it is
// reached under the document's read-write lock.
#pragma once

#include "XpGeometry.h"

// The image index of a selection that belongs to no image.
constexpr int kZfSelectionNoImage = 2;

class ZfImageSelection {
public:
    // Inactive, an all-zero rectangle, no image.
    ZfImageSelection() : m_active(false), m_rect(0, 0, 0, 0), m_imageIndex(kZfSelectionNoImage) {}

    bool IsActive() const { return m_active; }
    // Active and belonging to image `imageIndex`.
    bool IsActiveFor(int imageIndex) const { return m_active && m_imageIndex == imageIndex; }
    // 0 or 1, or kZfSelectionNoImage.
    int GetImageIndex() const { return m_imageIndex; }
    // The last rectangle set; it outlives Clear.
    const XpRect& GetRect() const { return m_rect; }

    // Makes `rect` the active selection of image `imageIndex`.
    void Set(int imageIndex, const XpRect& rect) {
        m_active = true;
        m_rect = rect;
        m_imageIndex = imageIndex;
    }
    // Inactive and of no image; the rectangle stays.
    void Clear() {
        m_active = false;
        m_imageIndex = kZfSelectionNoImage;
    }

private:
    bool m_active;
    XpRect m_rect;
    int m_imageIndex;
};
