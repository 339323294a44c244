// The imaging tag model on any bytes held in a memory file: Read in each
// maker-note mode, every tag's value texts and typed look-ups, a clone,
// Write and Read back; then the in-place edits on a copy of the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include <vector>

#include "XpDateTime.h"
#include "XpMemoryFile.h"
#include "XpTiffTagManager.h"

namespace {

// Runs one input through the tag model in two stages. For each maker-note mode it reads the bytes,
// walks the tags and a clone of them, writes the set out and reads that back; a written set that
// fails to read, or has another number of IFDs, ends in Broken, whose abort the fuzzer records as
// a crash. Input that Read rejects is no finding. The second stage runs the in-place updates on a
// copy.
[[noreturn]] void Broken(const char* what, long long value)
{
    std::fprintf(stderr, "xp-fuzz: %s (%lld)\n", what, value);
    std::abort();
}

void WalkIFD(const XpTiffTagIFD* ifd, int depth)
{
    // Pointer tags lead to further IFDs, so the depth limit ends the recursion: levels 0 to 20 are
    // walked, level 21 returns at once.
    if (!ifd || depth > 20) return;
    for (unsigned i = 0; i < ifd->GetCount(); ++i) {
        XpTiffTagDataBase* tag = ifd->GetAt(i);
        if (!tag) continue;
        const uint32_t count = tag->GetCount();
        (void)tag->GetByteSize();
        // The count comes from the input and may be huge; four values per tag keep a run short.
        for (uint32_t k = 0; k < count && k < 4; ++k) (void)tag->GetValueText(static_cast<int>(k));
        // The type code is what justifies the downcast to the IFD-holding tag class.
        if (tag->GetType() == XP_TIFF_IFD_POINTER) {
            const XpTiffTagDataIFD* p = static_cast<const XpTiffTagDataIFD*>(tag);
            for (unsigned k = 0; k < p->GetIFDCount(); ++k) WalkIFD(p->GetIFD(k), depth + 1);
        }
    }
    (void)ifd->GetAscii(306, true);
    (void)ifd->GetShort(274, true);
    (void)ifd->GetLong(513, true);
    (void)ifd->GetRational(33434, true);
    (void)ifd->GetSRational(37377, true);
    (void)ifd->GetWrittenSize(true);
}

void Walk(const XpTiffTagManager& tags)
{
    for (unsigned i = 0; i < tags.GetIFDCount(); ++i) WalkIFD(tags.GetIFD(i), 0);
    (void)tags.FindTag(XP_TIFF_TAG_MAKERNOTE, true);
    (void)tags.GetExposureTimeText();
    (void)tags.GetMakerNoteColorMode();
    (void)tags.GetMakerNoteText();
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
    for (int mode = XP_MAKERNOTE_DROP; mode <= XP_MAKERNOTE_BARE_IFD; ++mode) {
        XpMemoryFile file(const_cast<uint8_t*>(data), static_cast<long long>(size));
        XpTiffTagManager tags;
        // Another mode may still accept the same bytes, so go on rather than return.
        if (!tags.Read(&file, mode)) continue;
        Walk(tags);
        XpTiffTagManager* clone = tags.Clone();
        if (clone) Walk(*clone);
        delete clone;

        // What the writer makes from a tag set must read back whole.
        XpMemoryFile out;
        const int written = tags.Write(&out);
        if (written <= 0) continue;
        // Writing moved the position; go back to the start before the file serves as input.
        out.Seek(0, 0);
        XpTiffTagManager back;
        if (!back.Read(&out, mode)) Broken("written tag set does not read back", written);
        if (back.GetIFDCount() != tags.GetIFDCount()) Broken("IFDs read back", back.GetIFDCount());
        Walk(back);
    }

    // The updates write into their buffer, and libFuzzer's input must stay unchanged. They share
    // this copy, so each one works on what the earlier ones left.
    std::vector<uint8_t> copy(data, data + size);
    XpMemoryFile file(copy.data(), static_cast<long long>(copy.size()));
    const XpDateTime when(2021, 6, 7, 8, 9, 10);
    (void)XpTiffTagManager::UpdateOrientation(&file, 0, 1, false);
    (void)XpTiffTagManager::UpdateOrientation(&file, 0, 3, true);
    (void)XpTiffTagManager::UpdateDateTime(&file, 0, when);
    (void)XpTiffTagManager::UpdateSoftware(&file, 0, "Tv");
    (void)XpTiffTagManager::UpdateSoftware(&file, 0, "A longer software name");
    (void)XpTiffTagManager::UpdateDateTimeOriginal(&file, 0, when);
    (void)XpTiffTagManager::UpdateDateTimeDigitized(&file, 0, when);
    (void)XpTiffTagManager::UpdateColorSpace(&file, 0, 1);
    xpfuzz::PopPool(pool);
    return 0;
}
