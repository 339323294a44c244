// What the program sets up before the application object exists (and
// before any thread starts): the allocator policy, the registered defaults
// that shape GNUstep's look, and the layout loader.
#pragma once

// Decides the process's allocator policy (ZfApplyAllocatorPolicy), then
// registers, in the registration domain (so the user's own settings win),
// the menu bar at the top of the screen (NSMenuInterfaceStyle =
// NSMacintoshInterfaceStyle) and no application icon window
// (GSSuppressAppIcon = YES), and makes the layout loader known. Call on the
// main thread before NSApp is made and before any other thread starts;
// main() does, and so does the GUI test kit.
void ZmPrepareLaunch(void);
