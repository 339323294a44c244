// ZbUIRubberBand: the rectangle a mouse drag spans in the browser pane, from
// the point where the drag began to the pointer, kept normalized (left <=
// right, top <= bottom). The view model moves it; the pane draws it. Used on
// the main thread only.
#pragma once

#include "XpGeometry.h"

class ZbUIRubberBand {
public:
    // Hidden, origin (0, 0), band (0, 0, 0, 0).
    ZbUIRubberBand();
    virtual ~ZbUIRubberBand();

    // A drag begins at the point: the band is that point, and shown.
    virtual void Begin(const XpPointTemplate<long>& point);
    // The drag ended: hidden, origin and band back to zero.
    virtual void End();
    // While shown: the band spans the origin and the point, normalized.
    // Nothing while hidden.
    virtual void Track(const XpPointTemplate<long>& point);
    virtual const XpRect& GetRect() const;
    virtual const XpPointTemplate<long>& GetOrigin() const;

private:
    bool m_bShowRubberBand;
    XpPointTemplate<long> m_rubberBandOrigin;
    XpRect m_rubberBandRect;
};
