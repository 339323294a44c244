// The raw engine's TIFF model on any bytes: header and both directories,
// every entry's values at every placement, the sub-directories the raw
// readers follow, and in-place edits of the copy (the save path's writes).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Entry.h"
#include "IFD.h"
#include "TIFF.h"
#include "TIFFBase.h"

using namespace voxa_tavik;

namespace {

void Walk(IFD& ifd)
{
    const int count = ifd.GetCount();
    for (int i = 0; i < count; ++i) {
        Entry* e = ifd.GetEntry(i);
        if (!e) std::abort();  // i is below the count
        for (int placement = Entry::Auto; placement <= Entry::Offset; ++placement) {
            delete[] e->GetString(placement);
            const int n = e->count < 8 ? static_cast<int>(e->count) : 8;
            for (int k = 0; k < n; ++k) (void)e->GetValue(k, placement);
            (void)e->GetValue(0, placement, 8, 0);
            (void)e->GetValue(static_cast<int>(e->count & 0x7FFFFFFF), placement, 1, 0);
        }
        for (int b = -1; b < 5; ++b) (void)e->GetByte(b);
        for (int h = -1; h < 3; ++h) (void)e->GetShort(h);
        (void)ifd.GetValueCount(e->tag);
        delete[] ifd.GetString(e->tag);
        (void)ifd.GetByte(e->tag, 2);
    }
}

void Edit(IFD& ifd)
{
    const int count = ifd.GetCount();
    for (int i = 0; i < count && i < 8; ++i) {
        Entry* e = ifd.GetEntry(i);
        e->SetValue(0x5A5A5A5A, 0);
        e->SetValue(7, 1, Entry::Offset, 2, 0);
    }
    ifd.SetString("edited text", 305);
    ifd.SetString("ab", 306);
    ifd.AddEntry(274, 3, 1, 6);
    ifd.RemoveEntry(256);
    ifd.Write();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF) return 0;
    std::vector<uint8_t> copy(data, data + size);
    TIFFBase base;
    if (!base.AttachMemory(copy.data(), static_cast<int>(copy.size()))) return 0;
    TIFF tiff;
    if (!tiff.Parse(&base)) return 0;
    IFD* top[2] = {tiff.GetIFD0(), tiff.GetIFD1()};
    for (IFD* ifd : top) {
        Walk(*ifd);
        // The directories the raw readers reach through IFD0: Exif, the
        // raw SubIFD and the private block's directory.
        for (uint16_t tag : {uint16_t(34665), uint16_t(330), uint16_t(50740), uint16_t(37500)}) {
            const int32_t at = ifd->GetValue(tag);
            if (at <= 0) continue;
            IFD sub;
            if (sub.Parse(&base, static_cast<uint32_t>(at))) Walk(sub);
        }
    }
    Edit(*tiff.GetIFD0());
    Edit(*tiff.GetIFD1());
    TIFF again;
    if (again.Parse(&base)) Walk(*again.GetIFD0());
    return 0;
}
