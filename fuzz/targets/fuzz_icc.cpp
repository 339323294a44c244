// The ICC profile parser on bytes in a memory file: the whole profile with
// its tag table and description, then each tag-data reader on the bytes.
#include <cstdint>

#include "FuzzSupport.h"

#include "XpIccProfile.h"
#include "XpMemoryFile.h"

namespace {

// Takes the whole input as one element of type T, which needs a default constructor and a
// Read(file, length). Each call builds its own file, so no read position carries over between
// readers.
template <class T>
void ReadElement(const uint8_t* data, size_t size)
{
    XpMemoryFile file(const_cast<uint8_t*>(data), static_cast<long long>(size));
    T element;
    (void)element.Read(&file, static_cast<unsigned>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpfuzz::StartGnustep();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* pool = xpfuzz::PushPool();
    {
        // The block destroys the file, profile and tags before the pool is popped.
        XpMemoryFile file(const_cast<uint8_t*>(data), static_cast<long long>(size));
        icc_profile profile;
        (void)profile.Read(&file);
        // Runs even if Read failed, so the getters also meet a partly filled profile.
        for (const XpString& signature : profile.GetTagSignatures()) {
            icc_tag tag = profile.GetTag(signature);
            (void)tag.GetTypeSignature();
            // Built from every tag, whatever its type signature.
            textDescriptionType desc(tag);
            (void)desc.GetText();
        }
        (void)profile.HasTag("desc");
        (void)profile.GetHeader().GetProfileSize();
    }
    // These readers get the raw input directly, so it needs no valid header or tag table to reach
    // them.
    ReadElement<curveType>(data, size);
    ReadElement<parametricCurveType>(data, size);
    ReadElement<s15Fixed16ArrayType>(data, size);
    ReadElement<multiLocalizedUnicodeType>(data, size);
    ReadElement<textType>(data, size);
    ReadElement<textDescriptionType>(data, size);
    ReadElement<XYZType>(data, size);
    xpfuzz::PopPool(pool);
    return 0;
}
