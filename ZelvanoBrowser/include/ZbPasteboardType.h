// The name under which development parameters travel on the general
// pasteboard. The image document's Copy and Paste and the browser's copy and
// paste of parameters between files use this one type, so parameters copied
// in one can be pasted in the other.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSString);

// The constant type string "Voxa Raw Format Development Parameters": never
// nil, never to be released by the caller.
NSString* ZmGetDevelopmentParametersPasteboardType();
