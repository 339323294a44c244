// The interface of objects that store themselves in a settings tree: Read
// fills the object from a node, Write stores it under a node. Derived classes
// build both from the typed child operations below, each of which reads or
// adds exactly one child of a fixed element type under a key (a key may be a
// path below existing containers of the node).
//
// Readers demand the exact element type (an Int where a Real is expected is a
// failure, not a conversion); writers fail when the key exists already, so a
// Write goes into a fresh node. A point is stored as a dictionary with the
// reals "X" and "Y".
#pragma once

#include <cstdint>

#include "XpGeometry.h"
#include "XpIniElement.h"
#include "XpString.h"

class XpSerialize {
public:
    XpSerialize() = default;

    // 0 on success.
    virtual int Read(XpIniElement* node) = 0;
    virtual int Write(XpIniElement* node) = 0;

    // Each returns true when the child was written or read. A failed read
    // leaves the output untouched (ReadPoint: y untouched when only x could
    // be read).
    bool WriteDouble(XpIniElement* node, const XpString& key, double value);
    bool WriteInt(XpIniElement* node, const XpString& key, int32_t value);
    bool WriteString(XpIniElement* node, const XpString& key, const XpString& value);
    bool WritePoint(XpIniElement* node, const XpString& key, const XpPointTemplate<double>& point);
    bool ReadDouble(XpIniElement* node, const XpString& key, double* out);
    // The stored double rounded to float.
    bool ReadFloat(XpIniElement* node, const XpString& key, float* out);
    bool ReadInt(XpIniElement* node, const XpString& key, int32_t* out);
    bool ReadString(XpIniElement* node, const XpString& key, XpString* out);
    bool ReadPoint(XpIniElement* node, const XpString& key, XpPointTemplate<double>* out);

protected:
    // Objects are never deleted through this interface.
    virtual ~XpSerialize() = default;
};
