// JPEG reading from a memory file: the image at each reduction, the 16-bit
// working image, the fitted image, the Exif thumbnail, the tag set and the
// embedded ICC profile.
#include <cstdint>

#include "FuzzSupport.h"

#include "XpImageIoJpeg.h"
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
    XpImageIoJpeg jpeg;
    for (int reduction : {1, 2, 4, 8}) delete jpeg.ReadImage(&file, 0, reduction);
    delete jpeg.ReadImage16(&file, 0, nullptr);
    delete jpeg.ReadImage16(&file, 0, nullptr, 4);
    delete jpeg.ReadImageFitted(&file, 0, XpSize(40, 30));
    delete jpeg.ReadThumbnail(&file, 0);
    XpSharedPtr<XpTiffTagManager> tags = jpeg.ReadTags(&file, 0);
    delete jpeg.ReadIccProfile(&file, 0);
    xpfuzz::PopPool(pool);
    return 0;
}
