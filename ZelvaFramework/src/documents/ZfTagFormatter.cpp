// ZfTagFormatter: which IFD a tag is read from, how each kind of value
// becomes text, and the unit marks of the camera settings.
#include "ZfTagFormatter.h"

#include "ZfApplication.h"
#include "ZfStringsManager.h"

#include "XpDateTime.h"
#include "XpTiffTagData.h"
#include "XpTiffTagIFD.h"
#include "XpTiffTagManager.h"

#include <cmath>

namespace {

// Tag numbers of TIFF 6.0 and Exif 2.2 that get special treatment.
enum : int {
    kTagMake = 271,
    kTagModel = 272,
    kTagOrientation = 274,
    kTagDateTime = 306,
    kTagExposureTime = 33434,
    kTagFNumber = 33437,
    kTagExifIfd = 34665,
    kTagExposureProgram = 34850,
    kTagDateTimeOriginal = 36867,
    kTagDateTimeDigitized = 36868,
    kTagShutterSpeedValue = 37377,
    kTagApertureValue = 37378,
    kTagExposureBiasValue = 37380,
    kTagMaxApertureValue = 37381,
    kTagMeteringMode = 37383,
    kTagLightSource = 37384,
    kTagFlash = 37385,
    kTagFocalLength = 37386,
    kTagColorSpace = 40961,
    kTagSceneCaptureType = 41990,
    kTagWhiteBalance = 41987,
    kTagContrast = 41992,
    kTagSaturation = 41993,
    kTagSharpness = 41994,
};

// Flash bits: fired, the two mode bits, red-eye reduction.
constexpr unsigned kFlashFired = 0x01;
// The mode sits in bits 3 and 4, so it is shifted down before masking. Flags of 0x59 give 0x59 >>
// 3 = 11 and 11 & 3 = 3, with the fired and red-eye bits set as well.
constexpr int kFlashModeShift = 3;
constexpr unsigned kFlashModeMask = 3;
constexpr unsigned kFlashRedEye = 0x40;

const char kExifDateFormat[] = "%04d:%02d:%02d %02d:%02d:%02d";

// These four are looked up in IFD 0; FormatTag looks up the rest in the Exif IFD.
bool IsIfd0Tag(int tag) {
    return tag == kTagMake || tag == kTagModel || tag == kTagOrientation || tag == kTagDateTime;
}

// The strings section of an enumerated tag; null for the others.
const char* EnumerationSection(int tag) {
    // The result does two jobs: it starts the string key, and a non-null value sends FormatTag to
    // FormatEnumeration. A tag added here also needs strings under that section, or its raw values
    // are shown.
    switch (tag) {
        case kTagOrientation:
            return "TiffTag";
        case kTagExposureProgram:
        case kTagMeteringMode:
        case kTagLightSource:
        case kTagColorSpace:
        case kTagWhiteBalance:
        case kTagSceneCaptureType:
        case kTagContrast:
        case kTagSaturation:
        case kTagSharpness:
            return "ExifTag";
        default:
            return nullptr;
    }
}

bool HasStringKey(const XpString& key) {
    ZfApplication* application = ZfGetApplication();
    // With no application the answer is false, so FormatEnumeration falls back to raw values.
    return application != nullptr && application->GetStringsManager()->HasString(key.c_str());
}

// The first element of a numeric tag as a double. Every tag object holds at
// least one element (count + 1 of them), so element 0 is always there.
double FirstNumber(XpTiffTagDataBase* data) {
    // Types without a case, text among them, give 0.0, as do missing values and a zero
    // denominator. The switch must match the stored type, because the cast decides how many bytes
    // are read.
    const void* values = data->GetValues();
    if (values == nullptr) return 0.0;
    switch (data->GetType()) {
        case XP_TIFF_BYTE:
            return *static_cast<const uint8_t*>(values);
        case XP_TIFF_SHORT:
            return *static_cast<const uint16_t*>(values);
        case XP_TIFF_LONG:
            return *static_cast<const uint32_t*>(values);
        case XP_TIFF_SLONG:
            return *static_cast<const int32_t*>(values);
        case XP_TIFF_FLOAT:
            return *static_cast<const float*>(values);
        case XP_TIFF_DOUBLE:
            return *static_cast<const double*>(values);
        case XP_TIFF_RATIONAL: {
            const XpTiffRational& r = *static_cast<const XpTiffRational*>(values);
            return r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / r.denominator;
        }
        case XP_TIFF_SRATIONAL: {
            const XpTiffSRational& r = *static_cast<const XpTiffSRational*>(values);
            return r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / r.denominator;
        }
        default:
            return 0.0;
    }
}

}  // namespace

