// Notification codes: the framework events (20001 to 20035) that say what
// happened, and the operation codes that prompts and progress reports carry
// to say which operation they belong to. Most operation codes are command
// kinds (zfCommandKind, 10002 to 10025); they travel in this same type. The
// few codes of its own are listed last.
#pragma once

enum zfNotificationCode : int {
    // Framework events. Unless noted, posted as ZfNotificationInternal,
    // not waitable and delivered to all observers.
    zfNotifyDocumentOpened = 20001,
    zfNotifyRedrawImage = 20002,
    zfNotifyImageChanged = 20003,
    zfNotifyDocumentClosed = 20004,
    zfNotifyDocumentActivated = 20005,
    zfNotifyDocumentSaved = 20006,
    zfNotifyHistoryChanged = 20007,
    zfNotifyImageUpdated = 20008,  // also a progress notification (kind 2)
    zfNotifyDevelopmentChanged = 20009,
    zfNotifyZoomChanged = 20010,
    zfNotifyZoomFit = 20011,
    zfNotifyVisibleRectChanged = 20012,
    zfNotifyPixelInfoRequest = 20013,
    zfNotifyTwoPaneChanged = 20014,
    zfNotifyPixelInfo = 20015,
    zfNotifySelectionChanged = 20016,
    zfNotifySelectionHistogramReady = 20017,
    zfNotifyColorPicked = 20018,
    zfNotifyBeforeAfterSynced = 20019,
    // 20020 is not used.
    zfNotifyConvertTaskDone = 20021,  // not delivered to all: stops at the first taker
    zfNotifyConversionComplete = 20022,
    zfNotifyToolChanged = 20023,
    zfNotifyColorManagementChanged = 20024,
    zfNotifyProgressStep = 20025,
    zfNotifyProgressPass = 20026,
    zfNotifyProgressFinished = 20027,
    zfNotifyAbortRequested = 20028,
    zfNotifyWriteCancelled = 20029,
    zfNotifyProgressError = 20030,
    zfNotifyProgressWarning = 20031,
    zfNotifyLogLine = 20032,
    zfNotifyProgressStarted = 20033,
    zfNotifyBatchComplete = 20034,
    zfNotifyBatchItemFailed = 20035,

    // Operation codes of their own (the others are command kinds).
    zfOperationStartup = 0,                    // "Can't load Strings.xml"
    zfOperationBrowserRotate = 30001,          // warnings while rotating files
    zfOperationBrowserPasteParameters = 30003, // warnings while pasting development parameters into files
    zfOperationBrowserFolderUnreadable = 30004,// error: a folder cannot be read
    zfOperationBrowserCopyOverwrite = 30005,   // warning: copying onto an existing file
    zfOperationUnsupportedSystem = 0xC000,     // warning at launch
};
