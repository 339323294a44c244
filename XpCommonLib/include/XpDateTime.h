// Calendar date and time: a double count of days since 1899-12-30 00:00 local
// time (fraction = time of day) with a valid flag. Converts between that count
// and Gregorian fields (whole seconds), time_t and scanf-parsed text, compares
// values in time order and formats them in the user's formats.
//
// Days before 1899-12-30 keep the day number as integer part and the time of
// day as unsigned fraction: 1899-12-29 06:00 is -1.25.
#pragma once

#include <ctime>

class XpString;

class XpDateTime {
public:
    // Readable range: 0100-01-01 .. 9999-12-31.
    static const int kMinDay = -657434;
    static const int kMaxDay = 2958465;

    XpDateTime() : m_value(0.0), m_valid(0) {}
    // Local fields; invalid (value 0) when any is out of range.
    XpDateTime(int year, int month, int day, int hour, int minute, int second);
    // Local time of t; invalid when it cannot be converted.
    explicit XpDateTime(const time_t& t);
    XpDateTime(const XpDateTime& other) = default;
    virtual ~XpDateTime() {}

    XpDateTime& operator=(const XpDateTime& other) = default;
    // Local time of t; unchanged when it cannot be converted.
    XpDateTime& operator=(const time_t& t);

    // Sets the fields; on failure the value stays and the date turns invalid.
    // Returns the new valid flag.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);

    // scanf of text with format into year, month, day[, hour, minute, second];
    // missing time fields are 0. Fewer than three numbers: unchanged, 0.
    // Otherwise returns the new valid flag.
    int Parse(const XpString& text, const XpString& format);

    // Field readers: -1 when invalid or outside the readable range.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 0 = Sunday
    int GetDayOfYear() const;  // 1 .. 366
    // 1 with all seven outputs filled (null outputs are skipped); 0 when
    // invalid or outside the range.
    int GetAsFields(int* year, int* month, int* day, int* hour, int* minute, int* second,
                    int* dayOfWeek) const;

    // mktime of the local fields (daylight saving decided by the C library);
    // (time_t)-1 when the date is invalid or outside the range.
    time_t ToTimeT() const;

    // Texts in the user's formats; empty when invalid or outside the range.
    XpString FormatDate(bool shortForm) const;
    XpString FormatTime() const;
    XpString FormatDateTime() const;

    // Time order of the values; the valid flags are not consulted.
    bool operator==(const XpDateTime& o) const { return Linear() == o.Linear(); }
    bool operator!=(const XpDateTime& o) const { return Linear() != o.Linear(); }
    bool operator<(const XpDateTime& o) const { return Linear() < o.Linear(); }
    bool operator>(const XpDateTime& o) const { return Linear() > o.Linear(); }
    bool operator<=(const XpDateTime& o) const { return Linear() <= o.Linear(); }
    bool operator>=(const XpDateTime& o) const { return Linear() >= o.Linear(); }

    static XpDateTime GetCurrentTime();
    static int GetDaysInMonth(int year, int month);
    static int CalcDayOfYear(int year, int month, int day);
    static bool IsLeapYear(int year);

    double GetValue() const { return m_value; }
    bool IsValid() const { return m_valid != 0; }

    double m_value;
    int m_valid;

private:
    // Fields to value: 1 and the value stored, or 0 and nothing changed.
    int FromFields(int year, int month, int day, int hour, int minute, int second);
    // Value to fields; false when outside the readable range.
    bool ToFields(int* year, int* month, int* day, int* hour, int* minute, int* second,
                  int* dayOfWeek) const;
    int FromTimeT(const time_t& t);
    double Linear() const;
};
