// The main layout ("MainMenu"), loaded by the application's start with the
// application object as owner: the main menu with the command tags, the
// application controller (the application's delegate), the document
// controller (made first, so it is the shared one) and the toolbar panel.
//
// The menu's texts come from the strings file, which the framework's
// application object loads: the builder makes that object first (the
// application controller's awakeFromNib then finds it made).
#import <AppKit/AppKit.h>

#include "ApplicationController.h"
#include "ToolbarPanel.h"
#include "ZfApplication.h"
#include "ZmApplication.h"
#include "ZmCommandTags.h"
#include "ZmControlKit.h"
#include "ZmDocumentController.h"
#include "ZmLayoutLoader.h"

@interface ZmApplication (MainMenuLayout)
- (void)_buildMainMenuLayout:(ZmLayoutBuild*)build;
@end

namespace {

using zmkit::AddSeparator;
using zmkit::AddSubmenu;
using zmkit::AddMenuItem;
using zmkit::Text;

void BuildApplicationMenu(NSMenu* menu, id controller, id documents) {
    const XpString name = ZfGetString("Strings/ApplicationName");
    AddMenuItem(menu, Text(ZfFormatString("Strings/Menu/Application/About", name.c_str())),
                @selector(receiveHelpAboutBox:), documents, kTagAbout);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Application/Settings")), @selector(receiveApplicationSettings:),
                controller, 0, @",");
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfFormatString("Strings/Menu/Application/Hide", name.c_str())), @selector(hide:), NSApp, 0,
                @"h");
    AddMenuItem(menu, Text(ZfFormatString("Strings/Menu/Application/Quit", name.c_str())), @selector(terminate:), NSApp,
                0, @"q");
}

void BuildFileMenu(NSMenu* menu, id controller, id documents) {
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/File/Open")), @selector(openDocument:), documents, kTagFileOpen,
                @"o");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/File/OpenBrowser")), @selector(receiveFileOpenBrowser:),
                controller, 0, @"b");
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/File/Close")), @selector(performClose:), nil, 0, @"w");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/File/CloseAll")), @selector(receiveCloseAllDocuments:), controller,
                kTagCloseAll, @"W");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/File/Save")), @selector(saveDocument:), nil, kTagSave, @"s");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/File/SaveAs")), @selector(saveDocumentAs:), nil, kTagSaveAs, @"S");
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/File/Print")), @selector(printDocument:), nil, 0, @"p");
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/File/Batch")), @selector(receiveBatch:), controller, 0);
}

void BuildEditMenu(NSMenu* menu) {
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Edit/Undo")), @selector(receiveEditUndo:), nil, kTagUndo, @"z");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Edit/Redo")), @selector(receiveEditRedo:), nil, kTagRedo, @"Z");
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Edit/Copy")), @selector(receiveEditCopy:), nil, kTagCopy, @"c");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Edit/Paste")), @selector(receiveEditPaste:), nil, kTagPaste, @"v");
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Edit/RotateLeft")), @selector(receiveEditRotateLeft:), nil,
                kTagRotateLeft, @"[");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Edit/RotateRight")), @selector(receiveEditRotateRight:), nil,
                kTagRotateRight, @"]");
}

void BuildViewMenu(NSMenu* menu, id controller) {
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/Toolbar")), @selector(receiveViewToolbar:), controller,
                kTagViewToolbar);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/ZoomIn")), @selector(receiveViewZoomIn:), nil, kTagZoomIn,
                @"=");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/ZoomOut")), @selector(receiveViewZoomOut:), nil, kTagZoomOut,
                @"-");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/ZoomFit")), @selector(receiveViewZoomFit:), nil, kTagZoomFit,
                @"0");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/Zoom100")), @selector(receiveViewZoom100:), nil, kTagZoom100,
                @"1");
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/TwoPane")), @selector(receiveViewTwoPane:), nil, kTagTwoPane);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/SyncBefore")), @selector(receiveViewSyncBefore:), nil,
                kTagSyncBefore);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/SyncAfter")), @selector(receiveViewSyncAfter:), nil,
                kTagSyncAfter);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/BlackOver")), @selector(receiveViewBlackOver:), nil,
                kTagBlackOver);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/WhiteOver")), @selector(receiveViewWhiteOver:), nil,
                kTagWhiteOver);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/OutOfBounds")), @selector(receiveViewOutOfBounds:), nil,
                kTagOutOfBounds);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/sRGB")), @selector(receiveViewColorSpacesRGB:), nil,
                kTagColorSpaceSRGB);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/View/AdobeRGB")), @selector(receiveViewColorSpaceAdobeRGB:), nil,
                kTagColorSpaceAdobeRGB);
}

