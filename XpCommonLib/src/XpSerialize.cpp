// The typed child operations of XpSerialize: one child of a fixed element type
// per call, no conversion between types.
#include "XpSerialize.h"

namespace {

// The child under `key` when it has exactly `type`, else null.
XpIniElement* ChildOfType(XpIniElement* node, const XpString& key, int type) {
    XpIniElement* child = node->Find(key);
    return child && child->GetType() == type ? child : nullptr;
}

// Adds a child of `type` under `key` and returns it; null when the add failed
// (an existing key included).
XpIniElement* AddChild(XpIniElement* node, const XpString& key, int type) {
    if (node->Add(key, type, 0) != 0)
        return nullptr;
    return node->Find(key);
}

} // namespace

bool XpSerialize::WriteDouble(XpIniElement* node, const XpString& key, double value) {
    XpIniElement* child = AddChild(node, key, XpIniElement::kReal);
    return child && child->SetReal(value) == 0;
}

bool XpSerialize::WriteInt(XpIniElement* node, const XpString& key, int32_t value) {
    XpIniElement* child = AddChild(node, key, XpIniElement::kInt);
    return child && child->SetInt(value) == 0;
}

bool XpSerialize::WriteString(XpIniElement* node, const XpString& key, const XpString& value) {
    XpIniElement* child = AddChild(node, key, XpIniElement::kString);
    return child && child->SetString(value.c_str()) == 0;
}

bool XpSerialize::WritePoint(XpIniElement* node, const XpString& key, const XpPointTemplate<double>& point) {
    XpIniElement* dict = AddChild(node, key, XpIniElement::kDict);
    return dict && WriteDouble(dict, "X", point.x) && WriteDouble(dict, "Y", point.y);
}

bool XpSerialize::ReadDouble(XpIniElement* node, const XpString& key, double* out) {
    XpIniElement* child = ChildOfType(node, key, XpIniElement::kReal);
    return child && child->GetReal(out) == 0;
}

bool XpSerialize::ReadFloat(XpIniElement* node, const XpString& key, float* out) {
    double value = 0.0;
    if (!ReadDouble(node, key, &value))
        return false;
    *out = static_cast<float>(value);
    return true;
}

bool XpSerialize::ReadInt(XpIniElement* node, const XpString& key, int32_t* out) {
    XpIniElement* child = ChildOfType(node, key, XpIniElement::kInt);
    return child && child->GetInt(out) == 0;
}

bool XpSerialize::ReadString(XpIniElement* node, const XpString& key, XpString* out) {
    XpIniElement* child = ChildOfType(node, key, XpIniElement::kString);
    return child && child->GetString(out) == 0;
}

bool XpSerialize::ReadPoint(XpIniElement* node, const XpString& key, XpPointTemplate<double>* out) {
    XpIniElement* dict = ChildOfType(node, key, XpIniElement::kDict);
    return dict && ReadDouble(dict, "X", &out->x) && ReadDouble(dict, "Y", &out->y);
}
