// Values the browser pane, its cells, its layout and its settings share: the
// three view modes and the column ids. A column id names a column of the
// detail and report views and a sort key; the browser's own columns have
// small numbers, every other id is an Exif or TIFF tag number whose
// formatted value the column shows.
#pragma once

enum ZbViewMode : int {
    zbViewModeThumbnail = 0,
    zbViewModeDetail = 1,
    zbViewModeReport = 2,
};

// The number of view modes; valid modes are 0 to zbViewModeCount - 1.
constexpr int zbViewModeCount = 3;

enum ZbColumnId : int {
    zbColumnImage = 0,             // the thumbnail (report view)
    zbColumnFileType = 2,          // the localized type of the file
    zbColumnFileName = 3,          // the display name of the file
    zbColumnFileSize = 4,          // sort key only
    zbColumnModificationDate = 7,  // the file's modification date
    // Tag columns: the Exif and TIFF tag numbers.
    zbColumnMake = 271,
    zbColumnModel = 272,
    zbColumnFNumber = 33437,
    zbColumnIsoSpeed = 34855,
    zbColumnDateTimeOriginal = 36867,
    zbColumnShutterSpeed = 37377,
    zbColumnExposureBias = 37380,
    zbColumnLightSource = 37384,
    zbColumnFlash = 37385,
    zbColumnColorSpace = 40961,
};
