// Typed values of a file that the browser shows in its report columns and
// sorts by: a tag value (text and number) and a date (date and text). Values
// are immutable once made and shared as XpSharedPtr<ZbPropertyBase>, so any
// thread may read one it holds.
#pragma once

#include <cstdint>

#include "XpDateTime.h"
#include "XpString.h"

class ZbPropertyBase {
public:
    virtual ~ZbPropertyBase() {}
    // The text shown in a cell.
    virtual XpString GetText() const = 0;
    // The value for sorting, in the caller's type.
    virtual int GetInt() const = 0;
    virtual double GetDouble() const = 0;
    virtual int64_t GetInt64() const = 0;
    virtual XpDateTime GetDateTime() const = 0;
};

// A tag value. The integer getters truncate toward 0; a value beyond the
// type's range gives its smallest or largest value, a value that is not a
// number gives 0. The date is an invalid XpDateTime.
class ZbPropertyTiffTag : public ZbPropertyBase {
public:
    ZbPropertyTiffTag(const XpString& text, double value) : m_text(text), m_value(value) {}
    XpString GetText() const override { return m_text; }
    int GetInt() const override;
    double GetDouble() const override { return m_value; }
    int64_t GetInt64() const override;
    XpDateTime GetDateTime() const override { return XpDateTime(); }

private:
    const XpString m_text;
    const double m_value;
};

// A date with its display text; the numbers are all 0.
class ZbPropertyDateTime : public ZbPropertyBase {
public:
    ZbPropertyDateTime(const XpDateTime& dateTime, const XpString& text) : m_dateTime(dateTime), m_text(text) {}
    XpString GetText() const override { return m_text; }
    int GetInt() const override { return 0; }
    double GetDouble() const override { return 0.0; }
    int64_t GetInt64() const override { return 0; }
    XpDateTime GetDateTime() const override { return m_dateTime; }

private:
    const XpDateTime m_dateTime;
    const XpString m_text;
};
