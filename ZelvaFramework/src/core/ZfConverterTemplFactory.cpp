// The converter factories (see ZfConverterTemplFactory.h).
//
// Each inner factory maps its run-time request onto the compile-time
// parameters of one instantiation through a small switch; the instantiations
// themselves live in ZfConverterTempl.cpp and ZfLocalHistoCalc.cpp.
#include "ZfConverterTemplFactory.h"

#include "ZfConverterRawWjx.h"
#include "ZfConverterTempl.h"
#include "ZfLocalHistoCalc.h"

#include <new>

namespace {

// The colour change of a step from one colour space to another.
int ChangeTypeOf(int from, int to) {
    // Direction matters: a source in sRGB with a destination in Adobe RGB gives
    // zfRgbChangeSrgbToAdobe, the reverse gives the other change. Equal spaces, and pairs with a
    // space other than these two, give zfRgbChangeNone, so no colour change is applied rather than
    // the request being refused.
    if (from == ZF_COLORSPACE_SRGB && to == ZF_COLORSPACE_ADOBE_RGB) return zfRgbChangeSrgbToAdobe;
    if (from == ZF_COLORSPACE_ADOBE_RGB && to == ZF_COLORSPACE_SRGB) return zfRgbChangeAdobeToSrgb;
    return zfRgbChangeNone;
}

// Both callers compare the result with the source pixmap's colour space; without a document the
// value compared is 0.
int WorkingColorSpaceOf(const XpSharedPtr<ZfDocument>& document) {
    return document.get() ? document->GetImageInformation()->GetWorkingColorSpace() : 0;
}

// A range test, so it relies on the display kinds having consecutive values. A pixmap type
// inserted between the two ends would be taken for a display kind.
bool IsDisplayKind(int type) { return type >= ZF_PIXMAP_DISPLAY && type <= ZF_PIXMAP_CACHE_OTHER; }

// A new converter of class C with its rotation; null when memory runs out.
template <class C>
C* NewConverter(int rotation) {
    // The rotation is stored unchecked. A value outside 0 to 3 shows up only in Convert, which
    // then returns success and writes nothing.
    C* converter = new (std::nothrow) C;
    if (converter) converter->m_rotateDirection = rotation;
    return converter;
}

// The warning bits live in the policy base of the converter, not in its template parameters, so
// they are set after construction and one class serves every combination of bits.
template <bool histogram, ZfRgbChangeType change, bool analysisConverted>
ZfConverter* NewWarningConverter(int rotation, int warningBits) {
    auto* converter = NewConverter<ZfCacheWarningConverter<histogram, change, analysisConverted>>(rotation);
    if (converter) converter->m_overRangeFlags = warningBits;
    return converter;
}

// Turns the run-time change type into a template argument. Each case names a class that
// ZfConverterTempl.cpp must instantiate explicitly, since the member definitions are not in the
// header; a new case without its instantiation there fails to link.
template <bool histogram, bool analysisConverted>
ZfConverter* NewWarningConverter(int rotation, int warningBits, int changeType) {
    switch (changeType) {
    case zfRgbChangeNone: return NewWarningConverter<histogram, zfRgbChangeNone, analysisConverted>(rotation, warningBits);
    case zfRgbChangeAdobeToSrgb:
        return NewWarningConverter<histogram, zfRgbChangeAdobeToSrgb, analysisConverted>(rotation, warningBits);
    case zfRgbChangeSrgbToAdobe:
        return NewWarningConverter<histogram, zfRgbChangeSrgbToAdobe, analysisConverted>(rotation, warningBits);
    default: return nullptr;
    }
}

template <bool analysisConverted>
ZfConverter* NewCountingConverter(int rotation, int changeType) {
    switch (changeType) {
    case zfRgbChangeNone: return NewConverter<ZfCacheConverter<true, zfRgbChangeNone, analysisConverted>>(rotation);
    case zfRgbChangeAdobeToSrgb:
        return NewConverter<ZfCacheConverter<true, zfRgbChangeAdobeToSrgb, analysisConverted>>(rotation);
    case zfRgbChangeSrgbToAdobe:
        return NewConverter<ZfCacheConverter<true, zfRgbChangeSrgbToAdobe, analysisConverted>>(rotation);
    default: return nullptr;
    }
}

// Also serves the plain display converter: with ZfPixmapCache as Destination the alias names the
// same class as ZfCacheConverter with histogram and analysisConverted both false.
template <class Destination>
ZfConverter* NewOutputConverter(int rotation, int changeType) {
    switch (changeType) {
    case zfRgbChangeNone: return NewConverter<ZfOutputConverter<Destination, zfRgbChangeNone>>(rotation);
    case zfRgbChangeAdobeToSrgb: return NewConverter<ZfOutputConverter<Destination, zfRgbChangeAdobeToSrgb>>(rotation);
    case zfRgbChangeSrgbToAdobe: return NewConverter<ZfOutputConverter<Destination, zfRgbChangeSrgbToAdobe>>(rotation);
    default: return nullptr;
    }
}

// The calculators get no rotation, unlike the tile converters above.
template <bool analysisConverted>
ZfConverter* NewLocalHistoCalc(int changeType) {
    switch (changeType) {
    case zfRgbChangeNone: return new (std::nothrow) ZfLocalHistoCalcOf<zfRgbChangeNone, analysisConverted>;
    case zfRgbChangeAdobeToSrgb:
        return new (std::nothrow) ZfLocalHistoCalcOf<zfRgbChangeAdobeToSrgb, analysisConverted>;
    case zfRgbChangeSrgbToAdobe:
        return new (std::nothrow) ZfLocalHistoCalcOf<zfRgbChangeSrgbToAdobe, analysisConverted>;
    default: return nullptr;
    }
}

} // namespace

