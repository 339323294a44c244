// The document controller: the single entry through which the rest of the
// system opens and changes documents. It holds no state; everything lives in
// the documents and the document manager. One lives in the application
// object, reached through ZfGetDocumentController.
//
// Every operation has one shape: a check of the document (an empty pointer,
// or one not loaded), the document's operation lock for the whole operation,
// its read lock to inspect and its write lock to change, and one
// notification posted after the read-write lock is released.
//
// This file holds the frame, opening and the walk through the history.
#pragma once

#include <map>

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "ZfConvertManager.h"
#include "ZfDevelopmentParameters.h"
#include "ZfDocument.h"
#include "ZfImageRequest.h"
#include "ZfNotification.h"
#include "ZfPixmap.h"
#include "ZfTransaction.h"

class ZfDocumentManager;
class ZfDocumentWriter;
class ZfExportParameters;

class ZfDocumentController : public IZfNotificationObserver {
public:
    // At most this many documents are open at a time.
    static constexpr int kMaxOpenDocuments = 5;
    // OpenDocument's error when nothing was opened before the read began.
    static constexpr int kResultNotOpened = 0x810D;
    // StartReading's result for a document without a reader.
    static constexpr int kResultNoReader = 0x8402;
    // Undo or Redo with nothing to undo or redo.
    static constexpr int kResultNothingToDo = 0x8000;

    ZfDocumentController() = default;
    ~ZfDocumentController() override = default;
    ZfDocumentController(const ZfDocumentController&) = delete;
    ZfDocumentController& operator=(const ZfDocumentController&) = delete;

    // Internal notifications only: 20003 posts 20002 for a loaded
    // document; 20013 answers with the pixel read-out; 20021 posts the
    // finished areas and the working image's conversion progress and is the
    // one notification marked handled (also for a closed document); 20022
    // posts 100 % progress.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

    // True for a document that is read and not closed.
    static bool IsValidDocument(const XpSharedPtr<ZfDocument>& document);

    // Opens the file as a new front document and reads it, waiting for the
    // reader thread (main-thread prompts are served meanwhile). The document,
    // or empty with `*error` set: 0x810D when a sixth document was refused
    // (warning shown) or the file type is not supported (error shown), else
    // the reader's code (the reader showed it; the document is removed
    // again). `error` may be null.
    XpSharedPtr<ZfDocument> OpenDocument(const XpString& path, int* error);

    // Starts the document's reader thread and returns at once: 0, 0x8402
    // without a reader, or the reader's start code; a failure is shown as an
    // error prompt.
    [[nodiscard]] int StartReading(const XpSharedPtr<ZfDocument>& document);

    // One step back or forward through the document's history: the command
    // processor's result, 0x8000 when there is nothing to undo or redo, 0
    // for a document that is not valid.
    [[nodiscard]] int Undo(const XpSharedPtr<ZfDocument>& document);
    [[nodiscard]] int Redo(const XpSharedPtr<ZfDocument>& document);
    // `count` steps, at most as many as there are; a failing step does not
    // stop the others. The last step's result (0 for none).
    [[nodiscard]] int MultiUndo(const XpSharedPtr<ZfDocument>& document, int count);
    [[nodiscard]] int MultiRedo(const XpSharedPtr<ZfDocument>& document, int count);

    // Marks the history's current state as saved and posts 20007 without a
    // payload; nothing for a document that is not valid.
    void MarkSaved(const XpSharedPtr<ZfDocument>& document);

    // Makes the document the active one and posts 20005; nothing when it
    // already is. 0 always.
    int ActivateDocument(const XpSharedPtr<ZfDocument>& document);

    // ---- Zoom and visible area (ZfDocumentControllerZoom.cpp) ----
    //
    // Each returns 0 and does nothing for an empty document. A zoom is
    // clamped to [kZfZoomMin, kZfZoomMax]; a change posts 20010, leaves the
    // zoom mode free and centres the visible rectangle (full-size
    // coordinates of the displayed image) on the given point, its extent
    // scaled by old / new zoom and cut at the full-size display image.

