// The document controller's development and display operations: the
// development parameters and colour mode of an image, the rotation, the
// selection, the two-pane (before/after) mode and its synchronisation, the
// warning colours, the working colour space, the tool and the
// colour-management settings.
//
// None of them converts pixels. Each changes the document's model, makes
// stale what the change touches and posts one notification; the view models
// answer by requesting new pixels. The undoable ones are called by the
// commands of the history, which hand over their target state.
//
// Two-pane mode: image 1 keeps the state the image had when the mode was
// switched on and image 0 takes every change. Until the first change the
// two share their pixmaps (ZfImage::ShareWith); a change to a shared image
// first unshares it, which gives it new derived pixmaps of its own, so
// nothing more needs invalidating.
//
// Locks: every operation with a document holds its operation lock for the
// whole run, reads under the read lock and changes under the write lock.
// Conversions are cancelled (and waited for) under the operation lock only:
// the cancel calls take the write lock themselves and never wait under it.
// Notifications go out after the read-write lock is released.
#include "ZfDocumentController.h"

#include "ZfApplication.h"
#include "ZfCommandDevelopment.h"
#include "ZfConfiguration.h"
#include "ZfData.h"
#include "ZfDocumentLockGuard.h"
#include "ZfImageSelection.h"
#include "ZfOperationSettings.h"
#include "ZfViewSettings.h"

#include "XpResult.h"
#include "XpSyncObject.h"

namespace {

// An image index outside the document.
constexpr int kResultNoSuchImage = XP_E_GENERIC;
// Arguments of the cancel calls.
constexpr int kNoWait = 0;
constexpr int kWait = 1;
// Unshare: the image gets copies of its derived pixmaps, or keeps the
// partner's.
constexpr int kCopyChains = 0;
constexpr int kKeepChains = 1;
// A change of the display alone: the display pixmaps are stale, and the
// full-size one may show the upscaled reduced one meanwhile.
constexpr int kDisplayEffect = zfEffectDisplayPixmaps | zfEffectUpscaledDisplay;
// Pixmaps the operations touch.
constexpr int kRawType = ZF_PIXMAP_WJX;
constexpr int kWorkingType = ZF_PIXMAP_CRCBY444_16;
constexpr int kDisplayType = ZF_PIXMAP_DISPLAY;
constexpr int kFullSizeLevel = 3;
// The selection histogram is counted on the reduced preview.
constexpr int kSelectionHistogramLevel = 1;
constexpr int kQuarterTurnMask = 3;

void Post(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& payload) {
    ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, payload, false, true)));
}

void PostEffect(const XpSharedPtr<ZfDocument>& document, int flags) {
    Post(document, zfNotifyDevelopmentChanged,
         XpSharedPtr<ZfObject>(new ZfData<zfDevelopmentEffectFlags>(static_cast<zfDevelopmentEffectFlags>(flags))));
}

// What the effect flags make stale, for an image that is not shared.
void InvalidateByEffect(ZfImage* image, int flags) {
    if (flags & zfEffectAllPixmaps) {
        image->InvalidateAll();
    } else if (flags & zfEffectDisplayPixmaps) {
        image->InvalidatePixmaps(kDisplayType);
    }
}

// Turns the display pixmap of every level to `rotation` and marks them all
// for conversion: the old pixels, turned, stay on screen meanwhile. Nothing
// without a full-size display pixmap.
void RotateDisplay(ZfImage* image, int rotation) {
    if (!image->HasPixmap(kDisplayType, kFullSizeLevel)) return;
    for (int level = 0; level <= kFullSizeLevel; ++level) {
        XpSharedPtr<ZfPixmap> display = image->GetPixmap(kDisplayType, level);
        if (display.get() != nullptr) display->Rotate(rotation);
    }
    image->InvalidatePixmaps(kDisplayType);
}

// Empties `image` (its own pixmaps are dropped, shared ones stay with the
// partner) and makes it show `source`.
void ReplaceWithShareOf(ZfImage* image, ZfImage* source) {
    if (image->IsShared()) image->Unshare(kKeepChains);
    image->Clear();
    image->ClearHistograms();
    source->ShareWith(image);
}

