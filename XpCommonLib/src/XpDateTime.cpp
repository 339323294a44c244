// XpDateTime: conversions between the day count, calendar fields and time_t,
// parsing and comparison. The texts go through _XpDateTimeSub (platform).
#include "XpDateTime.h"
#include "_XpDateTimeSub.h"

#include "XpString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Stores a date as a double, whole days since 1899-12-30 with the time of day as the fraction,
// next to a validity flag. The setters here pack through FromFields, while the field getters,
// formatters and ToTimeT unpack through GetAsFields, which checks the flag before ToFields does
// the work. Before day 0 the fraction is added to the magnitude, so -1.25 is 06:00 on day -1;
// FromFields, ToFields and Linear must agree on this. Conversions to and from time_t use local
// time.
const int kDaysInMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Indexed by month from 1 and counted for a common year: March has 59 days before it. Callers
// correct for the leap day themselves.
const int kDaysBeforeMonth[14] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// Days from 1899-12-30 to 1970-01-01.
const long kEpochOffset = 25569;

// Proleptic Gregorian date of a day count relative to 1970-01-01.
void CivilFromDays(long z, int* y, int* m, int* d) {
    // Moves the origin to 0000-03-01. With years starting in March the leap day comes last and
    // does not shift the months before it.
    z += 719468;
    // An era is 400 years, 146097 days. Division truncates toward zero, so negative counts are
    // lowered first to make it round down.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0; each run of five from March has 153 days. For 1970-01-01, doe
    // is 135080, yoe 369 and doy 306, so mp is 10: January, day 1, of year 369 + 1600 + 1.
    const long mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

} // namespace

XpDateTime::XpDateTime(int year, int month, int day, int hour, int minute, int second)
    : m_value(0.0), m_valid(0) {
    m_valid = FromFields(year, month, day, hour, minute, second);
}

XpDateTime::XpDateTime(const time_t& t) : m_value(0.0), m_valid(0) {
    FromTimeT(t);
}

XpDateTime& XpDateTime::operator=(const time_t& t) {
    FromTimeT(t);
    return *this;
}

// A time that cannot be converted leaves the object as it was: invalid after the constructor,
// still holding its former date after an assignment.
int XpDateTime::FromTimeT(const time_t& t) {
    struct tm local;
    // localtime_r: several threads convert file times at once.
    if (!localtime_r(&t, &local)) return 0;
    if (FromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec)) {
        m_valid = 1;
        return 1;
    }
    return 0;
}

int XpDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    m_valid = FromFields(year, month, day, hour, minute, second);
    return m_valid;
}

