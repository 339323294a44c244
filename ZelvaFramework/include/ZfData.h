// Payloads of notifications: the one-value box ZfData<T> and the update
// rectangle of 20008. A receiver reads a payload after a static downcast
// that the notification code tells it is right (XpStaticPtrCast); the box
// itself carries no type tag.
#pragma once

#include "XpGeometry.h"
#include "XpString.h"
#include "ZfNotificationCode.h"
#include "ZfObject.h"

// Which derived pixmaps a development change makes stale; a bit set.
enum zfDevelopmentEffectFlags : int {
    zfEffectAllPixmaps = 1,       // every derived pixmap
    zfEffectDisplayPixmaps = 2,   // the display pixmaps (type 7) only
    zfEffectUpscaledDisplay = 4,  // the full-size display may show the upscaled reduced one meanwhile
};

// One value, fixed when the box is made. Used with bool, XpString,
// zfNotificationCode and zfDevelopmentEffectFlags.
template <class T>
class ZfData : public ZfObject {
public:
    explicit ZfData(const T& value) : m_value(value) {}
    const T& GetData() const { return m_value; }

private:
    T m_value;
};

// Payload of 20008: the area of a display pixmap that received new pixels,
// at its own resolution level and mapped to full size (level 3).
class ZfUpdateRect : public ZfObject {
public:
    ZfUpdateRect(int level, const XpRect& rect, const XpRect& fullSizeRect)
        : m_level(level), m_rect(rect), m_fullSizeRect(fullSizeRect) {}

    int GetLevel() const { return m_level; }
    const XpRect& GetRect() const { return m_rect; }
    const XpRect& GetFullSizeRect() const { return m_fullSizeRect; }

private:
    int m_level;
    XpRect m_rect;
    XpRect m_fullSizeRect;
};