    int SetZoomAt(const XpSharedPtr<ZfDocument>& document, double zoom, double centerX, double centerY);
    // Around the centre of the visible rectangle.
    int SetZoom(const XpSharedPtr<ZfDocument>& document, double zoom);
    // The next zoom step above (below) the current zoom: 1/20 ... 1/2, 1, 2,
    // 3, 4, 5, clamped as above.
    int ZoomInAt(const XpSharedPtr<ZfDocument>& document, double centerX, double centerY);
    int ZoomOutAt(const XpSharedPtr<ZfDocument>& document, double centerX, double centerY);
    int ZoomIn(const XpSharedPtr<ZfDocument>& document);
    int ZoomOut(const XpSharedPtr<ZfDocument>& document);
    // Enters the 100 % mode, saving the current zoom, or leaves it for the
    // zoom saved on entry.
    int ToggleZoom100(const XpSharedPtr<ZfDocument>& document);
    // Enters the fit mode (posts 20011; the image view answers with
    // SetFitZoom) or leaves it for the zoom saved by SetFitZoom.
    int ToggleZoomFit(const XpSharedPtr<ZfDocument>& document);
    // Saves the current zoom, sets `zoom` and stays in the fit mode.
    int SetFitZoom(const XpSharedPtr<ZfDocument>& document, double zoom);
    // Stores the rectangle; posts 20012 only when it differs.
    int SetVisibleRect(const XpSharedPtr<ZfDocument>& document, const XpRect& rect);

    // ---- Development and display (ZfDocumentControllerDevelop.cpp) ----
    //
    // Each changes the document's model, drops the derived pixmaps the change
    // makes stale and posts one notification after the read-write lock is
    // released; none converts pixels. An empty document gives 0 and nothing
    // happens. Waits for cancelled conversions happen under the operation
    // lock, never under the read-write lock.

    // The refusal of a two-pane operation that does not fit the document's
    // state (two-pane already on or off, panes still the same).
    static constexpr int kResultTwoPaneRefused = 0x8000;

    // Stores a copy of `parameters` in image `imageIndex` after cancelling
    // its conversion (without waiting): a shared image gets pixmaps of its
    // own, otherwise `effectFlags` (zfDevelopmentEffectFlags) say what is
    // stale. Posts 20009 with the flags. 0; 0x8000 for an image index
    // outside the document.
    int ApplyDevelopmentParameters(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                   const ZfDevelopmentParameters& parameters, int effectFlags);
    // The same, but the image's set and `parameters` change contents instead
    // of the image taking a copy: on 0 from an existing document
    // `parameters` holds the image's former set. The write lock is held only
    // for the exchange, which allocates nothing. On 0x8000, or 0 for an empty
    // document, `parameters` is unchanged.
    int ExchangeDevelopmentParameters(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                      ZfDevelopmentParameters& parameters, int effectFlags);
    // Makes `colorMode` (xpColorMode) current in the image's parameters;
    // nothing when it is already. A mode of another colour space re-tags the
    // raw and working pixmaps and makes every derived pixmap stale. Posts
    // 20009. 0; 0x8000 for an image index outside the document.
    int SetColorMode(const XpSharedPtr<ZfDocument>& document, int imageIndex, int colorMode, int effectFlags);
    // Turns the document to `rotation` quarter turns (taken & 3): the
    // selection and the display pixmaps of both panes turn with it (shared
    // panes stay shared). Nothing when it is the current rotation. Posts
    // 20003. 0.
    int SetRotation(const XpSharedPtr<ZfDocument>& document, int rotation);
    // A quarter turn clockwise (rotation + 3) or counter-clockwise (+ 1).
    int RotateRight90(const XpSharedPtr<ZfDocument>& document);
    int RotateLeft90(const XpSharedPtr<ZfDocument>& document);
    // Stores the tool (zfTool, any value) and posts 20023 without a
    // document. 0.
    int SetTool(int tool);
    // Selects `rect` (full-size coordinates of the displayed image) in pane
    // `imageIndex` and starts its histogram. Posts 20016. 0; 0x8000 for an
    // image index outside the document.
    int SetSelection(const XpSharedPtr<ZfDocument>& document, int imageIndex, const XpRect& rect);
    // No selection. Posts 20016. 0.
    int ClearSelection(const XpSharedPtr<ZfDocument>& document);
    // The second pane shows image 0 (shared) until one of them changes.
    // Posts 20014 with ZfData<bool>(true). kResultTwoPaneRefused when the
    // mode is on already or image 0 is shared.
    int EnableTwoPane(const XpSharedPtr<ZfDocument>& document);
    // The second pane is emptied. Posts 20014 with ZfData<bool>(false).
    // kResultTwoPaneRefused when the mode is off.
    int DisableTwoPane(const XpSharedPtr<ZfDocument>& document);
    // `direction` non-zero: image 0 goes back to the state of the second
    // pane, recorded as an undoable command (kind 10020); 0: the second pane
    // takes image 0's state, no command. Posts 20019. kResultTwoPaneRefused
    // outside the two-pane mode or while the panes are still the same.
    int SyncBeforeAfter(const XpSharedPtr<ZfDocument>& document, int direction);
    // Warning colours: new bits = set | (old & ~clear) (zfOverRangeBits);
    // when they change, the display pixmaps are stale and 20009 with 6 is
    // posted. 0.
    int SetOverRangeDisplay(const XpSharedPtr<ZfDocument>& document, int setBits, int clearBits);
    // zfColorSpace of the display; the same shape as SetOverRangeDisplay.
    int SetWorkingColorSpace(const XpSharedPtr<ZfDocument>& document, int colorSpace);
    // The display pixmaps are converted again (a new monitor profile);
    // posts 20009 with 6. 0, also for a document that is not valid
    // (nothing happens then).
    int RefreshDisplayColors(const XpSharedPtr<ZfDocument>& document);
    // Stores the monitor-profile settings in the configuration (not saved
    // to disk here) and posts 20024 without a document; nothing when both
    // equal the stored values. 0.
    int SetColorManagementSettings(int useMonitorProfile, const XpString& profilePath);