// The common part of the display settings: the running conversions of both
// panes are cancelled (waiting), the display pixmaps become stale, `change`
// runs under the write lock and 20009 with the display effect is posted.
// The caller holds the operation lock.
template <class Change>
void RefreshDisplay(ZfDocumentController& controller, const XpSharedPtr<ZfDocument>& document, Change change) {
    (void)controller.CancelConversions(document, kZfWorkingImage, kWait);
    (void)controller.CancelConversions(document, kZfSecondPaneImage, kWait);
    {
        ZfDocumentWriteGuard write(document);
        ZfImage* working = document->GetImage(kZfWorkingImage);
        working->InvalidatePixmaps(kDisplayType);
        // A second pane that shares image 0's pixmaps was invalidated with
        // them.
        if (document->GetViewSettings()->IsTwoPane() && !working->IsShared())
            document->GetImage(kZfSecondPaneImage)->InvalidatePixmaps(kDisplayType);
        change();
    }
    PostEffect(document, kDisplayEffect);
}

} // namespace

// ---- Development parameters and colour mode ----

template <class Store>
int ZfDocumentController::StoreDevelopmentParameters(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                                     int effectFlags, Store store) {
    if (document.get() == nullptr) return 0;
    if (document->GetImage(imageIndex) == nullptr) return kResultNoSuchImage;
    XpSingleLock operation(document->GetLock());
    (void)CancelConversions(document, imageIndex, kNoWait);
    {
        ZfDocumentWriteGuard write(document);
        ZfImage* image = document->GetImage(imageIndex);
        if (image->IsShared()) {
            image->Unshare(kCopyChains);
        } else {
            InvalidateByEffect(image, effectFlags);
        }
        store(*image);
    }
    PostEffect(document, effectFlags);
    return 0;
}

int ZfDocumentController::ApplyDevelopmentParameters(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                                     const ZfDevelopmentParameters& parameters, int effectFlags) {
    return StoreDevelopmentParameters(document, imageIndex, effectFlags,
                                      [&parameters](ZfImage& image) { image.SetDevelopmentParameters(parameters); });
}

int ZfDocumentController::ExchangeDevelopmentParameters(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                                        ZfDevelopmentParameters& parameters, int effectFlags) {
    return StoreDevelopmentParameters(document, imageIndex, effectFlags,
                                      [&parameters](ZfImage& image) { image.ExchangeDevelopmentParameters(parameters); });
}

int ZfDocumentController::SetColorMode(const XpSharedPtr<ZfDocument>& document, int imageIndex, int colorMode,
                                       int effectFlags) {
    if (document.get() == nullptr) return 0;
    if (document->GetImage(imageIndex) == nullptr) return kResultNoSuchImage;
    XpSingleLock operation(document->GetLock());
    ZfImage* image = document->GetImage(imageIndex);
    xpColorMode current = 0;
    bool shared = false;
    {
        ZfDocumentReadGuard read(document);
        current = image->GetDevelopmentParameters().GetCurrentColorMode();
        shared = image->IsShared();
    }
    if (current == colorMode) return 0;

    // The parameters carry their own lock; the colour spaces need no
    // document lock.
    ZfDevelopmentParameters& parameters = image->GetDevelopmentParameters();
    const int oldSpace = parameters.GetColorSpaceOfColorMode(current);
    const int newSpace = parameters.GetColorSpaceOfColorMode(colorMode);
    int flags = effectFlags;
    if (oldSpace != newSpace) flags |= zfEffectAllPixmaps;

    if (!shared) (void)CancelConversions(document, imageIndex, kNoWait);
    {
        ZfDocumentWriteGuard write(document);
        // A shared image gets its own pixmaps before any of them is
        // re-tagged: the partner's working pixmap keeps the colour space of
        // the partner's parameters.
        if (shared) image->Unshare(kCopyChains);
        if (oldSpace != newSpace) {
            document->GetImageInformation()->SetImageColorSpace(newSpace);
            image->SetPixmapColorSpace(kRawType, newSpace);
            image->SetPixmapColorSpace(kWorkingType, newSpace);
        }
        if (!shared) InvalidateByEffect(image, flags);
        parameters.SelectColorMode(colorMode);
    }
    PostEffect(document, flags);
    return 0;
}

// ---- Rotation ----

