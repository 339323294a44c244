// The converter factories: from a conversion request (source and destination
// pixmaps with their types and colour spaces, the document's working colour
// space, whether histograms are counted, which warnings are painted) to the
// one converter that does exactly that step.
//
// ZfCreateConverter and ZfCreateLocalHistoCalc are what the conversion-chain
// and selection-histogram builders call; they return shared pointers, which
// own a counter even when they are empty. The six inner factories return a
// plain new converter that the caller owns, or null when no instantiation
// exists for the request (a change type outside 0 to 2).
#pragma once

#include "ZfConverter.h"
#include "ZfDocument.h"
#include "ZfPixelCvter.h"
#include "ZfPixmap.h"

#include "XpSharedPtr.h"

// The warning bits that stand for the document's own over-range display
// setting (its view settings).
constexpr int kZfWarningsOfDocument = -1;

// The prepared converter for the step from `source` to `destination` of the
// document's image `imageIndex`:
// - working pixmap (3) to RGB 8 (1), RGB 16 (2) or YCbCr 8 (4): the output
//   converter, never counting or warning;
// - working pixmap to a display kind (7 to 10): the display converter with
//   `histogram` (a flag) and the warning bits (kZfWarningsOfDocument: the
//   document's over-range display bits);
// - raw (6) to working pixmap: the raw development converter;
// the destination's rotation, and the colour change from the source's
// colour space to the destination's (1 Adobe RGB to sRGB, 2 sRGB to Adobe
// RGB, none otherwise). The histograms and warnings see converted values
// when the document's working colour space differs from the source's.
// The converter is prepared with the document, the image index and no
// argument; a failing Prepare does not stop it being returned. Empty for any
// other pair of types or an empty pixmap pointer.
XpSharedPtr<ZfConverter> ZfCreateConverter(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                           const XpSharedPtr<ZfPixmap>& source,
                                           const XpSharedPtr<ZfPixmap>& destination, int histogram, int warningBits);

// A new, not yet prepared local histogram calculator for the working pixmap
// `source`, whose colour change goes towards the colour space of `target`
// (the display pixmap of the same level) and whose analysis values are
// converted when the document's working colour space differs from the
// source's. Image index 0 until the caller prepares it. Empty when the
// source is not a working pixmap (or either pointer is empty).
XpSharedPtr<ZfConverter> ZfCreateLocalHistoCalc(const XpSharedPtr<ZfDocument>& document,
                                                const XpSharedPtr<ZfPixmap>& source,
                                                const XpSharedPtr<ZfPixmap>& target);

// Display converters. Warning bits 0 go to ZfCreateCacheConverterNoWarning;
// any other value makes a warning converter with those bits (only 1, 2 and 4
// have an effect). Without histogram and warnings analysisConverted is
// dropped, as nothing uses it.
ZfConverter* ZfCreateCacheConverter(int rotation, int histogram, int warningBits, int changeType,
                                    bool analysisConverted);
ZfConverter* ZfCreateCacheConverterNoWarning(int rotation, int histogram, int changeType, bool analysisConverted);
ZfConverter* ZfCreateCacheConverterNoHistogram(int rotation, int changeType);
// Output converters: TIFF 8 and 16 bits, JPEG.
ZfConverter* ZfCreateRGB8Converter(int rotation, int changeType);
ZfConverter* ZfCreateRGB16Converter(int rotation, int changeType);
ZfConverter* ZfCreateYCbCr8Converter(int rotation, int changeType);
