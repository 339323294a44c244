// The codes of the browser's background commands, and the data requests the
// browser pane hands to the core. A command code names the work (enumerate a
// folder, read a thumbnail, ...); a data notification carries the code of the
// work that produced its data. The queue-control commands, which act on the
// command queue itself, carry the bit zbCommandQueueControl.
#pragma once

enum ZbCommandType : int {
    zbCommandEnumFiles = 0x101,             // enumerate a folder
    zbCommandReadFileInfo = 0x102,          // a file's size, dates and type
    zbCommandReadThumbnail = 0x103,
    zbCommandReadTiffTag = 0x104,           // the Exif and TIFF tags
    zbCommandReadLargeImage = 0x105,        // the large preview image
    zbCommandReadFullImage = 0x106,         // never made
    zbCommandCreateHistogram = 0x107,       // computed from the large image
    zbCommandReadHistogramFromDiskCache = 0x108,
    zbCommandSaveDiskCache = 0x109,         // thumbnail and histogram into the disk cache
    zbCommandCreateCommands = 0x201,        // data requests turned into file commands
    zbCommandCancelCommands = 0x202,        // queued commands of one node removed
    zbCommandHurryUpCommands = 0x203,       // queued commands of some nodes moved ahead
};

// The bit of the queue-control command codes.
constexpr int zbCommandQueueControl = 0x200;

// One entry of a data request list: read this kind of data (a ZbCommandType)
// with this queue priority (larger runs earlier).
struct ZbDataRequest {
    int commandType;
    int priority;
};
