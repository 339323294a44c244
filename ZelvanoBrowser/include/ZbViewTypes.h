// Values the browser pane, its cells, its layout and its settings share: the
// three view modes, the column ids and the report view's current columns. A
// column id names a column of the detail and report views and a sort key;
// the browser's own columns have small numbers, every other id is an Exif or
// TIFF tag number whose formatted value the column shows.
#pragma once

#include <cstdint>
#include <vector>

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

// True for the browser's own columns (image, file type, file name, file size,
// modification date). Their values come from the file itself, never from its
// tags, although the GPS directory numbers tags 0 to 7 too.
constexpr bool ZbIsOwnColumn(long columnId) {
    return columnId == zbColumnImage || columnId == zbColumnFileType || columnId == zbColumnFileName ||
           columnId == zbColumnFileSize || columnId == zbColumnModificationDate;
}

// True for a column that shows one of the file's tags rather than one of the
// browser's own columns.
constexpr bool ZbIsTagColumn(int columnId) { return columnId > 8; }

// The column ids the report view shows, left to right: the columns whose tag
// values a node keeps when its tags are read. Empty until the cell layout
// sets them; it does so whenever its own report list changes
// (ZbUIObjectLayout::Initialize and SetColumnIds), so callers change the
// report columns through the layout, which keeps both in step. Safe from any
// thread; the getter hands out a copy.
std::vector<int> ZbGetReportColumnIds();
void ZbSetReportColumnIds(const std::vector<int>& ids);

// The keys of the browser pane, as the pane hands them to the view model.
enum ZbKeyCommand : int {
    zbKeyOpen = 0,      // Return or Enter
    zbKeyLeft = 1,
    zbKeyRight = 2,
    zbKeyUp = 3,
    zbKeyDown = 4,
    zbKeyPageUp = 5,
    zbKeyPageDown = 6,
    zbKeyHome = 7,
    zbKeyEnd = 8,
    zbKeyDelete = 9,    // forward delete
};

// Input modifiers as a 32-bit word; other bits are ignored. When both are
// set, command wins.
typedef uint32_t ZbModifierFlags;
constexpr ZbModifierFlags zbModifierCommand = 0x1;  // toggle a cell
constexpr ZbModifierFlags zbModifierShift = 0x2;    // extend as a range
