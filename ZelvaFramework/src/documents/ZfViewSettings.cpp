// The zoom of a document and its saved zooms.
#include "ZfViewSettings.h"

ZfViewSettings::ZfViewSettings()
    : m_zoom(kZfZoomInitial),
      m_zoomMode(zfZoomModeFree),
      m_visibleRect(0, 0, 0, 0),
      m_twoPane(false),
      m_grayPickMode(zfGrayPickNone),
      m_overRangeDisplay(0) {}

double ZfViewSettings::SetZoom(double zoom) {
    // Written so that a NaN fails the first test: the zoom stays a factor the
    // views can divide by.
    if (!(zoom >= kZfZoomMin)) zoom = kZfZoomMin;
    else if (zoom > kZfZoomMax) zoom = kZfZoomMax;
    m_zoom = zoom;
    return m_zoom;
}

double ZfViewSettings::PushZoom(double zoom) {
    m_zoomHistory.push_back(m_zoom);
    return SetZoom(zoom);
}

double ZfViewSettings::PopZoom() {
    if (m_zoomHistory.empty()) return 0.0;
    const double saved = m_zoomHistory.back();
    m_zoomHistory.pop_back();
    return saved;
}
