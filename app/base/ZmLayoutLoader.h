// Window layouts built in code and loaded by name, the way nib files are.
//
// A layout named N is the marker file "N.layout" among the bundle's
// resources plus a builder: the method -_buildNLayout: of the owner's class,
// written in a category beside the controller. Everything that loads nibs by
// name then loads layouts: +[NSBundle loadNibNamed:owner:],
// -[NSWindowController initWithWindowNibName:...], NSDocument's
// -windowNibName and NSApplicationMain's main layout (NSMainNibFile).
// Layout names are bare ("MessageDialog", never "MessageDialog.nib").
//
// The builder makes the windows and controls with AppKit's classes (and the
// application's own), sets their tags, targets and actions, and sets the
// owner's outlets: directly as instance variables, or through the owner's
// setter where it has one (-setWindow: of a window or document controller).
// It hands every top-level object it made with alloc/init (windows, panels,
// controller objects) to -addTopLevelObject: of the ZmLayoutBuild it gets.
// After the builder returns, the loader sends awakeFromNib to every view of
// each top-level window (also to the views of tab items that are not shown),
// to each top-level object, and finally to the owner.
//
// Ownership follows nib loading: the retain of each top-level object (the
// one of its alloc) passes to the owner, who releases it when done with it.
// A window controller's window needs nothing: -[NSWindowController
// loadWindow] gives that retain back itself. Loading with
// NSNibTopLevelObjects in the name table also adds the objects to that array.
//
// Unknown layouts fail cleanly: no marker file, a name that is not an
// identifier, or an owner without the builder method all make the load
// answer NO and build nothing. One entry point does not: GNUstep's
// -[NSWindowController window] raises when no marker of its layout name
// exists, and that exception cannot be caught here. A controller asks
// ZmLayoutExists before it makes a window controller for a layout.
#pragma once

#ifndef __OBJC__
#error "ZmLayoutLoader.h is for Objective-C++ sources"
#endif

#import <Foundation/Foundation.h>
#import <GNUstepGUI/GSModelLoaderFactory.h>

// What one build of a layout collects; handed to the builder.
@interface ZmLayoutBuild : NSObject {
    id m_owner;
    NSMutableArray* m_topLevelObjects;
}
- (id)initWithOwner:(id)owner;
// The owner the layout is loaded for (not retained by the build).
- (id)owner;
// Registers a top-level object of the layout, made by the builder with
// alloc/init; its retain passes to the owner. Returns the object.
- (id)addTopLevelObject:(id)object;
// The top-level objects registered so far, in order.
- (NSArray*)topLevelObjects;
@end

// The model loader of the type "layout". Registered by
// ZmRegisterLayoutLoader().
@interface ZmLayoutLoader : GSModelLoader
@end

// Whether the bundle's resources hold the marker of the layout `name` (the
// main bundle when bundle is nil).
BOOL ZmLayoutExists(NSString* name, NSBundle* bundle = nil);

// Makes the "layout" type known to GNUstep's model-loader factory. Called
// once before the first layout loads (the program's main and the GUI test
// kit do it); calling it again does nothing more.
void ZmRegisterLayoutLoader(void);
