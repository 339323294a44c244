// Commands: every change a user makes to a document's development or
// orientation is a ZfCommand. A command knows its document, applies itself
// (Execute), reverts itself (Undo), applies itself again (Redo) and can take
// over the target state of a later command of its own kind (Merge), which is
// how one drag of a slider becomes one undo step.
//
// This file holds the base class and the table of command kinds. The kinds
// are also the operation codes that prompts and progress reports carry, so a
// few of them (open, save, print, batch) name no command class at all.
//
// Commands are always held as XpSharedPtr<ZfCommand>. They are created,
// executed, undone and redone on the main thread; other threads only read
// them (as the payload of notification 20007 or through the history).
#pragma once

#include "ZfObject.h"

#include "XpResult.h"
#include "XpSharedPtr.h"

class ZfDocument;

enum zfCommandKind : int {
    zfCommandKindUnfinished = 10001,       // ZfCommandUnfinished: a control is being dragged
    zfCommandKindOpen = 10002,             // operation code of reading a document
    zfCommandKindSave = 10003,             // operation code of writing a document
    zfCommandKindPrint = 10004,            // operation code of printing
    zfCommandKindRotate = 10005,           // orientation in quarter turns
    zfCommandKindColorTemperature = 10006, // colour temperature, white-balance mode or preset
    zfCommandKindTemperatureAdjust = 10007,
    zfCommandKindColorRendering = 10008,
    zfCommandKindSaturation = 10009,
    zfCommandKindContrast = 10010,
    zfCommandKindExposure = 10011,
    zfCommandKindApConGain = 10012,        // sharpness: aperture gain
    zfCommandKindOverShoot = 10013,        // sharpness: overshoot
    zfCommandKindUnderShoot = 10014,       // sharpness: undershoot
    zfCommandKindThreshold = 10015,        // sharpness: threshold
    zfCommandKindNrGain = 10016,           // noise reduction: gain
    zfCommandKindNrRange = 10017,          // noise reduction: range
    zfCommandKindHue = 10018,
    zfCommandKindWhiteBalancePoint = 10019,// white balance from the picked grey point
    zfCommandKindSyncBeforeAfter = 10020,  // records a synchronisation of the two panes
    zfCommandKindToneCurve = 10021,
    zfCommandKindSpecialEffect = 10022,
    zfCommandKindPasteParameters = 10023,  // a whole parameter set (pasteboard or pool)
    zfCommandKindColorMode = 10024,        // the development colour mode
    zfCommandKindBatch = 10025,            // operation code of batch conversion
};

// The answer of Execute, Undo, Redo and Merge when there is nothing to work
// with (an empty command or document) or, for Merge, when the later command
// is of another kind.
constexpr int kZfResultCommandRefused = XP_E_GENERIC;  // 0x8000

class ZfCommand : public ZfObject {
public:
    // Keeps a copy of the document pointer (which may be empty).
    explicit ZfCommand(const XpSharedPtr<ZfDocument>& document);
    ~ZfCommand() override;
    ZfCommand(const ZfCommand&) = delete;
    ZfCommand& operator=(const ZfCommand&) = delete;

    // The zfCommandKind of the command.
    virtual int GetKind() const = 0;
    // Applies the command again after an undo. 0, or the failure's code (the
    // document is then as it was).
    [[nodiscard]] virtual int Redo() = 0;
    // Reverts the command. 0 or a code, as Redo.
    [[nodiscard]] virtual int Undo() = 0;
    // Applies the command for the first time. 0 or a code, as Redo.
    [[nodiscard]] virtual int Execute() = 0;
    // Takes over the target state of `later` (executed after this command):
    // 0 when done, kZfResultCommandRefused when the two cannot merge; this
    // command is then unchanged.
    [[nodiscard]] virtual int Merge(const XpSharedPtr<ZfCommand>& later) = 0;

    // A copy of the document pointer.
    XpSharedPtr<ZfDocument> GetDocument() const;

private:
    XpSharedPtr<ZfDocument> m_document;
};
