// ZfImageInformation: what a document knows about its file: the colour space
// found in it and the one the document is developed in, the orientation, the
// tile size of the full-size level, the development settings stored in a raw
// file and the file's Exif/TIFF tags.
//
// The reader fills the record, the writer may replace the tags after a save
// and the document controller changes rotation and working colour space. It
// has no lock of its own: it is reached through its document under the
// document's read-write lock (the development parameters carry their own
// lock besides).
#pragma once

#include "ZfDevelopmentParameters.h"
#include "ZfPixmap.h"

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "XpTiffTagManager.h"

// Tiles of the full-size resolution level are this many pixels square.
constexpr int kZfFullSizeTileSize = 320;

class ZfImageInformation {
public:
    // No image colour space (0), working colour space sRGB, rotation 0, tiles
    // of 320 x 320, default development parameters, no tags.
    ZfImageInformation();
    ZfImageInformation(const ZfImageInformation&) = delete;
    ZfImageInformation& operator=(const ZfImageInformation&) = delete;

    // zfColorSpace found in the file; 0 until a read succeeded.
    int GetImageColorSpace() const { return m_imageColorSpace; }
    void SetImageColorSpace(int colorSpace) { m_imageColorSpace = colorSpace; }
    // zfColorSpace the document is developed and shown in.
    int GetWorkingColorSpace() const { return m_workingColorSpace; }
    void SetWorkingColorSpace(int colorSpace) { m_workingColorSpace = colorSpace; }
    // Quarter turns, 0 to 3.
    int GetRotation() const { return m_rotation; }
    void SetRotation(int rotation) { m_rotation = rotation; }
    const XpSize& GetTileSize() const { return m_tileSize; }
    // The settings stored in a raw file as read; owned by this record and
    // valid as long as the document lives.
    ZfDevelopmentParameters* GetDevelopmentParameters() { return &m_developmentParameters; }
    // Replaces the tags with `tags` (shared; may be empty).
    void SetTagData(const XpSharedPtr<XpTiffTagManager>& tags) { m_tagData = tags; }
    // A copy of the pointer to the tags; empty until a reader or writer
    // stored them.
    XpSharedPtr<XpTiffTagManager> GetTagData() const { return m_tagData; }

private:
    int m_imageColorSpace;
    int m_workingColorSpace;
    int m_rotation;
    XpSize m_tileSize;
    ZfDevelopmentParameters m_developmentParameters;
    XpSharedPtr<XpTiffTagManager> m_tagData;
};
