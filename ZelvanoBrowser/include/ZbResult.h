// Result codes of the browser core. 0 is success; the browser's own failures
// lie in 0x83xx, beside the generic ones it shares with the common runtime
// (0x8000 not supported, 0x8002 bad argument) and the two contents-tree codes
// in 0x82xx.
#pragma once

enum zbResultCode : int {
    ZB_OK = 0,
    ZB_E_NOT_SUPPORTED = 0x8000,     // the node or data source cannot do this
    ZB_E_BAD_ARGUMENT = 0x8002,      // an empty node, a malformed URL or name
    ZB_E_NOT_IN_TREE = 0x8202,       // the URL is not in the contents tree
    ZB_E_CHILD_EXISTS = 0x8204,      // a child of that name exists already
    ZB_E_HURRY_UP = 0x8300,          // returned by every hurry-up
    ZB_E_NO_DATA_SOURCE = 0x8301,    // no data source serves the URL's scheme
    ZB_E_SCHEME_REGISTERED = 0x8302, // the scheme has a data source already
    ZB_E_TRASH = 0x8303,             // moving to the Trash failed
    ZB_E_COPY = 0x8304,
    ZB_E_MOVE = 0x8305,
    ZB_E_ENUMERATION_REFUSED = 0x8306,
    ZB_E_READ_ONLY = 0x8307,
    ZB_E_NO_IMAGE_READER = 0x8308,   // no image reader for the file type
    ZB_E_IMAGE_IO = 0x8309,          // reading or writing the image failed
    ZB_E_NOT_ACCESSIBLE = 0x830A,
    ZB_E_NOTHING_TO_CHANGE = 0x830B,
};