int ZfDocumentController::SetRotation(const XpSharedPtr<ZfDocument>& document, int rotation) {
    if (document.get() == nullptr) return 0;
    rotation &= kQuarterTurnMask;
    XpSingleLock operation(document->GetLock());
    int current = 0;
    {
        ZfDocumentReadGuard read(document);
        current = document->GetImageInformation()->GetRotation();
    }
    if (rotation == current) return 0;

    (void)CancelConversions(document, kZfWorkingImage, kWait);
    (void)CancelConversions(document, kZfSecondPaneImage, kWait);
    {
        ZfDocumentWriteGuard write(document);
        document->GetImageInformation()->SetRotation(rotation);
        ZfImage* working = document->GetImage(kZfWorkingImage);
        ZfImage* second = document->GetImage(kZfSecondPaneImage);

        // The selection lies in the frame of the full-size display as it is
        // turned now.
        ZfImageSelection* selection = document->GetSelection();
        const XpSharedPtr<ZfPixmap> display = working->GetPixmap(kDisplayType, kFullSizeLevel);
        if (selection->IsActive() && display.get() != nullptr) {
            XpRect rect = selection->GetRect();
            rect.Rotate(static_cast<unsigned>((rotation - current) & kQuarterTurnMask), display->GetWidth(),
                        display->GetHeight());
            selection->Set(selection->GetImageIndex(), rect);
        }

        const bool shared = working->IsShared();
        RotateDisplay(working, rotation);
        if (shared) {
            // Both panes showed the same pixmaps, now turned: they share them
            // again (sharing copies the level records, so it is made anew).
            working->Unshare(kKeepChains);
            working->ShareWith(second);
        } else {
            RotateDisplay(second, rotation);
        }
    }
    Post(document, zfNotifyImageChanged, XpSharedPtr<ZfObject>());
    return 0;
}

int ZfDocumentController::RotateRight90(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    int current = 0;
    {
        ZfDocumentReadGuard read(document);
        current = document->GetImageInformation()->GetRotation();
    }
    return SetRotation(document, (current + 3) & kQuarterTurnMask);
}

int ZfDocumentController::RotateLeft90(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    int current = 0;
    {
        ZfDocumentReadGuard read(document);
        current = document->GetImageInformation()->GetRotation();
    }
    return SetRotation(document, (current + 1) & kQuarterTurnMask);
}

// ---- Tool and selection ----

int ZfDocumentController::SetTool(int tool) {
    ZfApplication* application = ZfGetApplication();
    if (application == nullptr) return 0;
    application->GetOperationSettings()->SetTool(tool);
    Post(XpSharedPtr<ZfDocument>(), zfNotifyToolChanged, XpSharedPtr<ZfObject>());
    return 0;
}

int ZfDocumentController::SetSelection(const XpSharedPtr<ZfDocument>& document, int imageIndex, const XpRect& rect) {
    if (document.get() == nullptr) return 0;
    if (document->GetImage(imageIndex) == nullptr) return kResultNoSuchImage;
    XpSingleLock operation(document->GetLock());
    (void)CancelHistogram(document, imageIndex, kWait);
    {
        ZfDocumentWriteGuard write(document);
        document->GetSelection()->Set(imageIndex, rect);
        BuildSelectionHistogram(document, imageIndex, rect, kSelectionHistogramLevel);
    }
    Post(document, zfNotifySelectionChanged, XpSharedPtr<ZfObject>());
    return 0;
}

int ZfDocumentController::ClearSelection(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    {
        // A running selection histogram is left to finish.
        ZfDocumentWriteGuard write(document);
        document->GetSelection()->Clear();
    }
    Post(document, zfNotifySelectionChanged, XpSharedPtr<ZfObject>());
    return 0;
}

// ---- Two-pane mode ----

int ZfDocumentController::EnableTwoPane(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    {
        ZfDocumentReadGuard read(document);
        if (document->GetViewSettings()->IsTwoPane() || document->GetImage(kZfWorkingImage)->IsShared())
            return kResultTwoPaneRefused;
    }
    {
        ZfDocumentWriteGuard write(document);
        document->GetImage(kZfWorkingImage)->ShareWith(document->GetImage(kZfSecondPaneImage));
        document->GetViewSettings()->SetTwoPane(true);
    }
    Post(document, zfNotifyTwoPaneChanged, XpSharedPtr<ZfObject>(new ZfData<bool>(true)));
    return 0;
}

