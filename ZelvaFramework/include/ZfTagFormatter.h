// ZfTagFormatter: display texts of the TIFF and Exif tags of one file, as the
// information palette and the browser show them: enumerations through the
// strings tree, apertures, exposure bias and focal length with their unit
// marks, dates in the user's short format, the three flash texts, and the
// plain numeric value of a tag for sorting.
//
// A formatter is used by one thread at a time; the tag set must not change
// while it is in use.
#pragma once

#include "XpSharedPtr.h"
#include "XpString.h"

#include <vector>

class XpTiffTagIFD;
class XpTiffTagManager;

class ZfTagFormatter {
public:
    // Keeps a share of the tag set (possibly empty) and finds IFD0 and the
    // Exif IFD (the first IFD of pointer tag 34665, searched through the
    // sub-IFDs). Both stay null when there is no such IFD.
    explicit ZfTagFormatter(const XpSharedPtr<XpTiffTagManager>& tagManager);
    ~ZfTagFormatter();
    ZfTagFormatter(const ZfTagFormatter&) = delete;
    ZfTagFormatter& operator=(const ZfTagFormatter&) = delete;

    // The display text of the tag; empty when the tag is absent (and always
    // for 37385, whose texts come from FormatFlash).
    XpString FormatTag(int tag) const;
    // For 37385 appends the three flash texts (fired, mode, red-eye) when
    // there is an Exif IFD, nothing otherwise; for any other tag appends
    // FormatTag of it.
    void FormatFlash(int tag, std::vector<XpString>& texts) const;
    // The first value of the tag anywhere in the tag set, as a number;
    // 0 for text types, a zero denominator, an absent tag or no tag set.
    double GetNumber(int tag) const;
    // The text of an enumerated tag of `ifd`: the key "<section>/<tag>" names
    // the value texts when it has an "Other" child; otherwise the raw values
    // joined by ", ". Empty when the IFD is null or has no such tag.
    XpString FormatEnumeration(const XpTiffTagIFD* ifd, const char* section, int tag) const;

    const XpTiffTagIFD* GetIfd0() const { return m_pIfd0; }
    const XpTiffTagIFD* GetExifIfd() const { return m_pExifIfd; }

private:
    static const XpTiffTagIFD* FindExifIfd(const XpTiffTagManager* manager);

    XpSharedPtr<XpTiffTagManager> m_pTagManager;
    const XpTiffTagIFD* m_pIfd0;
    const XpTiffTagIFD* m_pExifIfd;
};
