// The facts a document keeps about its file, as they stand before any read.
#include "ZfImageInformation.h"

ZfImageInformation::ZfImageInformation()
    : m_imageColorSpace(0),
      m_workingColorSpace(ZF_COLORSPACE_SRGB),
      m_rotation(0),
      m_tileSize(kZfFullSizeTileSize, kZfFullSizeTileSize) {}
