// TIFF image reading from a memory file: the 8-bit image reduced and
// fitted, the 16-bit working image, the IFD1 image, the tag set and the
// embedded ICC profile.
#include <cstdint>

#include "FuzzSupport.h"

#include "XpImageIoTiff.h"
#include "XpMemoryFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpfuzz::StartGnustep();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* pool = xpfuzz::PushPool();
    XpMemoryFile file(const_cast<uint8_t*>(data), static_cast<long long>(size));
    XpImageIoTiff tiff;
    delete tiff.ReadImage(&file, 0, 1);
    delete tiff.ReadImage(&file, 0, 4);
    delete tiff.ReadImage16(&file, 0, nullptr);
    delete tiff.ReadImageFitted(&file, 0, XpSize(40, 30));
    delete tiff.ReadThumbnail(&file, 0);
    XpSharedPtr<XpTiffTagManager> tags = tiff.ReadTags(&file, 0);
    delete tiff.ReadIccProfile(&file, 0);
    xpfuzz::PopPool(pool);
    return 0;
}
