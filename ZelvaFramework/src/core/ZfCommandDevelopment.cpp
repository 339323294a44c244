// Development commands: two parameter copies and the kind's effect flags,
// handed to the document controller.
#include "ZfCommandDevelopment.h"

#include "ZfApplication.h"
#include "ZfData.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfNotification.h"

#include <new>

namespace {

// A copy read under the source's lock. Clone only reads the set (the lock
// is its own and guards against a concurrent assignment), so a const source
// may be cloned.
std::unique_ptr<ZfDevelopmentParameters> CopyOf(const ZfDevelopmentParameters* source) {
    if (source == nullptr) return nullptr;
    return std::unique_ptr<ZfDevelopmentParameters>(const_cast<ZfDevelopmentParameters*>(source)->Clone());
}

// The working image's current set, the "before" state of a new command. A
// drag makes one command per position, so this copy is made once, under the
// document's read lock (an image's set changes only under the write lock),
// rather than by Clone, which copies twice to use the set's own lock. When
// the lock is not free for reading at once (the caller may hold it for
// writing), Clone it is.
std::unique_ptr<ZfDevelopmentParameters> CopyOfCurrent(ZfDocument& document) {
    ZfDevelopmentParameters& current = document.GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    if (document.TryLockRead() != 0) return CopyOf(&current);
    std::unique_ptr<ZfDevelopmentParameters> copy(new (std::nothrow) ZfDevelopmentParameters(current));
    (void)document.UnlockRead();
    return copy;
}

// What changes with the sharpness and noise-reduction kinds: every derived
// pixmap, but not so much that the reduced display may stand in for the
// full-size one meanwhile.
constexpr int kDetailEffect = zfEffectAllPixmaps | zfEffectDisplayPixmaps;
// The tone curve changes the display conversion only.
constexpr int kToneCurveEffect = zfEffectDisplayPixmaps;
constexpr int kFullEffect = zfEffectAllPixmaps | zfEffectDisplayPixmaps | zfEffectUpscaledDisplay;

} // namespace

int ZfCommandDevelopment::EffectFlagsOfKind(int kind) {
    if (kind >= zfCommandKindApConGain && kind <= zfCommandKindNrRange) return kDetailEffect;
    if (kind == zfCommandKindToneCurve) return kToneCurveEffect;
    return kFullEffect;
}

ZfCommandDevelopment::ZfCommandDevelopment(const XpSharedPtr<ZfDocument>& document, int kind,
                                           const ZfDevelopmentParameters* target)
    : ZfCommand(document), m_kind(kind), m_newParameters(CopyOf(target)), m_effectFlags(EffectFlagsOfKind(kind)) {
    if (document.get() != nullptr) m_oldParameters = CopyOfCurrent(*document);
}

ZfCommandDevelopment::ZfCommandDevelopment(const XpSharedPtr<ZfDocument>& document, int kind,
                                           std::unique_ptr<ZfDevelopmentParameters> target)
    : ZfCommand(document), m_kind(kind), m_newParameters(std::move(target)), m_effectFlags(EffectFlagsOfKind(kind)) {
    if (document.get() != nullptr && kind == zfCommandKindSyncBeforeAfter) m_oldParameters = CopyOfCurrent(*document);
}

ZfCommandDevelopment::~ZfCommandDevelopment() = default;

int ZfCommandDevelopment::Apply(const ZfDevelopmentParameters* parameters) const {
    ZfDocumentController* controller = ZfGetDocumentController();
    if (parameters == nullptr || controller == nullptr) return kZfResultCommandRefused;
    return controller->ApplyDevelopmentParameters(GetDocument(), kZfWorkingImage, *parameters, m_effectFlags);
}

int ZfCommandDevelopment::Execute() {
    if (m_newParameters == nullptr) return kZfResultCommandRefused;
    if (m_kind == zfCommandKindSyncBeforeAfter) {
        ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
            GetDocument(), zfNotifyDevelopmentChanged,
            XpSharedPtr<ZfObject>(new ZfData<zfDevelopmentEffectFlags>(static_cast<zfDevelopmentEffectFlags>(0))),
            false, true)));
        return 0;
    }
    XpSharedPtr<ZfDocument> document = GetDocument();
    ZfDocumentController* controller = ZfGetDocumentController();
    if (m_oldParameters != nullptr || document.get() == nullptr || controller == nullptr)
        return Apply(m_newParameters.get());
    // The state before is still to be taken: the image gets a copy of the
    // new state in exchange for its own set, which becomes the old state.
    // The copy is made here, outside the document's locks; under the write
    // lock the two sets only change contents.
    std::unique_ptr<ZfDevelopmentParameters> exchanged;
    try {
        exchanged = ZfDevelopmentParameters::CopyOf(*m_newParameters);
    } catch (const std::bad_alloc&) {
        return kZfResultCommandRefused;
    }
    const int result =
        controller->ExchangeDevelopmentParameters(document, kZfWorkingImage, *exchanged, m_effectFlags);
    if (result == 0) m_oldParameters = std::move(exchanged);
    return result;
}

int ZfCommandDevelopment::Redo() { return Apply(m_newParameters.get()); }

int ZfCommandDevelopment::Undo() { return Apply(m_oldParameters.get()); }

int ZfCommandDevelopment::Merge(const XpSharedPtr<ZfCommand>& later) {
    if (later.get() == nullptr || later->GetKind() != m_kind) return kZfResultCommandRefused;
    ZfCommandDevelopment* other = dynamic_cast<ZfCommandDevelopment*>(later.get());
    if (other == nullptr || other->m_newParameters == nullptr || other == this) return kZfResultCommandRefused;
    // One drag position each: the later command's set is its own and no
    // longer changes, so it is taken over rather than copied. This
    // command's former new state and the later one's old state are given
    // back for the next position's copies.
    ZfDevelopmentParameters::Recycle(std::move(m_newParameters));
    m_newParameters = std::move(other->m_newParameters);
    ZfDevelopmentParameters::Recycle(std::move(other->m_oldParameters));
    m_effectFlags = other->m_effectFlags;
    return 0;
}
