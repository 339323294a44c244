// XpDateTime's parse of Exif date texts ("YYYY:MM:DD hh:mm:ss") from any
// bytes, then every field reader, the time_t conversion and the texts.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "XpDateTime.h"
#include "XpString.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpfuzz::StartGnustep();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256) return 0;  // an Exif date field holds 20 bytes
    void* pool = xpfuzz::PushPool();
    const std::string text(reinterpret_cast<const char*>(data), size);
    XpDateTime date;
    if (date.Parse(XpString(text.c_str()), XpString("%d:%d:%d %d:%d:%d"))) {
        int f[7];
        (void)date.GetAsFields(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
        (void)date.GetDayOfWeek();
        (void)date.GetDayOfYear();
        (void)date.ToTimeT();
        (void)date.FormatDate(true);
        (void)date.FormatDateTime();
        const XpDateTime same(date.GetYear(), date.GetMonth(), date.GetDay(), date.GetHour(), date.GetMinute(),
                              date.GetSecond());
        (void)(same == date);
    }
    xpfuzz::PopPool(pool);
    return 0;
}
