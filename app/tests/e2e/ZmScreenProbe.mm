// The end-to-end run's screenshots: taken with import-im6.q16 as a binary
// PPM, read back and measured.
#include "ZmScreenProbe.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "XpTestApplication.h"

namespace zme2e {

namespace {

// The next header field of a PPM: skips white space and comments.
bool NextField(std::istream& in, int* value) {
    for (;;) {
        const int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            in.get();
        } else {
            break;
        }
    }
    return static_cast<bool>(in >> *value);
}

double Luma(const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

} // namespace

bool Screenshot::Take(const std::string& path) {
    m_width = m_height = 0;
    m_rgb.clear();
    // Into a file of this process's own first, then moved to `path` whole:
    // runs of the same build at once share the path, not their pixels.
    const std::string own = path + "." + std::to_string(getpid()) + ".part";
    std::remove(own.c_str());
    const bool taken =
        xptest::RunProgram({"import-im6.q16", "-window", "root", "-depth", "8", "ppm:" + own}) == 0 && Read(own);
    if (!taken || std::rename(own.c_str(), path.c_str()) != 0) std::remove(own.c_str());
    return taken;
}

bool Screenshot::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    if (!(in >> magic) || magic != "P6") return false;
    int width = 0, height = 0, maximum = 0;
    if (!NextField(in, &width) || !NextField(in, &height) || !NextField(in, &maximum)) return false;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || maximum != 255) return false;
    in.get();  // the one white-space byte before the samples
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) return false;
    m_width = width;
    m_height = height;
    m_rgb.swap(rgb);
    return true;
}

ScreenRect Screenshot::Clip(const ScreenRect& rect) const {
    ScreenRect r;
    r.x = std::max(0, rect.x);
    r.y = std::max(0, rect.y);
    const int right = std::min(m_width, rect.x + rect.width);
    const int bottom = std::min(m_height, rect.y + rect.height);
    r.width = std::max(0, right - r.x);
    r.height = std::max(0, bottom - r.y);
    return r;
}

double Screenshot::MeanLuminance(const ScreenRect& rect) const {
    const ScreenRect r = Clip(rect);
    if (r.width == 0 || r.height == 0) return -1;
    double sum = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) sum += Luma(&m_rgb[(static_cast<size_t>(y) * m_width + x) * 3]);
    return sum / (static_cast<double>(r.width) * r.height);
}

double Screenshot::LeftRightContrast(const ScreenRect& rect) const {
    ScreenRect left = rect;
    left.width = rect.width / 2;
    ScreenRect right = rect;
    right.x = rect.x + rect.width - rect.width / 2;
    right.width = rect.width / 2;
    const double l = MeanLuminance(left);
    const double r = MeanLuminance(right);
    return l < 0 || r < 0 ? 0 : l - r;
}

double Screenshot::NonWhiteFraction(const ScreenRect& rect) const {
    const ScreenRect r = Clip(rect);
    if (r.width == 0 || r.height == 0) return 0;
    long count = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const uint8_t* p = &m_rgb[(static_cast<size_t>(y) * m_width + x) * 3];
            if (p[0] < 235 || p[1] < 235 || p[2] < 235) ++count;
        }
    return static_cast<double>(count) / (static_cast<double>(r.width) * r.height);
}

} // namespace zme2e
