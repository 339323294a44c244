// The platform side of the date texts (inside the library only): builds a
// calendar date in the local time zone and formats it with the user's format
// from the defaults. XpDateTime's text functions call it; the implementation
// is Objective-C++ (_XpDateTimeSub_Mac.mm).
#pragma once

#include "XpString.h"

class _XpDateTimeSub {
public:
    _XpDateTimeSub() {}
    ~_XpDateTimeSub() {}

    enum Kind { kShortDate, kLongDate, kTime, kDateTime };
    // UTF-8 text of the fields in the user's format for kind.
    XpString Format(Kind kind, int year, int month, int day, int hour, int minute, int second) const;
};
