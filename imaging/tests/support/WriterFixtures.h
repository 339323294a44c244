// Helpers of the writer tests: a JPEG segment walker independent of the
// code under test, running a command and capturing its output, smooth
// fixture pixmaps, files that fail on purpose, and progress callbacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "XpImageIo.h"
#include "XpMemoryFile.h"
#include "XpPixmap.h"

namespace writefix {

typedef std::vector<unsigned char> Bytes;

// One marker segment: its code (0xD8 for SOI ...), the offset of its 0xFF,
// the length field (0 for SOI/EOI) and its payload (after the length).
struct Segment {
    int code;
    size_t offset;
    unsigned length;
    Bytes payload;
};

// Walks SOI, the segments up to and including SOS, then skips the
// entropy-coded data (stuffed 0xFF00 and RSTn stay inside) to EOI. `scan`
// receives the entropy-coded bytes of the first scan. Empty on a broken
// stream.
std::vector<Segment> WalkJpeg(const Bytes& jpeg, Bytes* scan = nullptr);
// The codes of the walked segments, e.g. {0xD8, 0xE1, 0xDB, ...}.
std::vector<int> Codes(const std::vector<Segment>& segments);

// Runs a shell command; its standard output and error output, and in
// *status its wait status as pclose() gives it (0: it ended with status 0).
std::string Run(const std::string& command, int* status = nullptr);

// A smooth YCbCr fixture (bytes Y, Cr, Cb) of gradients and a soft disc.
void FillSmoothYCbCr(XpPixmapYCbCr8* pixmap);
// The same picture as RGBX (the fourth byte 0x5A, to show it is ignored).
void FillSmoothRgbx(XpPixmapRGBA8* pixmap);

// Bytes of a memory file.
Bytes Contents(const XpMemoryFile& file);

// A memory file whose Write fails with `code` from the `failAt`-th call on
// (counting from 1) for `failures` calls (-1: for ever).
class FailingFile : public XpMemoryFile {
public:
    FailingFile(int failAt, int code, int failures = -1) : m_failAt(failAt), m_code(code), m_failures(failures) {}
    int Write(const void* data, long long size, long long* bytesWritten = nullptr) override;
    int writes = 0;

private:
    int m_failAt;
    int m_code;
    int m_failures;
};

// Records every percent; answers `stopAt` once the percent reaches it.
class RecordingProgress final : public XpImageIoProgressCallback {
public:
    explicit RecordingProgress(int stopAt = 1000) : m_stopAt(stopAt) {}
    int OnProgress(int percent, int) override {
        seen.push_back(percent);
        return percent >= m_stopAt ? 1 : 0;
    }
    std::vector<int> seen;

private:
    int m_stopAt;
};

} // namespace writefix
