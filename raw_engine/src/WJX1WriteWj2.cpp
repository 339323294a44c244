// Writing a ".wj2" file from an opened ".wjx" file: a copy of the built-in
// template for the camera model gets the shot's Exif values, the
// orientation, the user's settings, the colour mode's chip state and the
// descrambled mosaic, and is put in place of the target through a new file
// and one rename.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Adjuster.h"
#include "AsicReg.h"
#include "Entry.h"
#include "File.h"
#include "IFD.h"
#include "ReplaceFile.h"
#include "TIFF.h"
#include "TIFFBase.h"
#include "WJX1.h"
#include "WJX2.h"
#include "Wj2Registers.h"
#include "Wj2Templates.h"

namespace voxa_tavik {

namespace {

// The copies below return whether the template's entry now holds the
// source's value; one that does not is left out of the written file.

// Both files hold the tag: the two 32-bit words of the rational.
bool CopyRational(IFD& from, IFD& to, uint16_t tag) {
    Entry* s = from.FindEntry(tag);
    Entry* d = to.FindEntry(tag);
    if (!s || !d) return false;
    const uint32_t w0 = s->base->ReadUInt32(s->value);
    const uint32_t w1 = s->base->ReadUInt32(s->value + 4);
    d->base->WriteUInt32(d->value, w0);
    d->base->WriteUInt32(d->value + 4, w1);
    return true;
}

// The source's first value, unless it reads as -1.
bool CopyShort(IFD& from, IFD& to, uint16_t tag) {
    if (!from.FindEntry(tag) || !to.FindEntry(tag)) return false;
    const int32_t v = from.GetValue(tag, 0);
    if (v == -1) return false;
    to.SetValue(static_cast<uint32_t>(v), tag, 0);
    return true;
}

// Both hold the tag with equal counts: the bytes, one by one. Otherwise the
// template's blank date stays: blanks are how Exif says a date is unknown.
void CopyBytes(IFD& from, IFD& to, uint16_t tag) {
    Entry* s = from.FindEntry(tag);
    Entry* d = to.FindEntry(tag);
    if (!s || !d || s->count != d->count || s->count > 0xFFFF) return;
    for (int i = 0; i < static_cast<int>(s->count); ++i)
        d->SetValue(static_cast<uint32_t>(s->GetValue(i, Entry::Auto, 1)), i, Entry::Auto, 1);
}

// Leaves the tags out of the directory at `offset`: the entries behind
// close up, the next-directory offset follows them, and the freed entry
// bytes and the removed entries' values stored behind the directory are
// cleared, so nothing of them stays in the file.
void LeaveOut(TIFFBase& base, IFD& dir, uint32_t offset, const std::vector<uint16_t>& tags) {
    const uint32_t before = static_cast<uint32_t>(dir.GetCount());
    const uint32_t next = dir.GetNext();
    for (uint16_t tag : tags) {
        Entry* e = dir.FindEntry(tag);
        if (!e) continue;
        const uint64_t bytes = uint64_t(Entry::TypeSize(e->type)) * e->count;
        if (bytes > 4)
            for (uint64_t i = 0; i < bytes; ++i) base.WriteUInt8(static_cast<uint32_t>(e->value + i), 0);
        (void)dir.RemoveEntry(tag);
    }
    dir.Write();
    const uint32_t end = offset + 2 + 12 * static_cast<uint32_t>(dir.GetCount());
    base.WriteUInt32(end, next);
    for (uint32_t p = end + 4; p < offset + 2 + 12 * before + 4; ++p) base.WriteUInt8(p, 0);
}

// Room for a camera model name longer than a template's own, in the bytes
// the format leaves free behind the user-settings area.
constexpr uint32_t kModelRoom = 256;

// The source's model name in the template's 272 of IFD0 and IFD1 (the
// thumbnail's), each entry's own room cleared first: in the value field
// for up to 3 characters, in the entry's room when it fits, else in the
// shared room at `room`. False when there is no name (or an empty one) or
// it is longer than any room: the caller leaves 272 out.
bool WriteModelName(IFD& dir, const char* name, uint32_t room) {
    Entry* e = dir.FindEntry(272);
    if (!e || !name || !name[0]) return false;
    const uint64_t length = std::strlen(name) + 1;
    if (length > kModelRoom) return false;
    if (e->count > 4)
        for (uint32_t i = 0; i < e->count; ++i) e->base->WriteUInt8(e->value + i, 0);
    if (length > e->count && length > 4) dir.SetValueOffset(room, 272);
    dir.SetString(name, 272, Entry::Auto);
    return true;
}

} // namespace

int WJX1::WriteWj2(const char* path) {
    if (!m_opened || !path) return kRawInvalid;
    if (m_rawDataSize <= 0) return kRawInvalid;

    // 1. The template, with room for the mosaic behind it.
    uint32_t templateSize = 0;
    const uint8_t* source = wj2::TemplateBytes(m_modelNumber, &templateSize);
    if (!source) return kRawNotOffered;
    const uint64_t total = uint64_t(templateSize) + uint64_t(m_rawDataSize);
    if (total > 0x7FFFFFFFu) return kRawInvalid;
    const std::unique_ptr<uint8_t[]> outCopy(new uint8_t[static_cast<size_t>(total)]);
    uint8_t* const out = outCopy.get();
    std::memcpy(out, source, templateSize);

    // 2. The template's directories.
    TIFFBase tb;
    TIFF tiff;
    if (!tb.AttachMemory(out, static_cast<int>(templateSize)) || !tiff.Parse(&tb)) return kRawNotOffered;
    IFD* ifd0 = tiff.GetIFD0();
    IFD* ifd1 = tiff.GetIFD1();
    IFD rawDir, exifDir, makerDir, privateDir;
    if (!rawDir.Parse(&tb, static_cast<uint32_t>(ifd0->GetValue(330, 0))) ||
        !exifDir.Parse(&tb, static_cast<uint32_t>(ifd0->GetValueOffset(34665))) ||
        !makerDir.Parse(&tb, static_cast<uint32_t>(exifDir.GetValueOffset(37500))) ||
        !privateDir.Parse(&tb, static_cast<uint32_t>(ifd0->GetValueOffset(50740))))
        return kRawNotOffered;
    const uint32_t userOffset = static_cast<uint32_t>(privateDir.GetValueOffset(0x7240));

    // 3. The ".wjx" file's Exif values.
    File file;
    if (!file.Open(m_path.get(), 0)) {
        m_lastError = file.GetLastError();
        return kRawFileError;
    }
    TIFFBase fb;
    TIFF wjx;
    if (!fb.AttachFile(&file) || !wjx.Parse(&fb)) return kRawInvalid;
    IFD srcExif, srcMaker;
    if (!srcExif.Parse(&fb, static_cast<uint32_t>(wjx.GetIFD0()->GetValueOffset(34665))) ||
        !srcMaker.Parse(&fb, static_cast<uint32_t>(srcExif.GetValueOffset(37500))))
        return kRawInvalid;

    // 4. Shot values, in this order. The template's own values are
    // placeholders: every entry the source does not hold is left out, so the
    // file states nothing the camera did not record.
    std::vector<uint16_t> unknown;
    for (const uint16_t tag : {33434, 33437})
        if (!CopyRational(srcExif, exifDir, tag)) unknown.push_back(tag);
    for (const uint16_t tag : {34850, 34855})
        if (!CopyShort(srcExif, exifDir, tag)) unknown.push_back(tag);
    CopyBytes(srcExif, exifDir, 36867);
    CopyBytes(srcExif, exifDir, 36868);
    for (const uint16_t tag : {37380, 37381})
        if (!CopyRational(srcExif, exifDir, tag)) unknown.push_back(tag);
    for (const uint16_t tag : {37383, 37384, 37385})
        if (!CopyShort(srcExif, exifDir, tag)) unknown.push_back(tag);
    if (!CopyRational(srcExif, exifDir, 37386)) unknown.push_back(37386);
    for (const uint16_t tag : {41985, 41986, 41987, 41990})
        if (!CopyShort(srcExif, exifDir, tag)) unknown.push_back(tag);
    // Contrast, Saturation, Sharpness from camera entries 81, 80, 82.
    const struct { uint16_t tag; int32_t level; } levels[] = {
        {41992, m_exifSaturation}, {41993, m_exifContrast}, {41994, m_exifSharpness}};  // 81, 80, 82
    for (const auto& l : levels) {
        if (l.level == kNoExifLevel)
            unknown.push_back(l.tag);
        else
            exifDir.SetValue(static_cast<uint32_t>(l.level), l.tag, 0);
    }
    LeaveOut(tb, exifDir, static_cast<uint32_t>(ifd0->GetValueOffset(34665)), unknown);
    (void)file.Close(); // read only: a failed close loses nothing

    // The camera's model, by name and by number, is the source's.
    const uint32_t modelRoom = userOffset + WJX2::kUserAreaSize;
    if (uint64_t(modelRoom) + kModelRoom > static_cast<uint32_t>(ifd0->GetValue(330, 0))) return kRawNotOffered;
    const char* model = GetModelName();
    for (IFD* dir : {ifd0, ifd1}) {
        if (!WriteModelName(*dir, model, modelRoom))
            LeaveOut(tb, *dir, dir == ifd0 ? tb.ReadUInt32(4) : ifd0->GetNext(), {272});
    }
    makerDir.SetValue(static_cast<uint32_t>(m_modelNumber), 0xB001, 0);

    // 5. Where the mosaic goes.
    if (!rawDir.FindEntry(273)) return kRawNotOffered;
    const uint32_t mosaicAt = static_cast<uint32_t>(rawDir.GetValue(273, 0));
    if (uint64_t(mosaicAt) + uint64_t(m_rawDataSize) > total) return kRawNotOffered;

    // 6. The template's private block, in the clear.
    if (privateDir.GetValue(0x7220, 0) != 1) return kRawInvalid;
    const int32_t blockStart = privateDir.GetValue(0x7200, 0);
    const int32_t blockLength = privateDir.GetValue(0x7201, 0);
    if (blockStart < 0 || blockLength < 0 || int64_t(blockStart) + blockLength > int64_t(templateSize)) return kRawInvalid;
    const uint32_t key = static_cast<uint32_t>(privateDir.GetValueOffset(0x7221));
    uint8_t* block = out + blockStart;
    Descramble(block, block + blockLength, key);
    IFD blockDir;
    if (!blockDir.Parse(&tb, static_cast<uint32_t>(blockStart))) return kRawInvalid;

    // 7. Orientation, and the geometry when the source's differs from the
    // template's, so the file describes the data behind it.
    const uint32_t orientation = TiffFromQuarterTurns(m_orientation);
    if (rawDir.GetValue(256, 0) != m_width || rawDir.GetValue(257, 0) != m_height) {
        rawDir.SetValue(static_cast<uint32_t>(m_width), 256, 0);
        rawDir.SetValue(static_cast<uint32_t>(m_height), 257, 0);
        rawDir.SetValue(static_cast<uint32_t>(m_height), 278, 0);
        rawDir.SetValue(static_cast<uint32_t>(m_rawDataSize), 279, 0);
    }
    for (IFD* dir : {ifd0, ifd1, &rawDir}) {
        dir->SetValue(orientation, 274, 0);
        dir->Write();
    }

    // 8. The user's settings.
    if (uint64_t(userOffset) + WJX2::kUserAreaSize > templateSize) return kRawNotOffered;
    WJX2::WriteUserSettings(tb, userOffset, *GetCurrentAdjuster(), m_toneCurves, m_curveOption);

    // 9. The mosaic, descrambled.
    const int status = ReadRawData(out + mosaicAt);
    if (status != kRawOk) return status;

    // 10./11. The colour-mode name in the maker note and the mode directory.
    const char* name = GetCurrentAdjuster()->GetColorMode() == 3 ? "Real" : "Standard";
    makerDir.SetString(name, 0xB020);
    makerDir.Write();
    IFD modeDir;
    if (!modeDir.Parse(&tb, static_cast<uint32_t>(blockDir.GetValueOffset(wj2::kTagModeDirs)))) return kRawNotOffered;
    modeDir.SetString(name, wj2::kTagModeName, Entry::Offset);

    // 12. The chip state and the presets of the file's colour mode.
    Adjuster* mode = GetFileColorModeAdjuster();
    if (!mode || !mode->m_pCurves || !mode->m_pRegisters) return kRawNotOffered;
    wj2::WriteModeRegisters(blockDir, modeDir, *mode->m_pRegisters);
    wj2::WriteModeCurves(modeDir, mode->m_pCurves);
    // The camera's white-balance presets in place of the template's (16-bit
    // values in the file).
    for (const wj2::PresetTag& p : wj2::kPresetTags)
        for (int c = 0; c < 3; ++c) {
            const int32_t gain = mode->m_presetGains[p.slot][c];
            wj2::SetEntryValue(blockDir.FindEntry(p.tag), c,
                               static_cast<uint32_t>(gain < 0 ? 0 : gain > 0xFFFF ? 0xFFFF : gain));
        }
    blockDir.Write();
    modeDir.Write();

    // 13. Scrambled again.
    Descramble(block, block + blockLength, key);

    // 14. In place of the target.
    if (!ReplaceFile(path, out, static_cast<uint32_t>(total), &m_lastError, m_syncOnSave)) return kRawFileError;
    return kRawOk;
}

} // namespace voxa_tavik
