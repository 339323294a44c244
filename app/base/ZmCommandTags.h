// The command tags of the application: the tags of the main menu's items,
// the browser's context menus and the toolbar's buttons, by which the
// validators and handlers tell the commands apart. The values are the
// application's own and fixed (tests pin them); some ranges are read by
// arithmetic (see the notes in each group).
#pragma once

enum ZmCommandTag : int {
    // The application menu: the about box (the document controller's item).
    kTagAbout = 902,

    // File.
    kTagFileOpen = 201,
    kTagCloseAll = 205,
    kTagSave = 206,
    kTagSaveAs = 207,

    // Edit (the submenu's own item carries kTagEditMenu).
    kTagEditMenu = 300,
    kTagUndo = 301,
    kTagRedo = 302,
    kTagCopy = 303,
    kTagPaste = 304,
    kTagRotateLeft = 305,
    kTagRotateRight = 306,

    // View.
    kTagViewToolbar = 401,
    kTagZoomIn = 402,
    kTagZoomOut = 403,
    kTagZoomFit = 404,
    kTagZoom100 = 405,
    kTagTwoPane = 406,
    kTagSyncBefore = 4071,
    kTagSyncAfter = 4072,
    kTagBlackOver = 408,
    kTagWhiteOver = 409,
    kTagOutOfBounds = 410,
    kTagColorSpaceSRGB = 4111,
    kTagColorSpaceAdobeRGB = 4112,

    // Browser. tag - kTagBrowserViewThumbnail is the view mode, tag -
    // kTagBrowserSizeSmall the thumbnail size class and tag -
    // kTagBrowserSortFileName the sort key's place, in menu order.
    kTagBrowserChooseFolder = 501,
    kTagBrowserOpenFiles = 502,
    kTagBrowserCopyFiles = 503,
    kTagBrowserMoveFiles = 504,
    kTagBrowserSelectAll = 505,
    kTagBrowserRefresh = 506,
    kTagBrowserShowOnlyRaw = 507,
    // No item carries it; the browser's validator still answers for it.
    kTagBrowserSpare508 = 508,
    kTagBrowserDeleteFiles = 509,
    kTagBrowserViewThumbnail = 5051,
    kTagBrowserViewDetail = 5052,
    kTagBrowserViewReport = 5053,
    kTagBrowserSizeSmall = 5061,
    kTagBrowserSizeMiddle = 5062,
    kTagBrowserSizeLarge = 5063,
    kTagBrowserSortFileName = 5071,
    kTagBrowserSortDateShot = 5072,
    kTagBrowserSortFNumber = 5073,
    kTagBrowserSortShutterSpeed = 5074,
    kTagBrowserSortISO = 5075,
    kTagBrowserSortExposureBias = 5076,
    kTagBrowserSortModel = 5077,

    // Tool (the submenu's own item carries kTagToolMenu). tag - kTagToolHand
    // is the tool. The send-to commands follow kTagSendToFirst in the order
    // of the registered applications: the menu holds up to five
    // (kTagSendToFirst ... kTagSendToLast), the toolbar three buttons
    // (kTagSendToFirst ... kTagSendToLastButton).
    kTagToolMenu = 600,
    kTagToolHand = 601,
    kTagToolZoom = 602,
    kTagToolSelectArea = 603,
    kTagSendToFirst = 604,
    kTagSendToLastButton = 606,
    kTagSendToLast = 608,

    // Palette: one command per palette, in menu order, then Hide Palettes.
    kPaletteTagMaster = 701,
    kPaletteTagNavigator = 702,
    kPaletteTagHistogram = 703,
    kPaletteTagInformation = 704,
    kPaletteTagWhiteBalance = 705,
    kPaletteTagExposure = 706,
    kPaletteTagSharpness = 707,
    kPaletteTagNoiseReduction = 708,
    kPaletteTagContrast = 709,
    kPaletteTagHue = 710,
    kPaletteTagSaturation = 711,
    kPaletteTagColorMode = 712,
    kPaletteTagSpecialEffect = 713,
    kPaletteTagToneCurve = 714,
    kPaletteTagParameterPool = 715,
    kTagPaletteFirst = kPaletteTagMaster,
    kTagPaletteLast = kPaletteTagParameterPool,
    kTagHidePalettes = 716,

    // The items of an image window's multi-step undo and redo menus: the
    // step count, from 1.
    kTagMultiStepFirst = 1,
    kTagMultiStepLast = 99,
};
