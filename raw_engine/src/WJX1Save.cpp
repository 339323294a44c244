// Saving a ".wjx" file: the settings go into a descrambled copy of the whole
// file, which is scrambled again and put in place of the target through a
// new file in the same folder and one rename, so a failure at any point
// leaves the target as it was.
#include <memory>

#include "Adjuster.h"
#include "File.h"
#include "IFD.h"
#include "ReplaceFile.h"
#include "TIFF.h"
#include "TIFFBase.h"
#include "ToneCurveData.h"
#include "WJX1.h"
#include "WJX1Settings.h"

namespace voxa_tavik {

int WJX1::Save(const char* path, int mode)
{
    if (mode == 2) return WriteWj2(path);
    if (!m_opened || !m_currentAdjuster) return kRawInvalid;

    // 1. The whole file, as it is now.
    std::unique_ptr<uint8_t[]> whole;
    uint32_t size = 0;
    if (const int status = ReadOwnFile(&whole, &size)) return status;
    uint8_t* const copy = whole.get();

    // 2. Settings edited in the clear, in memory only.
    DescrambleBlocks(copy);
    TIFFBase base;
    TIFF tiff;
    if (!base.AttachMemory(copy, static_cast<int>(size)) || !tiff.Parse(&base)) return kRawInvalid;
    IFD* ifd0 = tiff.GetIFD0();
    ifd0->SetValueOffset(TiffFromQuarterTurns(m_orientation), 274);
    IFD user;
    if (!user.Parse(&base, m_userSettingsOffset)) return kRawInvalid;
    if (!wjx1::WriteUserSettings(user, *m_currentAdjuster, m_toneCurves, m_curveOption)) return kRawInvalid;
    ifd0->Write();
    user.Write();
    Descramble(copy + m_block2Start, copy + m_block2End, m_block2Key);
    Descramble(copy + m_block1Start, copy + m_block1End, m_block1Key);

    return ReplaceFile(path ? path : m_path.get(), copy, size, &m_lastError, m_syncOnSave) ? kRawOk : kRawFileError;
}

} // namespace voxa_tavik
