// ImageInformationView: the table of the information palette, two columns
// ("Name" the label, "Value" the value) listing the file and shooting
// information of the front image document, one row per item. The table is
// its own data source; the rows come from its view model
// (ZfViewInformation), which follows the front document by itself, rebuilds
// its rows when a document opens or comes to the front, empties them when
// the document shown closes, and asks for a refresh through its plug.
//
// The palettes' layout puts the table into a scroll view in its palette
// (-_placeInPalette:); the palette manager sends it _initialize once.
//
// Threads: PostNotification: and UpdateUI come from the framework's
// dispatcher threads; UpdateUI hands the reload to the main thread, which
// takes a copy of the model's rows that the table shows until the next one.
#pragma once

#ifndef __OBJC__
#error "ImageInformationView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <vector>

#include "PaletteContentView.h"
#include "ZfViewInformation.h"
#include "ZmUIPlugCallbacks.h"

@interface ImageInformationView : NSTableView <ZmViewModelOwner, ZmPaletteContentView> {
    // Owned from _initialize on; ended with Dispose, never deleted.
    ZfViewInformation* m_pViewInformation;
    // Owned: the rows shown, copied from the model on each reload, so that
    // the row count and the cells always agree.
    std::vector<ZfViewInformation::TagDataPair>* m_pRows;
}

// Makes the view model, connects its plug to this view, makes the view its
// own data source, takes the model's rows and lets the model observe. A
// second call does nothing.
- (void)_initialize;

// The data source: the number of rows shown; for the column "Name" a row's
// label, for "Value" its value (new strings); nil for another column or a
// row past the end.
- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView;
- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)tableColumn row:(NSInteger)row;

// The view model (owned by the view); null before _initialize.
- (ZfViewInformation*)viewInformation;
@end
