// Transfer-curve tables: the decoding and encoding curves of Adobe RGB (1998)
// and of sRGB as lookups of 65536 16-bit entries each, so per-pixel colour
// conversions read one entry per channel instead of evaluating a power.
// An 8-bit value b is looked up as b * 257.
#pragma once

class XpTransferCurveTables {
public:
    enum {
        kAdobeRgbDecode = 0,  // code value -> linear, gamma 563/256
        kAdobeRgbEncode = 1,  // linear -> code value
        kSrgbDecode = 2,      // code value -> linear, linear part up to 2650
        kSrgbEncode = 3,      // linear -> code value, linear part up to 205
        kTableCount = 4,
        kEntryCount = 65536
    };

    // Fills the four tables (one pass over the code values, double precision,
    // results truncated towards zero). The program's one object is built
    // during static initialisation; building more is allowed (benchmarks).
    XpTransferCurveTables();

    unsigned short m_tables[kTableCount][kEntryCount];
};

// The program's tables, complete before any other static object is built and
// read-only afterwards, so any thread may read them without a lock.
extern const XpTransferCurveTables g_xpTransferCurveTables;