int ZfDocumentController::DisableTwoPane(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    bool shared = false;
    {
        ZfDocumentReadGuard read(document);
        if (!document->GetViewSettings()->IsTwoPane()) return kResultTwoPaneRefused;
        shared = document->GetImage(kZfWorkingImage)->IsShared();
    }
    // Panes that differ have conversions of their own for the second pane;
    // shared ones run for image 0 as well and go on.
    if (!shared) (void)CancelConversions(document, kZfSecondPaneImage, kWait);
    {
        ZfDocumentWriteGuard write(document);
        ZfImage* second = document->GetImage(kZfSecondPaneImage);
        if (second->IsShared()) second->Unshare(kKeepChains);
        second->Clear();
        second->ClearHistograms();
        document->GetViewSettings()->SetTwoPane(false);
    }
    Post(document, zfNotifyTwoPaneChanged, XpSharedPtr<ZfObject>(new ZfData<bool>(false)));
    return 0;
}

int ZfDocumentController::SyncBeforeAfter(const XpSharedPtr<ZfDocument>& document, int direction) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    {
        ZfDocumentReadGuard read(document);
        if (!document->GetViewSettings()->IsTwoPane() || document->GetImage(kZfWorkingImage)->IsShared())
            return kResultTwoPaneRefused;
    }
    ZfImage* working = document->GetImage(kZfWorkingImage);
    ZfImage* second = document->GetImage(kZfSecondPaneImage);
    if (direction != 0) {
        // Back to the state of the second pane, undoably: the command keeps
        // image 0's parameters from before as its old state.
        (void)CancelConversions(document, kZfWorkingImage, kWait);
        XpSharedPtr<ZfCommand> command;
        {
            ZfDocumentWriteGuard write(document);
            command = XpSharedPtr<ZfCommand>(new ZfCommandDevelopment(document, zfCommandKindSyncBeforeAfter,
                                                                      &second->GetDevelopmentParameters()));
            ReplaceWithShareOf(working, second);
        }
        // Recorded only: its execution posts 20009 and applies nothing.
        ZfExecuteCommand(command);
    } else {
        (void)CancelConversions(document, kZfSecondPaneImage, kWait);
        ZfDocumentWriteGuard write(document);
        ReplaceWithShareOf(second, working);
    }
    Post(document, zfNotifyBeforeAfterSynced, XpSharedPtr<ZfObject>());
    return 0;
}

// ---- Display settings ----

int ZfDocumentController::SetOverRangeDisplay(const XpSharedPtr<ZfDocument>& document, int setBits, int clearBits) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    int old = 0;
    {
        ZfDocumentReadGuard read(document);
        old = document->GetViewSettings()->GetOverRangeDisplay();
    }
    const int bits = setBits | (old & ~clearBits);
    if (bits == old) return 0;
    RefreshDisplay(*this, document, [&] { document->GetViewSettings()->SetOverRangeDisplay(bits); });
    return 0;
}

int ZfDocumentController::SetWorkingColorSpace(const XpSharedPtr<ZfDocument>& document, int colorSpace) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    {
        ZfDocumentReadGuard read(document);
        if (document->GetImageInformation()->GetWorkingColorSpace() == colorSpace) return 0;
    }
    RefreshDisplay(*this, document, [&] { document->GetImageInformation()->SetWorkingColorSpace(colorSpace); });
    return 0;
}

int ZfDocumentController::RefreshDisplayColors(const XpSharedPtr<ZfDocument>& document) {
    if (!IsValidDocument(document)) return 0;
    XpSingleLock operation(document->GetLock());
    RefreshDisplay(*this, document, [] {});
    return 0;
}

int ZfDocumentController::SetColorManagementSettings(int useMonitorProfile, const XpString& profilePath) {
    ZfApplication* application = ZfGetApplication();
    if (application == nullptr) return 0;
    ZfConfiguration* configuration = application->GetConfiguration();
    const bool use = useMonitorProfile != 0;
    if (use == configuration->GetUseMonitorProfile() && profilePath == configuration->GetMonitorProfilePath())
        return 0;
    configuration->SetUseMonitorProfile(use);
    configuration->SetMonitorProfilePath(profilePath);
    // Stored with the rest of the configuration at quit.
    Post(XpSharedPtr<ZfDocument>(), zfNotifyColorManagementChanged, XpSharedPtr<ZfObject>());
    return 0;
}