int XpDateTime::FromFields(int year, int month, int day, int hour, int minute, int second) {
    if (year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return 0;
    if (day > GetDaysInMonth(year, month)) return 0;

    const bool leap = IsLeapYear(year);
    // 1899-12-30 sums to 693959, which the subtraction below turns into day 0.
    long dayNumber = long(year) * 365 + year / 4 - year / 100 + year / 400 + kDaysBeforeMonth[month] + day;
    // year / 4 has already counted this year's leap day, which January and February have not
    // reached. 2000-01-01 thus becomes 36526.
    if (leap && month <= 2) dayNumber -= 1;
    dayNumber -= 693959;

    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    m_value = dayNumber >= 0 ? double(dayNumber) + time : double(dayNumber) - time;
    return 1;
}

bool XpDateTime::ToFields(int* year, int* month, int* day, int* hour, int* minute, int* second,
                          int* dayOfWeek) const {
    if (!(m_value >= kMinDay && m_value <= kMaxDay)) return false;  // also NaN

    long dayNumber = long(m_value);  // truncates toward zero
    // Half a second, added away from zero, keeps a fraction stored slightly too small from losing
    // a second when it is truncated below.
    const double rounded = m_value >= 0 ? m_value + 0.5 / 86400 : m_value - 0.5 / 86400;
    double whole = 0;
    const double fraction = std::modf(std::fabs(rounded), &whole);
    long secondOfDay = long(fraction * 86400);
    // The half second can carry a time just before midnight into the next
    // day; the fraction then wrapped to 0 and the day moves on.
    if (long(whole) != std::labs(dayNumber)) {
        // Steps from dayNumber, not from whole: just before midnight on day -1 the magnitude
        // carries to 2, but the next day is 0.
        dayNumber += 1;
        secondOfDay = 0;
        // The range check above saw the value before rounding, so the carried day needs its own.
        if (dayNumber > kMaxDay) return false;
    }

    int y = 0, m = 0, d = 0;
    CivilFromDays(dayNumber - kEpochOffset, &y, &m, &d);
    if (year) *year = y;
    if (month) *month = m;
    if (day) *day = d;
    if (hour) *hour = int(secondOfDay / 3600);
    if (minute) *minute = int(secondOfDay / 60 % 60);
    if (second) *second = int(secondOfDay % 60);
    // Sunday is 0: day 0 gives 693958 % 7 = 6, a Saturday.
    if (dayOfWeek) *dayOfWeek = int((dayNumber + 693958) % 7);
    return true;
}

int XpDateTime::Parse(const XpString& text, const XpString& format) {
    int f[6] = {0, 0, 0, 0, 0, 0};
    const int n = std::sscanf(text.c_str(), format.c_str(), &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    // Too few numbers leave the object unchanged, while numbers that FromFields refuses clear the
    // valid flag. The format is a scanf format with at most six int conversions, in the order year
    // to second; "%d-%d-%d" alone gives midnight.
    if (n < 3) return 0;
    for (int i = n; i < 6; ++i) f[i] = 0;
    m_valid = FromFields(f[0], f[1], f[2], f[3], f[4], f[5]);
    return m_valid;
}

int XpDateTime::GetAsFields(int* year, int* month, int* day, int* hour, int* minute, int* second,
                            int* dayOfWeek) const {
    if (!m_valid) return 0;
    return ToFields(year, month, day, hour, minute, second, dayOfWeek) ? 1 : 0;
}

namespace {
// The values index the array in ReadField, so they must keep the order of the GetAsFields
// arguments.
enum Field { kYear, kMonth, kDay, kHour, kMinute, kSecond, kWeekday };
}

// Each call unpacks the whole date and gives -1 for an invalid one; to read several fields, one
// GetAsFields call does the work once.
static int ReadField(const XpDateTime& dt, int which) {
    int f[7];
    if (!dt.GetAsFields(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6])) return -1;
    return f[which];
}

int XpDateTime::GetYear() const { return ReadField(*this, kYear); }
int XpDateTime::GetMonth() const { return ReadField(*this, kMonth); }
int XpDateTime::GetDay() const { return ReadField(*this, kDay); }
int XpDateTime::GetHour() const { return ReadField(*this, kHour); }
int XpDateTime::GetMinute() const { return ReadField(*this, kMinute); }
int XpDateTime::GetSecond() const { return ReadField(*this, kSecond); }
int XpDateTime::GetDayOfWeek() const { return ReadField(*this, kWeekday); }

int XpDateTime::GetDayOfYear() const {
    int y, m, d;
    if (!GetAsFields(&y, &m, &d, nullptr, nullptr, nullptr, nullptr)) return -1;
    return CalcDayOfYear(y, m, d);
}

time_t XpDateTime::ToTimeT() const {
    int f[6];
    // The same -1 is also the true time_t of the second before 1970 began in UTC, so the result
    // alone does not prove a failure.
    if (!GetAsFields(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], nullptr)) return time_t(-1);
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = f[0] - 1900;
    t.tm_mon = f[1] - 1;
    t.tm_mday = f[2];
    t.tm_hour = f[3];
    t.tm_min = f[4];
    t.tm_sec = f[5];
    // Let the C library decide daylight saving: a forced 0 puts summer
    // dates an hour off.
    t.tm_isdst = -1;
    return mktime(&t);
}

XpString XpDateTime::FormatDate(bool shortForm) const {
    int f[6];
    // An invalid date gives a default string instead of reaching the formatter.
    if (!GetAsFields(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], nullptr)) return XpString();
    return _XpDateTimeSub().Format(shortForm ? _XpDateTimeSub::kShortDate : _XpDateTimeSub::kLongDate, f[0],
                                   f[1], f[2], f[3], f[4], f[5]);
}

XpString XpDateTime::FormatTime() const {
    int f[6];
    if (!GetAsFields(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], nullptr)) return XpString();
    return _XpDateTimeSub().Format(_XpDateTimeSub::kTime, f[0], f[1], f[2], f[3], f[4], f[5]);
}

XpString XpDateTime::FormatDateTime() const {
    int f[6];
    if (!GetAsFields(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], nullptr)) return XpString();
    return _XpDateTimeSub().Format(_XpDateTimeSub::kDateTime, f[0], f[1], f[2], f[3], f[4], f[5]);
}

double XpDateTime::Linear() const {
    // Below day 0 the fraction runs forward from the (negative) day number:
    // -1.25 is day -1 plus a quarter, i.e. -0.75 on the time line.
    if (m_value >= 0) return m_value;
    // ceil yields the day number d of a stored d - f, and 2d - (d - f) is d + f. Stored -1.75 is
    // later than -1.25 although smaller; here they become -0.25 and -0.75, in the right order.
    return 2 * std::ceil(m_value) - m_value;
}

XpDateTime XpDateTime::GetCurrentTime() {
    return XpDateTime(time(nullptr));
}

int XpDateTime::GetDaysInMonth(int year, int month) {
    // Keeps the index inside the table; the 0 makes every day from 1 up too large for the month.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDaysInMonth[month];
}

int XpDateTime::CalcDayOfYear(int year, int month, int day) {
    if (month < 1 || month > 12) return 0;
    int n = kDaysBeforeMonth[month] + day;
    // 2024-03-01 is 59 + 1, plus the leap day: 61. The day itself is not checked.
    if (month > 2 && IsLeapYear(year)) n += 1;
    return n;
}

bool XpDateTime::IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
