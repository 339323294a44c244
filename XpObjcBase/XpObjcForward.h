// XP_OBJC_CLASS(Name): declares an Objective-C class for a header that C++
// and Objective-C++ sources both include. Objective-C++ sees the real class
// (@class); plain C++ sees an opaque class of the same name, enough for the
// pointers such headers pass around.
#ifndef XP_OBJC_FORWARD_H
#define XP_OBJC_FORWARD_H

#ifdef __OBJC__
#define XP_OBJC_CLASS(Name) @class Name
#else
#define XP_OBJC_CLASS(Name) class Name
#endif

#endif
