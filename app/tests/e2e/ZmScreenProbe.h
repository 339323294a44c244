// The end-to-end run's screen helper: screenshots of the whole private X
// screen taken with ImageMagick's import (as a user would see the screen),
// and the measures the run's checks make on them: the mean luminance of a
// rectangle and the difference between its left and right halves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zme2e {

// A rectangle in X screen coordinates: origin at the top-left corner, y
// going down, in pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One screenshot: 8-bit RGB, rows top to bottom.
class Screenshot {
public:
    // Takes the root window of $DISPLAY into `path` (a binary PPM, kept for
    // whoever looks at the run afterwards) and reads it back. False when
    // import failed or its file could not be read; the shot is then empty.
    bool Take(const std::string& path);

    bool Empty() const { return m_width <= 0 || m_height <= 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Mean Rec. 601 luma (0 to 255) of the rectangle clipped to the shot;
    // -1 when nothing of it lies on the shot.
    double MeanLuminance(const ScreenRect& rect) const;
    // Mean luma of the left half minus that of the right half of the
    // rectangle; 0 when nothing lies on the shot.
    double LeftRightContrast(const ScreenRect& rect) const;
    // The fraction (0 to 1) of the rectangle's pixels that are not near
    // white (any channel below 235).
    double NonWhiteFraction(const ScreenRect& rect) const;

private:
    bool Read(const std::string& path);
    ScreenRect Clip(const ScreenRect& rect) const;

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_rgb;
};

} // namespace zme2e
