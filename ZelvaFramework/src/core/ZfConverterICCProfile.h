// The display-matching converter: with colour management on, display tiles
// are matched in place from the working space's resource profile
// ("Voxa_sRGB.icc" or "Voxa_AdobeRGB_1998.icc", chosen by the colour space
// of the image's full-size chain) to a destination profile, the monitor's.
// Several workers share one converter; the colour engine object serves one
// thread at a time, so the matching calls are serialised by a lock of the
// converter's own.
#pragma once

#include <memory>

#include "XpCmmManager.h"
#include "XpSyncObject.h"
#include "ZfConverter.h"

// The working-space profiles among the application's resources.
extern const char kZfSRGBProfileResource[];      // "Voxa_sRGB.icc"
extern const char kZfAdobeRGBProfileResource[];  // "Voxa_AdobeRGB_1998.icc"

class ZfConverterICCProfile : public ZfConverter {
public:
    // A matcher without profiles or colour world.
    ZfConverterICCProfile();
    ~ZfConverterICCProfile() override;

    // argument: the destination profile's path (C text). Picks the resource
    // profile from the colour space of the leaf pixmap of level 3 (1 sRGB,
    // 2 Adobe RGB) and, when that resource exists, builds the colour world
    // from it to the destination; a profile that cannot be opened leaves
    // none, and every match then fails. 0; 0x8402 for a null path; 0x8800
    // for another colour space (or no image).
    [[nodiscard]] int Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument) override;
    // Matches the source tile's pixels inside image 0's image rectangle in
    // place (the destination tile is not used): 0 (also for an empty area),
    // 0x8402 when the pixmap has gone, 0x8000 when the area leaves the
    // pixmap, 0x8800 when the matching fails.
    [[nodiscard]] int Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                              const XpSharedPtr<ZfTile>& destination) override;

private:
    std::unique_ptr<XpCmmManager> m_pMatcher;
    XpCriticalSection m_matchLock;
};
