// Replacing an instance method of AppKit's or the back end's classes with a
// plain function, where the platform layer changes what GNUstep does
// without subclassing: the function takes the receiver and the selector
// first, then the message's arguments, and forwards to the implementation
// it replaced when it wants the class's own behaviour. Private to the
// platform layer; Objective-C++ only.
//
// The replacement is for the rest of the process: nothing here puts an
// implementation back. The implementations returned belong to the classes
// (code in the loaded libraries, never freed); the caller keeps the one it
// forwards to, typically in a variable of its file that also tells whether
// it has replaced already. Call these on the main thread before the message
// can be sent elsewhere: the replacement is in force from the moment it is
// set, and forwards through what the caller stores from the result.
//
// Failure: when the class is Nil or neither it nor a superclass has an
// instance method of that name, the result is nullptr and nothing changes.
// A method a superclass implements is replaced there, for every class that
// inherits it. The function's type must match the method's arguments and
// result; the runtime cannot check that.
#pragma once

#import <Foundation/Foundation.h>

#include <objc/runtime.h>

#include <type_traits>

namespace platform_layer {

namespace method_replacement_detail {

template <typename Function>
constexpr bool IsFunctionPointer =
    std::is_pointer<Function>::value && std::is_function<typename std::remove_pointer<Function>::type>::value;

// The instance method of the class by the selector's name; nullptr when the
// class is Nil or has none.
inline Method InstanceMethod(Class cls, const char* selector) {
    return cls != Nil ? class_getInstanceMethod(cls, sel_registerName(selector)) : nullptr;
}

} // namespace method_replacement_detail

// The implementation the class's instance method named by the selector
// (e.g. "orderwindow:::") has now, as a function of that type; nullptr
// when the class or the method is missing. Changes nothing.
template <typename Function>
Function InstanceMethodImplementation(Class cls, const char* selector) {
    static_assert(method_replacement_detail::IsFunctionPointer<Function>, "a pointer to a function");
    const Method method = method_replacement_detail::InstanceMethod(cls, selector);
    if (method == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(method_getImplementation(method)));
}

// Sets the replacement as the implementation of the class's instance method
// named by the selector and returns the one it had, as the replacement's
// type; nullptr, and nothing replaced, when the class or the method is
// missing.
template <typename Function>
Function ReplaceInstanceMethod(Class cls, const char* selector, Function replacement) {
    static_assert(method_replacement_detail::IsFunctionPointer<Function>, "a pointer to a function");
    const Method method = method_replacement_detail::InstanceMethod(cls, selector);
    if (method == nullptr || replacement == nullptr) return nullptr;
    const IMP before =
        method_setImplementation(method, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(replacement)));
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(before));
}

// The X11 back end's display server class (XGServer), looked up by name:
// Nil under another back end.
inline Class BackEndServerClass() { return NSClassFromString(@"XGServer"); }

// The same for the back end's display server class.
template <typename Function>
Function ReplaceBackEndMethod(const char* selector, Function replacement) {
    return ReplaceInstanceMethod(BackEndServerClass(), selector, replacement);
}

} // namespace platform_layer