ZfConverter* ZfCreateCacheConverter(int rotation, int histogram, int warningBits, int changeType,
                                    bool analysisConverted) {
    // Zero bits are diverted here, so the calls below make a warning converter only with bits set.
    // kZfWarningsOfDocument must be resolved before this call: -1 is not zero and would be stored
    // as a flag value with every bit set.
    if (warningBits == 0) return ZfCreateCacheConverterNoWarning(rotation, histogram, changeType, analysisConverted);
    // analysisConverted still selects a class when nothing is counted, because the warnings use it
    // too.
    if (histogram)
        return analysisConverted ? NewWarningConverter<true, true>(rotation, warningBits, changeType)
                                 : NewWarningConverter<true, false>(rotation, warningBits, changeType);
    return analysisConverted ? NewWarningConverter<false, true>(rotation, warningBits, changeType)
                             : NewWarningConverter<false, false>(rotation, warningBits, changeType);
}

ZfConverter* ZfCreateCacheConverterNoWarning(int rotation, int histogram, int changeType, bool analysisConverted) {
    if (!histogram) return ZfCreateCacheConverterNoHistogram(rotation, changeType);
    return analysisConverted ? NewCountingConverter<true>(rotation, changeType)
                             : NewCountingConverter<false>(rotation, changeType);
}

ZfConverter* ZfCreateCacheConverterNoHistogram(int rotation, int changeType) {
    return NewOutputConverter<ZfPixmapCache>(rotation, changeType);
}

ZfConverter* ZfCreateRGB8Converter(int rotation, int changeType) {
    return NewOutputConverter<ZfPixmapRGB_8>(rotation, changeType);
}

ZfConverter* ZfCreateRGB16Converter(int rotation, int changeType) {
    return NewOutputConverter<ZfPixmapRGB_16>(rotation, changeType);
}

// With zfRgbChangeNone, Convert may take its shortcut, provided the image has no red, green or
// blue tone table; either colour change rules that out.
ZfConverter* ZfCreateYCbCr8Converter(int rotation, int changeType) {
    return NewOutputConverter<ZfPixmapYCbCr444_8>(rotation, changeType);
}