// The browser window's commands, sent along the responder chain to the
// browser window's delegate.
void BuildBrowserMenu(NSMenu* menu) {
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/ChooseFolder")), @selector(openFolder:), nil,
                kTagBrowserChooseFolder);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/OpenFiles")), @selector(receiveBrowserOpenFiles:), nil,
                kTagBrowserOpenFiles);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/CopyFiles")), @selector(receiveBrowserCopyFiles:), nil,
                kTagBrowserCopyFiles);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/MoveFiles")), @selector(receiveBrowserMoveFiles:), nil,
                kTagBrowserMoveFiles);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/DeleteFiles")), @selector(receiveBrowserDeleteFiles:), nil,
                kTagBrowserDeleteFiles);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/SelectAll")), @selector(receiveBrowserSelectAll:), nil,
                kTagBrowserSelectAll, @"a");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/Refresh")), @selector(receiveBrowserRefresh:), nil,
                kTagBrowserRefresh, @"r");
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/ShowOnlyRaw")), @selector(displayOnlyRawFiles:), nil,
                kTagBrowserShowOnlyRaw);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/ViewThumbnail")), @selector(receiveBrowserViewThumbnail:),
                nil, kTagBrowserViewThumbnail);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/ViewDetail")), @selector(receiveBrowserViewDetail:), nil,
                kTagBrowserViewDetail);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/ViewReport")), @selector(receiveBrowserViewReport:), nil,
                kTagBrowserViewReport);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/SizeSmall")), @selector(receiveBrowserSizeSmall:), nil,
                kTagBrowserSizeSmall);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/SizeMiddle")), @selector(receiveBrowserSizeMiddle:), nil,
                kTagBrowserSizeMiddle);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Browser/SizeLarge")), @selector(receiveBrowserSizeLarge:), nil,
                kTagBrowserSizeLarge);
    AddSeparator(menu);
    NSMenu *sort = AddSubmenu(menu, Text(ZfGetString("Strings/Menu/Browser/Sort")));
    AddMenuItem(sort, Text(ZfGetString("Strings/Menu/Browser/Sort/FileName")), @selector(receiveBrowserSortFileName:),
                nil, kTagBrowserSortFileName);
    AddMenuItem(sort, Text(ZfGetString("Strings/Menu/Browser/Sort/DateShot")),
                @selector(receiveBrowserSortOriginalDateTime:), nil, kTagBrowserSortDateShot);
    AddMenuItem(sort, Text(ZfGetString("Strings/Menu/Browser/Sort/Aperture")), @selector(receiveBrowserSortFNumber:),
                nil, kTagBrowserSortFNumber);
    AddMenuItem(sort, Text(ZfGetString("Strings/Menu/Browser/Sort/ShutterSpeed")),
                @selector(receiveBrowserSortShutterSpeed:), nil, kTagBrowserSortShutterSpeed);
    AddMenuItem(sort, Text(ZfGetString("Strings/Menu/Browser/Sort/ISO")), @selector(receiveBrowserSortISO:), nil,
                kTagBrowserSortISO);
    AddMenuItem(sort, Text(ZfGetString("Strings/Menu/Browser/Sort/ExposureBias")),
                @selector(receiveBrowserSortExposureBias:), nil, kTagBrowserSortExposureBias);
    AddMenuItem(sort, Text(ZfGetString("Strings/Menu/Browser/Sort/Model")), @selector(receiveBrowserSortModel:), nil,
                kTagBrowserSortModel);
}

