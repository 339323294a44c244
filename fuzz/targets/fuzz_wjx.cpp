// Opening a ".wjx" sensor file: the facade's Open on a private copy of the
// bytes, then the mosaic, the preview and every getter.
#include <cstdint>

#include "FuzzSupport.h"
#include "RawReaderCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = xpfuzz::WriteTemp("input.wjx", data, size);
    voxa_tavik::WJX wjx;
    if (wjx.Open(path.c_str()) == 0) xpfuzz::WalkRawReader(wjx, static_cast<int64_t>(size));
    return 0;
}
