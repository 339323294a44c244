// ZfViewSettings: how one document is shown: the zoom with the zooms saved
// by the 100 % and fit toggles, the zoom mode, the visible part of the
// image, the two-pane (before/after) flag, the state of a grey-point pick and
// the warning-colour bits.
//
// The record only stores and clamps the zoom; the document controller
// computes every new value. It has no lock: it is reached through its
// document under the document's read-write lock.
#pragma once

#include "XpGeometry.h"

#include <deque>

// The zoom factor (1.0 = 100 %) always lies within these bounds.
constexpr double kZfZoomMin = 0.125;
constexpr double kZfZoomMax = 4.0;
constexpr double kZfZoomInitial = 0.2;

enum zfZoomMode : int {
    zfZoomModeFree = 0,
    zfZoomModeFit = 1,
    zfZoomModeActualSize = 2,  // 100 %
};

// The white-balance grey-point pick.
enum zfGrayPickMode : int {
    zfGrayPickNone = 0,
    zfGrayPickChosen = 1,      // a grey point has been chosen
    zfGrayPickPointArmed = 2,  // the next click picks a point
    zfGrayPickAreaArmed = 3,   // the next drag picks an area
};

// Bits of the over-range (warning colour) display.
enum zfOverRangeBits : int {
    zfOverRangeBlack = 1,
    zfOverRangeWhite = 2,
    zfOverRangeOutOfBounds = 4,
};

class ZfViewSettings {
public:
    // Zoom 0.2 with an empty zoom history, free zoom mode, an all-zero
    // visible rectangle, one pane, no pick, no warning colours.
    ZfViewSettings();

    double GetZoom() const { return m_zoom; }
    // Stores `zoom` clamped to [kZfZoomMin, kZfZoomMax] and returns the
    // stored value. A value that is not a number is stored as kZfZoomMin.
    double SetZoom(double zoom);
    // Saves the current zoom at the back of the zoom history, then sets
    // `zoom` as SetZoom does; returns the stored value.
    double PushZoom(double zoom);
    // Removes and returns the most recently saved zoom; 0.0 when nothing is
    // saved. The zoom itself does not change.
    double PopZoom();
    // The zoom can still grow (is below kZfZoomMax) or shrink (is above
    // kZfZoomMin).
    bool CanZoomIn() const { return m_zoom < kZfZoomMax; }
    bool CanZoomOut() const { return m_zoom > kZfZoomMin; }

    // The remaining fields are stored as given.
    int GetZoomMode() const { return m_zoomMode; }
    void SetZoomMode(int mode) { m_zoomMode = mode; }
    // The part of the full-size image shown in the window.
    const XpRect& GetVisibleRect() const { return m_visibleRect; }
    void SetVisibleRect(const XpRect& rect) { m_visibleRect = rect; }
    bool IsTwoPane() const { return m_twoPane; }
    void SetTwoPane(bool twoPane) { m_twoPane = twoPane; }
    int GetGrayPickMode() const { return m_grayPickMode; }
    void SetGrayPickMode(int mode) { m_grayPickMode = mode; }
    // zfOverRangeBits.
    int GetOverRangeDisplay() const { return m_overRangeDisplay; }
    void SetOverRangeDisplay(int bits) { m_overRangeDisplay = bits; }

private:
    std::deque<double> m_zoomHistory;  // a stack at the back
    double m_zoom;
    int m_zoomMode;
    XpRect m_visibleRect;
    bool m_twoPane;
    int m_grayPickMode;
    int m_overRangeDisplay;
};
