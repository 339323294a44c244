// ZfViewPrintPreview: the view model of the print dialog. It obtains two
// pixmaps of image 0 of the attached document through the document
// controller: the preview (type 9) at resolution level 1, converted for the
// screen (colour space 2 matched to the monitor profile when colour
// management is on, else 1), and the print pixmap (type 8) at full size in
// the colour space chosen for printing. It asks for the preview first and
// the print pixmap second, one at a time, tells the dialog whether rendering
// is still under way, and when the dialog closes cancels the conversions and
// removes both pixmaps so the next dialog renders anew.
//
// Threads: the dialog calls on the main thread, OnNotification runs on the
// dispatcher threads. The small state sits behind a lock of its own that is
// never held while the document controller or the plug is called. A second
// lock orders the requests: Prepare, the handling of a completion and Close
// each hold it while they decide on and make (or cancel) their request, so a
// completion handled while the dialog closes cannot ask for a pixmap again
// after Close removed them.
#pragma once

#include <mutex>

#include "XpSharedPtr.h"
#include "ZfImageRequest.h"
#include "ZfPixmap.h"
#include "ZfView.h"

class ZfViewPrintPreview : public ZfView {
public:
    // Idle: nothing pending, print colour space 0, no request type.
    ZfViewPrintPreview() = default;
    ~ZfViewPrintPreview() override = default;

    // Starts (or restarts) rendering for printing in `colorSpace`. A request
    // under way, or a colour space other than the last one, is cancelled
    // first (and waited for). Then the first pixmap missing of preview and
    // print is requested. Returns true while rendering, false when both are
    // complete. Without an attached, loaded document nothing happens and the
    // rendering state is returned as it is.
    bool Prepare(int colorSpace);
    // The complete pixmap of the print (`print` true) or the preview kind in
    // its colour space, the first found at levels 1, 2, 3; shared with the
    // image. Empty when there is none or no document is attached.
    XpSharedPtr<ZfPixmap> GetPixmap(bool print) const;
    // Ends rendering, cancels the conversions (waiting for them), removes
    // the print and the preview pixmaps of image 0 at every level under the
    // document's write lock and posts 20003 for the document. Nothing
    // without a document.
    void Close();

    // Ends rendering and cancels the conversions (waiting for them); what is
    // complete stays. Then the dialog is updated. Nothing without a document.
    void Cancel();

    // About the attached document only; nothing is marked handled. 20021
    // updates the dialog while the preview renders; 20022 while rendering
    // requests the next missing pixmap (or ends rendering), then updates;
    // the abort of printing (20028 carrying 10004, the progress dialog's
    // Abort) while rendering cancels it. Returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

    // The request made for the print or the preview pixmap.
    zfImageRequest MakeRequest(bool print) const;
    bool IsPending() const;
    // The pixmap type being rendered (8 or 9); 0 when idle.
    int GetRequestType() const;

private:
    int GetColorSpaceFor(bool print) const;
    // Requests the first missing of preview and print pixmap for the
    // document; with both complete, goes idle. Caller does not hold m_lock.
    void RequestNext(const XpSharedPtr<ZfDocument>& document);
    // Goes idle, then cancels the document's conversions (waiting for
    // them). Caller holds m_requestLock, not m_lock.
    void StopRendering(const XpSharedPtr<ZfDocument>& document);

    // Taken before m_lock, never inside it; held while the document
    // controller is called, never while the plug is.
    std::mutex m_requestLock;
    mutable std::mutex m_lock;
    bool m_pending = false;
    int m_printColorSpace = 0;
    int m_requestType = 0;
};
