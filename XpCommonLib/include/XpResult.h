// Result codes shared by the common runtime library. 0 is success; a failure
// is 0x8000 | category << 8 | number. Codes with 0x4000 also set are statuses
// that count as success.
#pragma once

enum xpResultCode : int {
    XP_OK = 0,
    XP_E_GENERIC = 0x8000,

    // Thread category (2)
    XP_E_THREAD = 0x8200,          // any other pthread failure
    XP_E_THREAD_TIMEOUT = 0x8201,  // busy or timed out
    XP_E_THREAD_PERM = 0x8202,     // not the owner
    XP_E_THREAD_NOSYS = 0x8203,
    XP_E_THREAD_JOIN_SELF = 0x8205,
    XP_E_THREAD_INVALID = 0x8206,
    XP_E_THREAD_NOTSUP = 0x8207,

    // File category (1): the file objects, paths and file operations
    XP_E_FILE = 0x8100,                // any other file-system failure
    XP_E_FILE_NOT_OPEN = 0x8101,       // no stream, buffer, enumeration or watch thread; ENOTDIR, EISDIR, ELOOP, ENAMETOOLONG
    XP_E_FILE_INVALID_ARG = 0x8102,    // null buffer, zero size, no access bit, missing callback; EINVAL
    XP_E_FILE_EOF = 0x8103,            // a read found no more data
    XP_E_FILE_NOT_FOUND = 0x8105,      // ENOENT, or the status cannot be read
    XP_E_FILE_NO_PARENT = 0x8106,      // a parent folder is missing
    XP_E_FILE_ALREADY_OPEN = 0x8107,
    XP_E_FILE_ACCESS = 0x8108,         // EBADF, EACCES, EROFS
    XP_E_FILE_NO_SPACE = 0x8109,       // ENOSPC, or a memory file cannot grow
    XP_E_FILE_EXISTS = 0x810A,         // EEXIST
    XP_E_FILE_TOO_MANY_OPEN = 0x810B,  // EMFILE
    XP_E_FILE_CANNOT_OPEN = 0x810D,
    XP_E_FILE_CLOSE_NOT_OPEN = 0x810E,
    XP_E_FILE_DELETE = 0x810F,
    XP_E_FILE_READ = 0x8110,
    XP_E_FILE_WRITE = 0x8111,
    XP_E_FILE_NOT_ABSOLUTE = 0x8112,
    XP_E_FILE_COPY = 0x8113,
    XP_E_FILE_NOT_SUPPORTED = 0x8116,

    // Memory category (4)
    XP_E_NO_MEMORY = 0x8401,
    XP_E_NULL_ARGUMENT = 0x8402,  // a required object pointer is null

    // Ini category (5): settings trees
    XP_E_INI_WRITE = 0x8500,           // the tree cannot be written to its file
    XP_E_INI_NOT_SUPPORTED = 0x8501,   // wrong element type for the operation
    XP_E_INI_NO_ELEMENT = 0x8502,      // index out of range or a missing path part
    XP_E_INI_FORMAT = 0x8504,          // the stored form cannot be read
    XP_E_INI_BAD_TYPE = 0x8507,        // element type outside 0 to 7
    XP_E_INI_KEY_EXISTS = 0x8508,

    // Colour category (8): ICC profiles and colour matching
    XP_E_COLOR_MATCH = 0x8800,         // pixels not converted
    XP_E_COLOR_BAD_TYPE = 0x8801,      // an ICC element of another type than expected
};

// True for 0 and for the success statuses (0x4000 set).
inline bool XpSucceeded(int code) { return code == 0 || (code & 0x4000) != 0; }