// The tools, and the send-to items the application controller rebuilds
// from the registered applications (the laid-out one shows when there are
// none, disabled).
void BuildToolMenu(NSMenu* menu, id controller) {
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Tool/Hand")), @selector(receiveToolHand:), controller,
                kTagToolHand);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Tool/Zoom")), @selector(receiveToolZoom:), controller,
                kTagToolZoom);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Tool/SelectArea")), @selector(receiveToolSelectArea:), controller,
                kTagToolSelectArea);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Tool/SendTo")), NULL, nil, kTagSendToFirst);
}

void BuildPaletteMenu(NSMenu* menu, id controller) {
    const XpString titles[] = {
        ZfGetString("Strings/Menu/Palette/Master"),       ZfGetString("Strings/Menu/Palette/Navigator"),
        ZfGetString("Strings/Menu/Palette/Histogram"),    ZfGetString("Strings/Menu/Palette/Information"),
        ZfGetString("Strings/Menu/Palette/WhiteBalance"), ZfGetString("Strings/Menu/Palette/Exposure"),
        ZfGetString("Strings/Menu/Palette/Sharpness"),    ZfGetString("Strings/Menu/Palette/NoiseReduction"),
        ZfGetString("Strings/Menu/Palette/Contrast"),     ZfGetString("Strings/Menu/Palette/Hue"),
        ZfGetString("Strings/Menu/Palette/Saturation"),   ZfGetString("Strings/Menu/Palette/ColorMode"),
        ZfGetString("Strings/Menu/Palette/SpecialEffect"), ZfGetString("Strings/Menu/Palette/ToneCurve"),
        ZfGetString("Strings/Menu/Palette/ParameterPool"),
    };
    int tag = kTagPaletteFirst;
    for (const XpString &title : titles)
        AddMenuItem(menu, Text(title), @selector(receivePalette:), controller, tag++);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Palette/HidePalettes")), @selector(receivePaletteHidePalettes:),
                controller, kTagHidePalettes);
    AddSeparator(menu);
    AddMenuItem(menu, Text(ZfGetString("Strings/Menu/Palette/Minimize")), @selector(performMiniaturize:), nil, 0, @"m");
}

void BuildHelpMenu(NSMenu* menu, id controller) {
    const XpString name = ZfGetString("Strings/ApplicationName");
    AddMenuItem(menu, Text(ZfFormatString("Strings/Menu/Help/Help", name.c_str())), @selector(receiveHelp:), controller,
                0, @"?");
}

} // namespace

@implementation ZmApplication (MainMenuLayout)

- (void)_buildMainMenuLayout:(ZmLayoutBuild*)build {
    ZfCreateApplication();
    // The document controller first: the first one made is the shared one.
    ZmDocumentController* documents = [build addTopLevelObject:[[ZmDocumentController alloc] init]];
    ApplicationController* controller = [build addTopLevelObject:[[ApplicationController alloc] init]];
    [controller _setDocumentController:documents];
    // Owned by the application controller; a top-level object of the layout
    // so that its views wake with the rest.
    [controller _setToolbar:[build addTopLevelObject:[ToolbarPanel _newToolbarPanel]]];

    NSMenu* main = [[[NSMenu alloc] initWithTitle:Text(ZfGetString("Strings/ApplicationName"))] autorelease];
    BuildApplicationMenu(AddSubmenu(main, Text(ZfGetString("Strings/ApplicationName"))), controller, documents);
    BuildFileMenu(AddSubmenu(main, Text(ZfGetString("Strings/Menu/File"))), controller, documents);
    BuildEditMenu(AddSubmenu(main, Text(ZfGetString("Strings/Menu/Edit")), kTagEditMenu));
    BuildViewMenu(AddSubmenu(main, Text(ZfGetString("Strings/Menu/View"))), controller);
    BuildBrowserMenu(AddSubmenu(main, Text(ZfGetString("Strings/Menu/Browser"))));
    BuildToolMenu(AddSubmenu(main, Text(ZfGetString("Strings/Menu/Tool")), kTagToolMenu), controller);
    BuildPaletteMenu(AddSubmenu(main, Text(ZfGetString("Strings/Menu/Palette"))), controller);
    BuildHelpMenu(AddSubmenu(main, Text(ZfGetString("Strings/Menu/Help"))), controller);
    [self setMainMenu:main];
    [self setDelegate:controller];
}

@end
