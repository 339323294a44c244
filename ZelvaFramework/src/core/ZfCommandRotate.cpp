// Rotation commands: an old and a new direction, handed to the document
// controller's SetRotation.
#include "ZfCommandRotate.h"

#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"

namespace {

// Masking with 3 wraps a direction into 0 to 3: 3 + 3 = 6 becomes 2, and -1 becomes 3.
constexpr int kQuarterTurnMask = 3;
constexpr int kRightTurn = 3;  // three counter-clockwise quarter turns
constexpr int kLeftTurn = 1;

} // namespace

// Reads the rotation under a read guard; a null document counts as direction 0.
int ZfCommandRotate::CurrentDirection(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    ZfDocumentReadGuard read(document);
    return document->GetImageInformation()->GetRotation();
}

// The old direction is taken here, not in Execute, so Undo goes back to what the document had when
// the command was made.
ZfCommandRotate::ZfCommandRotate(const XpSharedPtr<ZfDocument>& document, int direction)
    : ZfCommand(document), m_oldDirection(CurrentDirection(document)), m_newDirection(direction & kQuarterTurnMask) {}

ZfCommandRotate::~ZfCommandRotate() = default;

int ZfCommandRotate::Turn(int direction) const {
    ZfDocumentController* controller = ZfGetDocumentController();
    if (controller == nullptr) return kZfResultCommandRefused;
    return controller->SetRotation(GetDocument(), direction);
}

int ZfCommandRotate::Execute() { return Turn(m_newDirection); }

int ZfCommandRotate::Redo() { return Turn(m_newDirection); }

int ZfCommandRotate::Undo() { return Turn(m_oldDirection); }

// Takes over only the later target and keeps the old direction, so one Undo reverts both: 0 to 1
// merged with 1 to 2 becomes 0 to 2. Nothing is turned here.
int ZfCommandRotate::Merge(const XpSharedPtr<ZfCommand>& later) {
    if (later.get() == nullptr || later->GetKind() != zfCommandKindRotate) return kZfResultCommandRefused;
    const ZfCommandRotate* other = dynamic_cast<const ZfCommandRotate*>(later.get());
    if (other == nullptr) return kZfResultCommandRefused;
    m_newDirection = other->m_newDirection;
    return 0;
}

// A right turn from 0 gives 3, and from 1 gives (1 + 3) & 3 = 0.
ZfCommandRotateRight90::ZfCommandRotateRight90(const XpSharedPtr<ZfDocument>& document)
    : ZfCommandRotate(document, (CurrentDirection(document) + kRightTurn) & kQuarterTurnMask) {}

ZfCommandRotateLeft90::ZfCommandRotateLeft90(const XpSharedPtr<ZfDocument>& document)
    : ZfCommandRotate(document, (CurrentDirection(document) + kLeftTurn) & kQuarterTurnMask) {}
