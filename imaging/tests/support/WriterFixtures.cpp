/*
 * Helpers for checking written image files and for feeding the writers. WalkJpeg cuts a JPEG into
 * segments and Codes reduces them to their marker codes, while Run captures the output of an
 * external command. Two fill functions paint the same computed picture into YCbCr and RGBX
 * pixmaps. FailingFile passes writes on to a memory file except for a chosen range of calls.
 */
#include "WriterFixtures.h"

#include <cmath>
#include <cstdio>

namespace writefix {

std::vector<Segment> WalkJpeg(const Bytes& j, Bytes* scan) {
    std::vector<Segment> out;
    if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8) return {};
    out.push_back({0xD8, 0, 0, {}});
    size_t p = 2;
    bool scanned = false;
    while (p + 1 < j.size()) {
        if (j[p] != 0xFF) return {};
        const int code = j[p + 1];
        if (code == 0xD9) {
            out.push_back({0xD9, p, 0, {}});
            // The end marker must be the last two bytes; trailing data makes the whole result
            // empty.
            return p + 2 == j.size() ? out : std::vector<Segment>{};
        }
        if (p + 3 >= j.size()) return {};
        // The length counts its own two bytes: 16 means 14 payload bytes and a step of 18.
        const unsigned length = (unsigned(j[p + 2]) << 8) | j[p + 3];
        if (length < 2 || p + 2 + length > j.size()) return {};
        out.push_back({code, p, length, Bytes(j.begin() + long(p) + 4, j.begin() + long(p + 2 + length))});
        p += 2 + length;
        if (code == 0xDA) {
            const size_t start = p;
            // A stuffed FF 00 and the restart markers FF D0 to FF D7 belong to the scan data;
            // another marker ends it.
            while (p + 1 < j.size() && !(j[p] == 0xFF && j[p + 1] != 0x00 && (j[p + 1] < 0xD0 || j[p + 1] > 0xD7)))
                ++p;
            // Only the first scan is copied out; later ones are just stepped over.
            if (scan && !scanned) scan->assign(j.begin() + long(start), j.begin() + long(p));
            scanned = true;
        }
    }
    return {};
}

std::vector<int> Codes(const std::vector<Segment>& segments) {
    std::vector<int> codes;
    for (const Segment& s : segments) codes.push_back(s.code);
    return codes;
}

std::string Run(const std::string& command, int* status) {
    std::string text;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return text;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    // Called after reading to the end. The result is the raw wait status, not the plain exit code.
    const int rc = pclose(p);
    if (status) *status = rc;
    return text;
}

namespace {
// Smooth RGB test picture in 0..255.
void SmoothRgb(int x, int y, int w, int h, int* r, int* g, int* b) {
    const double fx = double(x) / w, fy = double(y) / h;
    const double dx = fx - 0.5, dy = fy - 0.5;
    // Is 1 in the centre and falls off outwards; there the colour is (70, 240, 185). The formulas
    // stay within 0..255, so callers cast without clamping.
    const double disc = std::exp(-(dx * dx + dy * dy) * 12.0);
    *r = int(40 + 180 * fx * (1 - disc) + 30 * disc);
    *g = int(60 + 150 * fy * (1 - disc) + 180 * disc);
    *b = int(200 - 140 * fx * fy + 20 * disc);
}
} // namespace

void FillSmoothYCbCr(XpPixmapYCbCr8* pm) {
    // The pointer runs on from row to row, so rows must be packed without padding.
    unsigned char* p = pm->GetBuffer();
    const int w = pm->GetWidth(), h = pm->GetHeight();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, p += 3) {
            int r, g, b;
            SmoothRgb(x, y, w, h, &r, &g, &b);
            const double Y = 0.299 * r + 0.587 * g + 0.114 * b;
            p[0] = static_cast<unsigned char>(std::lround(Y));
            p[1] = static_cast<unsigned char>(std::lround(128 + 0.5 * r - 0.418688 * g - 0.081312 * b));  // Cr
            p[2] = static_cast<unsigned char>(std::lround(128 - 0.168736 * r - 0.331264 * g + 0.5 * b));  // Cb
        }
    }
}

void FillSmoothRgbx(XpPixmapRGBA8* pm) {
    unsigned char* p = pm->GetBuffer();
    const int w = pm->GetWidth(), h = pm->GetHeight();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, p += 4) {
            int r, g, b;
            SmoothRgb(x, y, w, h, &r, &g, &b);
            p[0] = static_cast<unsigned char>(r);
            p[1] = static_cast<unsigned char>(g);
            p[2] = static_cast<unsigned char>(b);
            p[3] = 0x5A;
        }
    }
}

Bytes Contents(const XpMemoryFile& file) {
    if (file.GetSize() == 0) return {};
    return Bytes(file.GetData(), file.GetData() + file.GetSize());
}

int FailingFile::Write(const void* data, long long size, long long* bytesWritten) {
    ++writes;
    // The current call is already counted. With m_failAt 2 and m_failures 1, call 2 fails and call
    // 3 passes; a negative m_failures fails every call from m_failAt on.
    if (writes >= m_failAt && (m_failures < 0 || writes < m_failAt + m_failures)) {
        if (bytesWritten) *bytesWritten = 0;
        return m_code;
    }
    return XpMemoryFile::Write(data, size, bytesWritten);
}

} // namespace writefix
