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

    // Memory category (4)
    XP_E_NO_MEMORY = 0x8401,
};

// True for 0 and for the success statuses (0x4000 set).
inline bool XpSucceeded(int code) { return code == 0 || (code & 0x4000) != 0; }
