// Colour matching of 8-bit RGBA pixmaps in place, from a source ICC profile
// to a destination profile with a rendering intent, through the colour
// engine. One object belongs to one thread at a time (its converter).
#pragma once

#include "ColorEngine.h"
#include "XpPixmap.h"
#include "XpString.h"

class XpCmmManager {
public:
    // No profiles, no colour world, rendering intent 0.
    XpCmmManager();
    // Disposes the colour world, then closes the source and the destination.
    virtual ~XpCmmManager();
    XpCmmManager(const XpCmmManager&) = delete;
    XpCmmManager& operator=(const XpCmmManager&) = delete;

    // Closes the open source profile and opens the one at `path`; its header
    // (in memory only, the file is untouched) takes the object's rendering
    // intent. Then the colour world is rebuilt. A path of 256 bytes or more
    // is refused and a file that is no profile fails to open: the source
    // then stays closed and matching reports 0x8800.
    void SetSourceProfile(const XpString& path);
    // As SetSourceProfile for the destination, without the intent.
    void SetDestinationProfile(const XpString& path);
    // SetSourceProfile, then SetDestinationProfile (two rebuilds).
    void SetProfiles(const XpString& source, const XpString& destination);
    // 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute
    // colorimetric; any other value is ignored and nothing changes. The
    // intent goes into the open source profile's header and the colour world
    // is rebuilt.
    void SetRenderingIntent(int intent);
    int GetRenderingIntent() const { return m_renderingIntent; }
    // Disposes the colour world and builds a new one from the two profiles;
    // none while either profile is closed or the engine cannot link them.
    void RebuildColorWorld();

    // Converts every pixel of the pixmap in place. 0, or 0x8800 (nothing
    // touched) without a colour world or for a pixmap that is empty or whose
    // plane 0 does not hold 32 bits per pixel. The alpha byte is kept.
    int MatchPixmap(XpPixmapBase* pixmap);
    // Converts the width x height pixels whose top left pixel is (left, top),
    // rows one pixmap row apart. 0, or 0x8800 (nothing touched) as above and
    // for a rectangle that does not lie inside the pixmap.
    int MatchRect(XpPixmapBase* pixmap, int left, int top, int width, int height);

private:
    // A profile named by path (the path buffer holds at most 255 bytes).
    struct ProfileLocation {
        int locationType;  // 5: path based
        char path[256];
    };

    static bool StorePath(ProfileLocation* location, const XpString& path);

    ProfileLocation m_sourceLocation;
    ProfileLocation m_destinationLocation;
    platform_layer::ColorProfileRef m_sourceProfile;
    platform_layer::ColorProfileRef m_destinationProfile;
    platform_layer::ColorWorldRef m_colorWorld;
    int m_renderingIntent;
};
