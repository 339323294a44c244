// The platform side of the date texts: a calendar date in the local time zone
// formatted with the user's date and time formats from the standard defaults.
#import <Foundation/Foundation.h>

#include "XpAutoreleasePool.h"
#include "XpDateTime.h"
#include "_XpDateTimeSub.h"
#include "XpString.h"

#include <string>

namespace {

const char* DefaultsKey(_XpDateTimeSub::Kind kind) {
    switch (kind) {
    case _XpDateTimeSub::kShortDate: return "NSShortDateFormatString";
    case _XpDateTimeSub::kLongDate: return "NSDateFormatString";
    case _XpDateTimeSub::kTime: return "NSTimeFormatString";
    case _XpDateTimeSub::kDateTime: return "NSShortTimeDateFormatString";
    }
    return "NSShortDateFormatString";
}

// Years always show with four digits in the date formats.
std::string WidenYears(const std::string& format) {
    std::string out;
    out.reserve(format.size() + 4);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'y') {
            out += "%Y";
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

XpString _XpDateTimeSub::Format(Kind kind, int year, int month, int day, int hour, int minute,
                                int second) const {
    XpAutoreleasePool pool;
    std::string text;

    NSString* key = [NSString stringWithUTF8String:DefaultsKey(kind)];
    id format = [[NSUserDefaults standardUserDefaults] objectForKey:key];
    if (format != nil && [format isKindOfClass:[NSString class]]) {
        const char* utf8Format = [static_cast<NSString*>(format) UTF8String];
        std::string fmt = utf8Format ? utf8Format : "";
        if (kind != kTime) fmt = WidenYears(fmt);

        NSCalendarDate* date = [[NSCalendarDate alloc] initWithYear:year
                                                              month:static_cast<unsigned>(month)
                                                                day:static_cast<unsigned>(day)
                                                               hour:static_cast<unsigned>(hour)
                                                             minute:static_cast<unsigned>(minute)
                                                             second:static_cast<unsigned>(second)
                                                           timeZone:[NSTimeZone localTimeZone]];
        NSString* nsFormat = [NSString stringWithUTF8String:fmt.c_str()];
        if (date != nil && nsFormat != nil) {
            NSString* s = [date descriptionWithCalendarFormat:nsFormat];
            const char* utf8 = s ? [s UTF8String] : nullptr;
            if (utf8) text = utf8;
        }
        [date release];
    }
    return XpString(text.c_str());
}
