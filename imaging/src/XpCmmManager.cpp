// Colour matching over the colour engine: profile handles, rebuilt colour
// worlds and rectangle checks before any pixel is touched.
#include "XpCmmManager.h"

#include <cstring>

#include "XpResult.h"

using namespace platform_layer;

namespace {
const int kPathBasedProfile = 5;
}

XpCmmManager::XpCmmManager()
    : m_sourceProfile(nullptr), m_destinationProfile(nullptr), m_colorWorld(nullptr), m_renderingIntent(0) {
    // The type is set once here for both locations; StorePath later changes only the path.
    m_sourceLocation.locationType = kPathBasedProfile;
    m_sourceLocation.path[0] = '\0';
    m_destinationLocation.locationType = kPathBasedProfile;
    m_destinationLocation.path[0] = '\0';
}

XpCmmManager::~XpCmmManager() {
    // The world goes first, while the two profiles it was built from are still open.
    ColorDisposeWorld(m_colorWorld);
    ColorCloseProfile(m_sourceProfile);
    ColorCloseProfile(m_destinationProfile);
}

bool XpCmmManager::StorePath(ProfileLocation* location, const XpString& path) {
    int length = path.GetLength();
    // A length equal to the field size is refused too, since the closing zero needs the last byte.
    // A refused path leaves the field empty, not cut short.
    if (length >= static_cast<int>(sizeof location->path)) {
        location->path[0] = '\0';
        return false;
    }
    std::memcpy(location->path, path.c_str(), static_cast<size_t>(length) + 1);
    return true;
}

void XpCmmManager::SetSourceProfile(const XpString& path) {
    ColorCloseProfile(m_sourceProfile);
    m_sourceProfile = nullptr;
    if (StorePath(&m_sourceLocation, path)) {
        m_sourceProfile = ColorOpenProfile(m_sourceLocation.path);
        // A newly opened profile has not seen the chosen intent, so it is set again here;
        // SetRenderingIntent reaches only the handle open at the time.
        ColorSetHeaderIntent(m_sourceProfile, m_renderingIntent);
    }
    // Runs even when the path was refused, so that matching does not go on with a world made from
    // the closed profile.
    RebuildColorWorld();
}

void XpCmmManager::SetDestinationProfile(const XpString& path) {
    ColorCloseProfile(m_destinationProfile);
    m_destinationProfile = nullptr;
    if (StorePath(&m_destinationLocation, path)) {
        m_destinationProfile = ColorOpenProfile(m_destinationLocation.path);
    }
    RebuildColorWorld();
}

void XpCmmManager::SetProfiles(const XpString& source, const XpString& destination) {
    SetSourceProfile(source);
    SetDestinationProfile(destination);
}

void XpCmmManager::SetRenderingIntent(int intent) {
    // Values outside 0 to 3 are ignored and the previous intent stays in force.
    if (intent < 0 || intent > 3) return;
    m_renderingIntent = intent;
    ColorSetHeaderIntent(m_sourceProfile, intent);
    RebuildColorWorld();
}

void XpCmmManager::RebuildColorWorld() {
    ColorDisposeWorld(m_colorWorld);
    m_colorWorld = ColorNewWorld(m_sourceProfile, m_destinationProfile);
}

int XpCmmManager::MatchPixmap(XpPixmapBase* pixmap) {
    if (!pixmap) return XP_E_COLOR_MATCH;
    return MatchRect(pixmap, 0, 0, pixmap->GetWidth(), pixmap->GetHeight());
}

int XpCmmManager::MatchRect(XpPixmapBase* pixmap, int left, int top, int width, int height) {
    if (!m_colorWorld || !pixmap || !pixmap->GetBuffer()) return XP_E_COLOR_MATCH;
    // The pixels are taken as 4 bytes each, rows without gaps.
    if (pixmap->GetBitsPerPixel(0) != 32) return XP_E_COLOR_MATCH;
    const long long pixmapWidth = pixmap->GetWidth();
    const long long pixmapHeight = pixmap->GetHeight();
    if (left < 0 || top < 0 || width < 0 || height < 0) return XP_E_COLOR_MATCH;
    // The sums are taken in 64 bits: left 2147483647 plus width 1 gives 2147483648 and is refused,
    // where an int would overflow.
    if (static_cast<long long>(left) + width > pixmapWidth || static_cast<long long>(top) + height > pixmapHeight) {
        return XP_E_COLOR_MATCH;
    }
    // The step between rows is that of the whole pixmap, not of the rectangle. In a pixmap 100
    // wide, left 10 and top 2 start at byte (10 + 2 * 100) * 4 = 840, and each row is 400 bytes
    // further on.
    const long long rowBytes = pixmapWidth * 4;
    unsigned char* first = pixmap->GetBuffer() + (left + top * pixmapWidth) * 4;
    if (ColorMatchRGBA32(m_colorWorld, first, width, height, rowBytes) != 0) return XP_E_COLOR_MATCH;
    return 0;
}
