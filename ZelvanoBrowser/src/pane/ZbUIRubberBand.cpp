// The browser pane's rubber band.
#include "ZbUIRubberBand.h"

ZbUIRubberBand::ZbUIRubberBand() : m_bShowRubberBand(false) {}

ZbUIRubberBand::~ZbUIRubberBand() = default;

// The band starts with no extent, both corners on the point; Track moves one corner while the
// origin stays.
void ZbUIRubberBand::Begin(const XpPointTemplate<long>& point) {
    m_rubberBandOrigin = point;
    m_rubberBandRect = XpRect(static_cast<int>(point.x), static_cast<int>(point.y), static_cast<int>(point.x),
                              static_cast<int>(point.y));
    m_bShowRubberBand = true;
}

void ZbUIRubberBand::End() {
    m_rubberBandOrigin = XpPointTemplate<long>(0, 0);
    m_rubberBandRect = XpRect(0, 0, 0, 0);
    m_bShowRubberBand = false;
}

void ZbUIRubberBand::Track(const XpPointTemplate<long>& point) {
    // Moves before Begin or after End are ignored.
    if (!m_bShowRubberBand) return;
    m_rubberBandRect = XpRect(static_cast<int>(m_rubberBandOrigin.x), static_cast<int>(m_rubberBandOrigin.y),
                              static_cast<int>(point.x), static_cast<int>(point.y));
    // Dragging up or left gives swapped edges: origin (50, 40) and point (20, 10) become left 20,
    // top 10, right 50, bottom 40.
    m_rubberBandRect.Normalize();
}

// Refers to the member itself, so a later Track or End changes what the caller sees.
const XpRect& ZbUIRubberBand::GetRect() const { return m_rubberBandRect; }

const XpPointTemplate<long>& ZbUIRubberBand::GetOrigin() const { return m_rubberBandOrigin; }
