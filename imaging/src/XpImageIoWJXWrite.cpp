// Writing a developed raw file (".wj2"): the engine saves the source with
// the new settings and curves into a temporary file beside the destination
// (beside the file a link names); the file then gets a new preview and
// thumbnail in the JPEG areas the engine left, its date stamps and colour
// space, and is flushed and renamed over the destination in one step
// (PlatformReplaceFile.h). The destination is never deleted first, so a
// failure at any point leaves it as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Adjuster.h"
#include "PlatformReplaceFile.h"
#include "WJX.h"
#include "XpFile.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoWJX.h"
#include "XpMemoryFile.h"
#include "XpPixmapResample.h"
#include "XpResult.h"
#include "XpToneCurve.h"

using voxa_tavik::Adjuster;
using voxa_tavik::ToneCurveData;
using voxa_tavik::WJX;
using voxa_tavik::kRawNotOffered;
using voxa_tavik::kRawOk;

namespace {

int Report(XpImageIoProgressCallback* progress, int percent) {
    return progress ? progress->OnProgress(percent, 0) : 0;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// An Exif date text "YYYY:MM:DD HH:MM:SS" as a date; invalid when shorter.
XpDateTime ExifDate(const XpString& text) {
    if (text.GetLength() < 19) return XpDateTime();
    const char* s = text.c_str();
    auto number = [s](int at, int digits) {
        int v = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = s[at + i];
            if (c < '0' || c > '9') return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    const int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    const int h = number(11, 2), mi = number(14, 2), se = number(17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || se < 0) return XpDateTime();
    return XpDateTime(y, mo, d, h, mi, se);
}

// The record of one curve: at most 10 points (the first 9 and the last); a
// curve without points is written as the straight line.
void FillRecord(ToneCurveData* record, int index, XpToneCurve* curve) {
    record->Clear();
    record->m_curveIndex = index;
    record->m_kind = 2;
    const int n = curve ? curve->GetControlPointCount() : 0;
    if (n == 0) {
        record->m_pointCount = 2;
        record->m_points[1][0] = 511;
        record->m_points[1][1] = 511;
        record->m_range[0] = record->m_range[1] = 0;
        record->m_range[2] = record->m_range[3] = 511;
        return;
    }
    const std::vector<XpToneCurve::Point>& points = curve->GetControlPoints();
    auto coordinate = [](double v) {
        const double c = v * 511.0;
        return static_cast<uint16_t>(c < 0 ? 0 : c > 511 ? 511 : c);
    };
    const int kept = std::min(n, ToneCurveData::kMaxPoints);
    for (int i = 0; i < kept; ++i) {
        const XpToneCurve::Point& p = (i == kept - 1) ? points[size_t(n - 1)] : points[size_t(i)];
        record->m_points[i][0] = coordinate(p.x);
        record->m_points[i][1] = coordinate(p.y);
    }
    record->m_pointCount = kept;
    record->m_range[0] = record->m_points[0][0];
    record->m_range[1] = record->m_points[0][1];
    record->m_range[2] = record->m_points[kept - 1][0];
    record->m_range[3] = record->m_points[kept - 1][1];
}

// Encodes at quality 90, 80, ... 10 and writes the first JPEG that fits the
// area; nothing is written when none does.
void WriteIntoArea(XpAbstractFile* file, const XpPixmapRGBA8* pixmap, uint32_t offset, uint32_t length) {
    for (int quality = 90; quality >= 10; quality -= 10) {
        XpMemoryFile memory;
        XpImageIoJpeg jpeg;
        if (jpeg.WritePixmap(pixmap, &memory, quality) != 0) return;
        if (memory.GetSize() <= static_cast<long long>(length)) {
            if (file->Seek(offset, 0) == 0) {
                long long written = 0;
                if (file->Write(memory.GetData(), memory.GetSize(), &written) == 0) file->Flush();
            }
            return;
        }
    }
}

} // namespace

int XpImageIoWJX::WriteWj2(const XpString& source, XpDevelopmentParameters* parameters, int toTarget, int /*unused*/,
                           int quarterTurns, const XpString& target, XpSharedPtr<XpTiffTagManager>* sourceTags,
                           XpImageIoProgressCallback* progress) {
    const std::string destination = toTarget ? target.c_str() : source.c_str();
    if (PathExists(destination) && ::access(destination.c_str(), W_OK) != 0) return XP_E_FILE_ACCESS;
    if (!PathExists(source.c_str())) return XP_E_FILE_NOT_FOUND;

    // The caller's tag set must still describe the source.
    const bool hasSourceTags = sourceTags && *sourceTags != nullptr;
    XpString original, digitized;
    if (hasSourceTags) {
        XpTiffTagIFD* ifd0 = (*sourceTags)->GetIFD(0);
        if (ifd0) {
            original = ifd0->GetAscii(36867, true);
            digitized = ifd0->GetAscii(36868, true);
        }
        XpSharedPtr<XpTiffTagManager> now = ReadTags(source);
        XpTiffTagIFD* nowIfd0 = now != nullptr ? now->GetIFD(0) : nullptr;
        if (nowIfd0 && nowIfd0->GetAscii(36867, true) != original) return XP_E_FILE_WRITE;
    }

    // The temporary file, named for the engine's ".wj2" reader, which the
    // engine and the finishing step write by its path. Its destructor
    // removes it on every way out that does not commit it.
    platform_layer::FileReplacement replacement;
    if (const int error = replacement.Begin(destination, ".WJ2")) return XpErrnoToCode(error);
    if (const int error = replacement.CloseDescriptor()) return XpErrnoToCode(error);
    const std::string temporary = replacement.TemporaryPath();

    int result = Report(progress, 10);
    const bool started = result == 0;
    int status = kRawOk;
    int rawError = 0;
    int colorSpace = 1;
    if (result == 0) {
        WJX raw;
        status = OpenFacade(raw, source);
        if (status == kRawOk) {
            if (toTarget) raw.SetOrientation(quarterTurns);
            // A scratch file: the commit below flushes the finished file.
            raw.SetSyncOnSave(false);
            Adjuster* wanted = parameters ? parameters->GetCurrentAdjuster() : nullptr;
            if (wanted) {
                Adjuster* base = nullptr;
                Adjuster** adjusters = raw.GetAdjusters();
                const int mode = parameters->GetCurrentColorMode();
                for (int i = 0; adjusters && i < WJX::kMaxAdjusters && !base; ++i)
                    if (adjusters[i] && adjusters[i]->GetColorMode() == mode) base = adjusters[i];
                if (!base) base = raw.GetCurrentAdjuster();
                if (base) {
                    Adjuster copy(*base);
                    XpDevelopmentParameters::CopySettingValues(*wanted, copy);
                    raw.SetCurrentAdjuster(&copy);
                    colorSpace = copy.GetColorSpace() == 1 ? 0xFFFF : 1;
                }
            }
            // Records Y, R, G, B from the set's curves 3, 0, 1, 2.
            static const int kSetIndex[4] = {3, 0, 1, 2};
            ToneCurveData records[4];
            ToneCurveData* pointers[4];
            for (int k = 0; k < 4; ++k) {
                FillRecord(&records[k], k, parameters ? parameters->GetToneCurve(kSetIndex[k]) : nullptr);
                pointers[k] = &records[k];
            }
            raw.SetToneCurves(pointers);
            raw.SetCurveOption(0);
            try {
                status = raw.Save(temporary.c_str(), 2);
            } catch (...) {
                status = kRawNotOffered;
            }
            rawError = raw.GetLastError();
        }
        raw.Close();
        result = Report(progress, 50);
    }

    if (status == kRawOk && result == 0) result = FinishFile(temporary, hasSourceTags, original, digitized, colorSpace);

    if (started && status == kRawOk) {
        const int answer = Report(progress, 90);
        if (result == 0) result = answer;
    }
    if (status == kRawOk && result == 0) {
        // The finished file is on disk before it takes the destination's
        // name; the old destination is never removed first.
        const int error = replacement.Commit();
        if (error != 0) result = XpErrnoToCode(error);
    } else {
        replacement.Abort();
    }
    Report(progress, 99);
    ::usleep(300000);
    if (status != kRawOk) result = RawStatusToCode(status, true, rawError);
    return result;
}

int XpImageIoWJX::FinishFile(const std::string& path, bool stampDates, const XpString& original,
                             const XpString& digitized, int colorSpace) {
    XpFile file(path.c_str());
    int rc = file.Open(XP_FILE_READ | XP_FILE_WRITE);
    if (rc != 0) return rc;
    uint32_t previewAt = 0, previewLength = 0, thumbAt = 0, thumbLength = 0;
    const int wasWj2 = m_isWj2;
    m_isWj2 = 0;
    XpSharedPtr<XpTiffTagManager> tags = ReadTags(&file, 0);
    m_isWj2 = wasWj2;
    if (tags != nullptr) {
        if (XpTiffTagIFD* ifd0 = tags->GetIFD(0)) {
            GetTagUInt(ifd0, 513, &previewAt, false);
            GetTagUInt(ifd0, 514, &previewLength, false);
        }
        if (XpTiffTagIFD* ifd1 = tags->GetIFD(1)) {
            GetTagUInt(ifd1, 513, &thumbAt, false);
            GetTagUInt(ifd1, 514, &thumbLength, false);
        }
    }
    const long long size = file.GetSize();
    auto inside = [size](uint32_t at, uint32_t length) {
        return at > 0 && length > 0 && static_cast<long long>(at) + length <= size;
    };

    // New preview and thumbnail, both from a development fitted to 640 x 640.
    XpPixmapRGBA8* preview = DevelopFitted(XpString(path.c_str()), XpSize(640, 640), false);
    if (preview) {
        if (inside(previewAt, previewLength)) WriteIntoArea(&file, preview, previewAt, previewLength);
        const double pw = preview->GetWidth(), ph = preview->GetHeight();
        const double s = std::min(160.0 / pw, 120.0 / ph);
        int tw = static_cast<int>(s * pw), th = static_cast<int>(s * ph);
        if (tw > 151 && th > 111) {
            tw = 160;
            th = 120;
        }
        rc = XpResizePixmapRGBA8(preview, std::max(1, tw), std::max(1, th));
        if (rc == 0 && inside(thumbAt, thumbLength)) {
            XpPixmapRGBA8 frame;
            if (frame.Create(160, 120) != 0) {
                rc = XP_E_NO_MEMORY;
            } else {
                std::memset(frame.GetBuffer(), 0, size_t(frame.GetBufferSize()));
                XpPastePixmapRGBA8(&frame, preview, (160 - preview->GetWidth()) / 2, (120 - preview->GetHeight()) / 2);
                WriteIntoArea(&file, &frame, thumbAt, thumbLength);
            }
        }
        delete preview;
    }
    m_lastError = 0;
    if (rc == 0) {
        if (stampDates) {
            XpTiffTagManager::UpdateDateTime(&file, 0, XpDateTime::GetCurrentTime());
            const XpDateTime o = ExifDate(original), d = ExifDate(digitized);
            if (o.IsValid()) XpTiffTagManager::UpdateDateTimeOriginal(&file, 0, o);
            if (d.IsValid()) XpTiffTagManager::UpdateDateTimeDigitized(&file, 0, d);
        }
        XpTiffTagManager::UpdateColorSpace(&file, 0, colorSpace);
    }
    const int closed = file.Close();
    return rc != 0 ? rc : closed;
}