XpSharedPtr<ZfConverter> ZfCreateConverter(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                           const XpSharedPtr<ZfPixmap>& source,
                                           const XpSharedPtr<ZfPixmap>& destination, int histogram, int warningBits) {
    if (source.get() == nullptr || destination.get() == nullptr) return XpSharedPtr<ZfConverter>();
    const int sourceType = source->GetType();
    const int destinationType = destination->GetType();
    // Only the destination's rotation is read; it is applied relative to the source as that pixmap
    // stands.
    const int rotation = destination->GetRotateDirection();
    // Resolved once, at creation: a later change of the view setting does not reach this
    // converter. Without a document no warnings are painted.
    if (warningBits == kZfWarningsOfDocument)
        warningBits = document.get() ? document->GetViewSettings()->GetOverRangeDisplay() : 0;
    // Independent of changeType, which compares source and destination. With an sRGB source, an
    // sRGB destination and an Adobe RGB working space, changeType is zfRgbChangeNone while
    // analysisConverted is true.
    const bool analysisConverted = WorkingColorSpaceOf(document) != source->GetColorSpace();
    const int changeType = ChangeTypeOf(source->GetColorSpace(), destination->GetColorSpace());

    // Stays null for a pair of types not handled below and when creation fails; both end as an
    // empty pointer.
    ZfConverter* converter = nullptr;
    // The output branches drop histogram, warningBits and analysisConverted. The raw branch drops
    // the rotation and colour change as well, since that converter has no members for them.
    if (sourceType == ZF_PIXMAP_CRCBY444_16) {
        if (destinationType == ZF_PIXMAP_RGB_8)
            converter = ZfCreateRGB8Converter(rotation, changeType);
        else if (destinationType == ZF_PIXMAP_RGB_16)
            converter = ZfCreateRGB16Converter(rotation, changeType);
        else if (destinationType == ZF_PIXMAP_YCBCR444_8)
            converter = ZfCreateYCbCr8Converter(rotation, changeType);
        else if (IsDisplayKind(destinationType))
            converter = ZfCreateCacheConverter(rotation, histogram, warningBits, changeType, analysisConverted);
    } else if (sourceType == ZF_PIXMAP_WJX && destinationType == ZF_PIXMAP_CRCBY444_16) {
        // The raw development: sensor data always goes to the working pixmap
        // first.
        converter = new (std::nothrow) ZfConverter_RawWjx_To_CrCbY444_16;
    }
    // The result can be ignored because a converter left without tone tables or adjuster settings
    // reports kZfConvertFailed from Convert when it meets a tile to convert.
    if (converter) (void)converter->Prepare(document, imageIndex, nullptr);
    return XpSharedPtr<ZfConverter>(converter);
}

XpSharedPtr<ZfConverter> ZfCreateLocalHistoCalc(const XpSharedPtr<ZfDocument>& document,
                                                const XpSharedPtr<ZfPixmap>& source,
                                                const XpSharedPtr<ZfPixmap>& target) {
    // The target's type is not checked, as only its colour space is used.
    if (source.get() == nullptr || target.get() == nullptr || source->GetType() != ZF_PIXMAP_CRCBY444_16)
        return XpSharedPtr<ZfConverter>();
    const bool analysisConverted = WorkingColorSpaceOf(document) != source->GetColorSpace();
    const int changeType = ChangeTypeOf(source->GetColorSpace(), target->GetColorSpace());
    // Prepare is left to the caller, unlike in ZfCreateConverter. The shared pointer takes
    // ownership, and a null from the switch becomes an empty pointer.
    return XpSharedPtr<ZfConverter>(analysisConverted ? NewLocalHistoCalc<true>(changeType)
                                                      : NewLocalHistoCalc<false>(changeType));
}
