// Opening a ".wj2" file: the facade's Open on a private copy of the bytes,
// the mosaic and every getter; then a small rectangle of the file's mosaic
// is developed with the file's registers and curves (the current Adjuster
// as read, and a copy of the file colour mode's Adjuster after Apply), so
// that what a file can put into the register image reaches the chip stages.
#include <cstdint>
#include <vector>

#include "Adjuster.h"
#include "FuzzSupport.h"
#include "RawReaderCommon.h"
#include "Renderer.h"

using namespace voxa_tavik;

namespace {

void Develop(Adjuster& adjuster, const std::vector<uint8_t>& mosaic, int32_t width, int32_t height)
{
    if (width < 18 || height < 10 || width > Renderer::kMaxWidth || height > Renderer::kMaxHeight) return;
    const size_t pixels = size_t(width) * size_t(height);
    if (pixels > (size_t(1) << 20) || mosaic.size() < pixels * 2) return;
    std::vector<uint16_t> crcby(pixels * 3);
    std::vector<uint8_t> rgb(pixels * 3);
    Parameter p;
    p.m_pAdjuster = &adjuster;
    p.m_pRawData = mosaic.data();
    p.m_width = width;
    p.m_height = height;
    p.m_left = 8;
    p.m_top = 4;
    p.m_right = 8 + 15;
    p.m_bottom = 4 + 11;
    p.m_pCrCbY = crcby.data();
    p.m_pRGB = rgb.data();
    Renderer renderer;
    renderer.Render(&p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = xpfuzz::WriteTemp("input.wj2", data, size);
    WJX wjx;
    if (wjx.Open(path.c_str()) != 0) return 0;
    const std::vector<uint8_t> mosaic = xpfuzz::WalkRawReader(wjx, static_cast<int64_t>(size));
    if (mosaic.empty()) return 0;
    const int32_t width = wjx.GetWidth(), height = wjx.GetHeight();
    if (Adjuster* current = wjx.GetCurrentAdjuster()) Develop(*current, mosaic, width, height);
    if (Adjuster* fileMode = wjx.GetFileColorModeAdjuster()) {
        Adjuster copy(*fileMode);
        copy.Apply();
        Develop(copy, mosaic, width, height);
    }
    return 0;
}