// The manager is held by shared pointer because the two IFD pointers are plain pointers obtained
// through it. With a null manager both stay null, and the lookups then yield empty text.
ZfTagFormatter::ZfTagFormatter(const XpSharedPtr<XpTiffTagManager>& tagManager)
    : m_pTagManager(tagManager), m_pIfd0(nullptr), m_pExifIfd(nullptr) {
    if (m_pTagManager.get() == nullptr) return;
    m_pIfd0 = m_pTagManager->GetIFD(0);
    m_pExifIfd = FindExifIfd(m_pTagManager.get());
}

ZfTagFormatter::~ZfTagFormatter() { m_pTagManager = XpSharedPtr<XpTiffTagManager>(); }

const XpTiffTagIFD* ZfTagFormatter::FindExifIfd(const XpTiffTagManager* manager) {
    if (manager == nullptr) return nullptr;
    XpTiffTagDataBase* pointer = manager->FindTag(kTagExifIfd, true);
    // A damaged file may carry 34665 as a plain value rather than a pointer.
    if (pointer == nullptr || pointer->GetType() != XP_TIFF_IFD_POINTER) return nullptr;
    // The cast is valid only because the type was checked just above.
    const XpTiffTagDataIFD* owner = static_cast<const XpTiffTagDataIFD*>(pointer);
    return owner->GetIFDCount() > 0 ? owner->GetIFD(0) : nullptr;
}

// Looks for a "/Other" key to learn whether the tag has named values. For metering mode 5 it tests
// "ExifTag/37383/Other", then asks ZfGetString for "ExifTag/37383" with "5". An absent tag gives
// an empty string.
XpString ZfTagFormatter::FormatEnumeration(const XpTiffTagIFD* ifd, const char* section, int tag) const {
    if (ifd == nullptr) return XpString();
    XpTiffTagDataBase* data = ifd->FindTag(tag, false);
    if (data == nullptr) return XpString();
    const XpString text = data->GetValueText(0);
    XpString key;
    key.Format("%s/%d", section, tag);
    XpString other = key;
    other += "/Other";
    if (HasStringKey(other)) return ZfGetString(key.c_str(), text.c_str());
    // No names for this tag: the raw values.
    XpString result = text;
    // Further elements are joined with commas, so three values read "1, 2, 3". ASCII and undefined
    // data are left out because their count is in bytes, not in separate values.
    if (data->GetType() != XP_TIFF_ASCII && data->GetType() != XP_TIFF_UNDEFINED) {
        for (uint32_t i = 1; i < data->GetCount(); ++i) {
            const XpString more = data->GetValueText(static_cast<int>(i));
            result.AppendFormat(", %s", more.c_str());
        }
    }
    return result;
}

