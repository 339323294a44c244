// ControlStateReminder: remembers the state of single dialog controls in the
// user defaults between runs of the application. A control is known by its
// window's title, its class and its frame in the window, so moving or
// resizing it in a layout, or a window of another title, makes a new key.
// Stored by kind: a pop-up's selected title, a button's state, a text
// field's (or combo box's) text, a matrix's selected row + 256 x column;
// other controls are not remembered. Class methods only; main thread.
#pragma once

#ifndef __OBJC__
#error "ControlStateReminder.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@interface ControlStateReminder : NSObject

// The defaults key of a control (a cell stands for the control that shows
// it): "<window title>-<class>-<x><y><width><height>", each number of the
// frame truncated and written in lower-case hexadecimal with at least three
// digits. Autoreleased; nil for nil, and for a cell that no control has
// drawn yet (until then the cell does not know its control).
+ (NSString*)_craeteUniqueName:(id)control;

// Writes the control's state under its key. A pop-up without a selected
// item, and a control of another kind, write nothing; a matrix without a
// selected cell writes -1.
+ (void)_store:(id)control;

// Puts the state stored under the control's key back into it. Without a
// stored value, or with one of the wrong type, the control keeps its state.
// A pop-up selects the item of the stored title, else its first item (one
// without items is left alone); a matrix selects the stored cell only when
// the matrix has it (a stored -1, or a cell since removed, changes nothing).
+ (void)_load:(id)control;

@end
