// The window frame's view model: which notifications of its document reach
// the window's frame controls.
#include "ZfViewFrame.h"

namespace {

constexpr int kHandled = 1;

bool IsFrameCode(int code) {
    switch (code) {
    case zfNotifyDocumentOpened:
    case zfNotifyRedrawImage:
    case zfNotifyDevelopmentChanged:
    case zfNotifyZoomChanged:
    case zfNotifyTwoPaneChanged:
    case zfNotifyPixelInfo:
        return true;
    default:
        return false;
    }
}

} // namespace

int ZfViewFrame::OnNotification(XpSharedPtr<ZfNotification> notification) {
    XpSharedPtr<ZfDocument> subject = notification->GetDocument();
    if (subject.get() == nullptr || !subject->IsLoaded() || !IsAttachedDocument(notification)) return 0;
    switch (notification->GetType()) {
    case zfKindInternal:
        // The answer does not matter: the image panes and the palettes
        // need these notifications as well.
        if (IsFrameCode(notification->GetCode())) (void)PostNotification(notification);
        break;
    case zfKindProgress:
        // The progress of the window's document concerns nobody behind it.
        (void)PostNotification(notification);
        notification->SetHandled(kHandled);
        break;
    default:
        break;
    }
    return 0;
}
