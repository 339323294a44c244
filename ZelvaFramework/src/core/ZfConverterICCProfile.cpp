/*
 * Matches display tiles in place through one colour engine object that all workers share. Prepare
 * picks a source profile from the colour space of the image's full-size leaf pixmap and hands it
 * to the matcher together with the destination path. Convert then clips each tile to the image and
 * has the matcher rewrite those pixels. Both take the same lock around the matcher, so Prepare has
 * to come first for the profiles to be in place.
 */
#include "ZfConverterICCProfile.h"

#include "XpFileOperation.h"
#include "XpPathUtil.h"

const char kZfSRGBProfileResource[] = "Voxa_sRGB.icc";
const char kZfAdobeRGBProfileResource[] = "Voxa_AdobeRGB_1998.icc";

namespace {

constexpr int kFullSizeLevel = 3;

}  // namespace

ZfConverterICCProfile::ZfConverterICCProfile() : m_pMatcher(new XpCmmManager) {}

ZfConverterICCProfile::~ZfConverterICCProfile() = default;

int ZfConverterICCProfile::Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument) {
    if (argument == nullptr) return kZfConvertNoPixmap;
    const char* destinationPath = static_cast<const char*>(argument);
    ZfImage* image = document.get() ? document->GetImage(imageIndex) : nullptr;
    XpSharedPtr<ZfPixmap> leaf = image ? image->GetLeafPixmap(kFullSizeLevel) : XpSharedPtr<ZfPixmap>();
    const int colorSpace = leaf.get() ? leaf->GetColorSpace() : 0;
    const char* resource = colorSpace == ZF_COLORSPACE_SRGB        ? kZfSRGBProfileResource
                           : colorSpace == ZF_COLORSPACE_ADOBE_RGB ? kZfAdobeRGBProfileResource
                                                                   : nullptr;
    // A missing document, image or leaf pixmap leaves the colour space at 0 and ends here too,
    // before the matcher is touched.
    if (resource == nullptr) return kZfConvertColorMatch;
    const XpString sourcePath = XpGetBundleResourcePath(resource);
    // When the resource is absent the matcher stays as it was and Prepare still reports success.
    if (!sourcePath.IsEmpty() && XpFileExists(sourcePath)) {
        XpSingleLock lock(&m_matchLock);
        m_pMatcher->SetProfiles(sourcePath, XpString(destinationPath));
    }
    return XP_OK;
}

int ZfConverterICCProfile::Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                                   const XpSharedPtr<ZfTile>&) {
    if (source.get() == nullptr) return kZfConvertNoPixmap;
    XpSharedPtr<ZfPixmap> pixmap = source->GetPixmap().Promote();
    if (pixmap.get() == nullptr) return kZfConvertNoPixmap;
    ZfImage* image = document.get() ? document->GetImage(0) : nullptr;
    if (image == nullptr) return kZfConvertFailed;
    XpRect r;
    // A tile wholly outside the image has nothing to match, which counts as success.
    if (!r.Intersect(source->GetRect(), image->GetImageRect(pixmap->GetType(), pixmap->GetResolution()))) return XP_OK;
    // The image rectangle is not taken as proof that the area fits the pixmap: the matcher gets
    // bare coordinates into the pixel store.
    if (r.left < 0 || r.top < 0 || r.right > pixmap->GetWidth() || r.bottom > pixmap->GetHeight())
        return kZfConvertFailed;
    XpSingleLock lock(&m_matchLock);
    return m_pMatcher->MatchRect(pixmap->GetPixelStore(), r.left, r.top, r.Width(), r.Height());
}