    // ---- Image requests (ZfDocumentControllerRequests.cpp) ----

    // The image's pixmap of that type at that level, shared; with
    // `fallback`, the first one found at the levels below when it is
    // missing. Never converts. Empty for a document that is not valid.
    XpSharedPtr<ZfPixmap> GetPixmap(const XpSharedPtr<ZfDocument>& document, int pixmapType, int imageIndex, int level,
                                    int fallback);

    // The transaction that produces the request: the image's conversion
    // still running (re-ordered for request.m_rect), or a new one queued
    // with the convert manager. Empty when the document is not valid, when
    // everything asked for is complete, or when a step of a chain has no
    // converter or the wanted pixmaps cannot be made (nothing is queued).
    // The caller shares the transaction with the image; it may wait on it or
    // watch 20008.
    XpSharedPtr<ZfTransaction> RequestImage(const XpSharedPtr<ZfDocument>& document, const zfImageRequest& request);
    // Re-orders the image's running conversion for a new visible area. 0.
    int UpdateRequestPriority(const XpSharedPtr<ZfDocument>& document, int imageIndex, const XpRect& visible);
    // Cancels the conversions of both images and waits until the workers
    // dropped them: 0, or 0x8000 for a document that is not valid.
    int CancelRequests(const XpSharedPtr<ZfDocument>& document);
    // Cancels the image's selection histogram and its running conversion;
    // with `wait`, returns only when no task of it is queued or running. The
    // image then has no pending conversion; a finished one is left in
    // place. Takes the document's write lock itself (never held while it
    // waits), so the caller must not hold the read-write lock when it waits.
    // 0, or 0x8000 for an empty document or image index.
    int CancelConversions(const XpSharedPtr<ZfDocument>& document, int imageIndex, int wait);
    // The same for the image's pending selection-histogram calculation.
    int CancelHistogram(const XpSharedPtr<ZfDocument>& document, int imageIndex, int wait);
    // Gives the tasks of the image's pending conversion new priorities for
    // `visible` and re-sorts the convert queue. Caller holds the document's
    // write lock.
    void ReprioritizeConversions(const XpSharedPtr<ZfDocument>& document, int imageIndex, const XpRect& visible);
    // Builds and queues the conversion of a request; see RequestImage. Caller
    // holds the operation lock and the write lock.
    XpSharedPtr<ZfTransaction> BuildConversion(const XpSharedPtr<ZfDocument>& document, const zfImageRequest& request);
    // Queues the selection histogram of `area` (full-size coordinates of the
    // displayed image) counted at `level`, replacing (and cancelling) the
    // image's previous one; nothing when the area misses the image. The count
    // runs only after the pending development of the tiles it reads, over
    // valid tiles only (a tile left invalid makes it fail without counting),
    // so its completion (20017) announces a whole count. Caller holds the
    // operation lock and the write lock.
    void BuildSelectionHistogram(const XpSharedPtr<ZfDocument>& document, int imageIndex, const XpRect& area,
                                 int level);

    // ---- Closing, saving and export (ZfDocumentControllerSave.cpp) ----

    // A save of a document that is not valid, or an export of a type other
    // than 1, 2, 3.
    static constexpr int kResultInvalid = 0x8000;
    // Save while the document's previous save is still running.
    static constexpr int kResultSaveRunning = 0x8107;
    // JPEG quality when the strings give none that is positive.
    static constexpr int kDefaultJpegQuality = 70;