// Tries the special cases first (enumerations, exposure time, flash), then formats by stored type
// and finally adds the unit mark. An empty string means there is nothing to show.
XpString ZfTagFormatter::FormatTag(int tag) const {
    const XpTiffTagIFD* ifd = IsIfd0Tag(tag) ? m_pIfd0 : m_pExifIfd;
    if (const char* section = EnumerationSection(tag)) return FormatEnumeration(ifd, section, tag);

    // Both tags show the same text, which the manager supplies, so neither is looked up in the IFD
    // here.
    if (tag == kTagExposureTime || tag == kTagShutterSpeedValue) {
        if (m_pTagManager.get() == nullptr) return XpString();
        XpString text = m_pTagManager->GetExposureTimeText();
        if (!text.IsEmpty()) {
            text += " ";
            text += ZfGetString("InformationPanel/Second");
        }
        return text;
    }
    // Flash needs several texts, which FormatFlash produces; a single string cannot carry them.
    if (tag == kTagFlash) return XpString();

    if (ifd == nullptr) return XpString();
    XpTiffTagDataBase* data = ifd->FindTag(tag, false);
    // The tag number is replaced along with the data, so the fallback value goes through the APEX
    // conversion below. An aperture value of 4/1 becomes sqrt(2)^4 and is shown as "F4.0".
    if (data == nullptr && tag == kTagFNumber) {
        tag = kTagApertureValue;
        data = ifd->FindTag(tag, false);
    }
    if (data == nullptr) return XpString();

    XpString text;
    const void* values = data->GetValues();
    if (data->GetType() == XP_TIFF_RATIONAL && values != nullptr) {
        const XpTiffRational& r = *static_cast<const XpTiffRational*>(values);
        double v = 0.0;
        // A zero denominator skips the power as well. Otherwise the 0 would turn into sqrt(2)^0 =
        // 1 and show "F1.0" instead of "F0.0".
        if (r.denominator != 0) {
            v = static_cast<double>(r.numerator) / r.denominator;
            // APEX aperture values: the f-number is sqrt(2) to the power v.
            if (tag == kTagMaxApertureValue || tag == kTagApertureValue) v = std::pow(std::sqrt(2.0), v);
        }
        text.Format("%.1lf", v);
    } else if (data->GetType() == XP_TIFF_SRATIONAL && values != nullptr) {
        const XpTiffSRational& r = *static_cast<const XpTiffSRational*>(values);
        const double v = r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / r.denominator;
        text.Format("%.1lf", v);
    } else {
        text = data->GetValueText(0);
        if (tag == kTagDateTime || tag == kTagDateTimeOriginal || tag == kTagDateTimeDigitized) {
            XpDateTime when;
            // Text that does not parse as an Exif date stays as it was read.
            if (when.Parse(text, kExifDateFormat)) {
                const XpString shown = when.FormatDateTime();
                if (!shown.IsEmpty()) text = shown;
            }
        }
    }

    // Must come before the marks: an absent value would otherwise show as a bare "F" or " mm", and
    // text[0] below needs a character.
    if (text.IsEmpty()) return text;
    if (tag == kTagFNumber || tag == kTagApertureValue || tag == kTagMaxApertureValue) {
        XpString marked("F");
        marked += text.c_str();
        return marked;
    }
    if (tag == kTagFocalLength) {
        text += " mm";
    } else if (tag == kTagExposureBiasValue) {
        text += " EV";
        // Only the minus sign comes from the formatting, so the plus is added here: 1/3 gives
        // "+0.3 EV", -1/3 gives "-0.3 EV" and zero gives "+0.0 EV".
        if (text[0] != '-') {
            XpString marked("+");
            marked += text.c_str();
            return marked;
        }
    }
    return text;
}

// Appends to the caller's list without clearing it. Flash adds three texts in a fixed order
// (fired, mode, red-eye), or none without an Exif IFD. Any other tag adds exactly one, which may
// be empty.
void ZfTagFormatter::FormatFlash(int tag, std::vector<XpString>& texts) const {
    if (tag != kTagFlash) {
        texts.push_back(FormatTag(tag));
        return;
    }
    const XpTiffTagIFD* exif = FindExifIfd(m_pTagManager.get());
    if (exif == nullptr) return;
    const unsigned flags = exif->GetShort(kTagFlash, false);
    if (flags & kFlashFired) {
        texts.push_back(ZfGetString("InformationPanel/Flash/Used"));
    } else {
        texts.push_back(ZfGetString("InformationPanel/Flash/NotUsed"));
    }
    // The mode number, 0 to 3, is passed as the value that picks the text under the flash key.
    XpString mode;
    mode.Format("%u", (flags >> kFlashModeShift) & kFlashModeMask);
    texts.push_back(ZfGetString("InformationPanel/Flash", mode.c_str()));
    // On and Off here refer to red-eye reduction and do not depend on whether the flash fired.
    if (flags & kFlashRedEye) {
        texts.push_back(ZfGetString("InformationPanel/Flash/On"));
    } else {
        texts.push_back(ZfGetString("InformationPanel/Flash/Off"));
    }
}

// Returns the stored number with no APEX conversion: an aperture value of 5/1 gives 5.0 here,
// while FormatTag shows "F5.7". A result of 0.0 can mean a real zero, a missing tag or a type that
// is not numeric.
double ZfTagFormatter::GetNumber(int tag) const {
    if (m_pTagManager.get() == nullptr) return 0.0;
    XpTiffTagDataBase* data = m_pTagManager->FindTag(tag, true);
    return data == nullptr ? 0.0 : FirstNumber(data);
}
