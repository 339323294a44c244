// Transfer-curve tables: built once before the program's other static objects.
#include "XpTransferCurveTables.h"

#include <cmath>

XpTransferCurveTables::XpTransferCurveTables() {
    // 563/256 = 2.19921875 exactly: the Adobe RGB (1998) gamma.
    const double adobeGamma = 563.0 / 256.0;
    for (int i = 0; i < kEntryCount; ++i) {
        const double v = i / 65535.0;
        m_tables[kAdobeRgbDecode][i] = static_cast<unsigned short>(65535.0 * std::pow(v, adobeGamma));
        m_tables[kAdobeRgbEncode][i] = static_cast<unsigned short>(65535.0 * std::pow(v, 1.0 / adobeGamma));
        // 2650 = trunc(0.04045 * 65535): the end of the linear part when decoding.
        if (i <= 2650) {
            m_tables[kSrgbDecode][i] = static_cast<unsigned short>(i / 12.92);
        } else {
            m_tables[kSrgbDecode][i] = static_cast<unsigned short>(65535.0 * std::pow((v + 0.055) / 1.055, 2.4));
        }
        // 205 = trunc(0.0031308 * 65535): the end of the linear part when encoding.
        if (i <= 205) {
            m_tables[kSrgbEncode][i] = static_cast<unsigned short>(i * 12.92);
        } else {
            m_tables[kSrgbEncode][i] =
                static_cast<unsigned short>(65535.0 * (1.055 * std::pow(v, 1.0 / 2.4) - 0.055));
        }
    }
}

// Priority 101 (the first one open to programs) puts the tables ahead of every
// static object built with the default priority, in whatever file it lives.
__attribute__((init_priority(101))) const XpTransferCurveTables g_xpTransferCurveTables;