    // Cancels both images' conversions (waiting), keeps `writer` as the
    // document's writer and starts it on `path`; returns once its thread
    // runs (the writer reports the outcome itself). 0x8000 for a document
    // that is not valid (nothing shown); 0x8107 while the document's
    // previous save runs, or the writer's start code: both shown as error
    // prompt 10003.
    [[nodiscard]] int Save(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfDocumentWriter>& writer,
                           const XpString& path);
    // Save with a new writer of the format. `update` non-zero makes the
    // written file the document's (its path, name and tags, read back);
    // `colorSpace` is the one
    // the file gets. `quality` 0 low, 1 middle, 2 high, 3 maximum (others
    // high), looked up in "Strings/Quality"; `bitCount` 8 or 16.
    [[nodiscard]] int SaveRaw(int update, const XpSharedPtr<ZfDocument>& document, const XpString& path,
                              int colorSpace);
    [[nodiscard]] int SaveJPEG(int update, const XpSharedPtr<ZfDocument>& document, const XpString& path,
                               int colorSpace, int quality);
    [[nodiscard]] int SaveTIFF(int update, const XpSharedPtr<ZfDocument>& document, const XpString& path,
                               int colorSpace, int bitCount);
    // The JPEG quality number of a quality step.
    static int JpegQualityOfStep(int step);
    // Saves by the parameters' type (1 raw, 2 JPEG, 3 TIFF; else 0x8000),
    // colour space, quality or bit count, without updating the document.
    [[nodiscard]] int Export(const XpSharedPtr<ZfDocument>& document, const XpString& path,
                             const ZfExportParameters& parameters);
    // Export to a new "EXP<n>" file of the temporary folder (n = 00001, ...,
    // the first name free); the name is claimed by creating the file
    // exclusively, so concurrent exports never share one. `*path` receives
    // it (empty when no name could be claimed).
    [[nodiscard]] int ExportToTemporaryFile(const XpSharedPtr<ZfDocument>& document,
                                            const ZfExportParameters& parameters, XpString& path);
    // Cancels the document's conversions and a running save, empties it and
    // removes it from the manager; posts 20004, then 20005 for the new front
    // document when the closed one was in front. 0.
    int CloseDocument(const XpSharedPtr<ZfDocument>& document);

    // ---- Finished areas and point requests (ZfDocumentControllerNotifications.cpp) ----

    // Posts one 20008 with a ZfUpdateRect per display level that the task
    // of a 20021 wrote, smallest level first. 0.
    int PostFinishedAreas(const XpSharedPtr<ZfNotification>& notification);
    // Adds the destination tiles of the task (of every sub-task of a
    // composite) that lie on display pixmaps still alive into `areas`, one
    // bounding rectangle per level. 0.
    int CollectFinishedAreas(const XpSharedPtr<ZfConvertTask>& task, std::map<int, XpRect>& areas);
    // Answers with 20015: the working pixel under `point` (full-size
    // coordinates of the pane's displayed image) from the most detailed
    // level whose tile there is ready, or the default answer. 0.
    int RequestPixelInformation(const XpSharedPtr<ZfDocument>& document, int pane, const XpPointTemplate<long>& point);
    // Queues the grey-point pick of `area` (displayed coordinates) on the
    // working image; the pick-up converter answers with 20018. 0, or 0x8000
    // for a document that is not valid or an area outside the image.
    int PickUpColor(const XpSharedPtr<ZfDocument>& document, const XpRect& area);

private:
    // ApplyDevelopmentParameters and ExchangeDevelopmentParameters: `store`
    // (ZfImage&) puts the new set into the image under the write lock.
    template <class Store>
    int StoreDevelopmentParameters(const XpSharedPtr<ZfDocument>& document, int imageIndex, int effectFlags,
                                   Store store);
    // The toggles' way back: restores the saved zoom when `mode` is on.
    bool LeaveZoomMode(const XpSharedPtr<ZfDocument>& document, int mode);
    // The quick full-size preview of a display conversion: the full-size
    // display in tiles of twice the full-size tile size, each filled from the
    // upscaled display of `smallLevel`.
    void AddFullSizePreview(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                            const XpSharedPtr<ZfPixmap>& fullSize, const XpSharedPtr<ZfPixmap>& small,
                            int smallLevel, ZfConvertTaskQueue& tasks);

    static void PostError(const XpSharedPtr<ZfDocument>& document, const XpString& message);
};

// The application's document controller and manager; null without an
// application.
ZfDocumentController* ZfGetDocumentController();
ZfDocumentManager* ZfGetDocumentManager();
