// The colour-mode command: an old and a new mode, handed to the document
// controller's SetColorMode for image 0.
#include "ZfCommandColorMode.h"

#include "ZfDocument.h"
#include "ZfDocumentController.h"

namespace {

// Without a document this gives 0, so a command can still be built; the processor refuses it
// before it runs.
int CurrentColorMode(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    // The parameters carry their own lock.
    return document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetCurrentColorMode();
}

} // namespace

// The old mode is read here, not in Execute, so build the command before anything else changes the
// mode, or Undo returns to the wrong one.
ZfCommandColorMode::ZfCommandColorMode(const XpSharedPtr<ZfDocument>& document, int colorMode)
    : ZfCommand(document), m_oldColorMode(CurrentColorMode(document)), m_newColorMode(colorMode) {}

ZfCommandColorMode::~ZfCommandColorMode() = default;

// The controller's result is passed on unchanged, because the command processor touches the
// history only on 0.
int ZfCommandColorMode::Select(int colorMode) const {
    ZfDocumentController* controller = ZfGetDocumentController();
    if (controller == nullptr) return kZfResultCommandRefused;
    return controller->SetColorMode(GetDocument(), kZfWorkingImage, colorMode, kEffectFlags);
}

int ZfCommandColorMode::Execute() { return Select(m_newColorMode); }

int ZfCommandColorMode::Redo() { return Select(m_newColorMode); }

int ZfCommandColorMode::Undo() { return Select(m_oldColorMode); }

int ZfCommandColorMode::Merge(const XpSharedPtr<ZfCommand>& later) {
    if (later.get() == nullptr || later->GetKind() != zfCommandKindColorMode) return kZfResultCommandRefused;
    const ZfCommandColorMode* other = dynamic_cast<const ZfCommandColorMode*>(later.get());
    if (other == nullptr) return kZfResultCommandRefused;
    // The old mode stays: 1 to 2 merged with 2 to 3 becomes 1 to 3, and one Undo goes back to 1.
    m_newColorMode = other->m_newColorMode;
    return 0;
}
