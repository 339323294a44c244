// ZfCommandDevelopment: a change of an image's development parameters, one
// command kind per control (exposure, contrast, tone curve, a pasted set and
// so on, kinds 10006 to 10023). The command keeps two private copies: the
// document's image 0 parameters before it (the state before) and the target
// state it was given. Executing, undoing and redoing hand one of them to
// the document controller, which stores it, makes stale what it must and
// posts 20009.
//
// Make the command immediately before executing it, on the thread that
// executes commands: the state before is taken in the constructor, or, for
// a command that owns its target, by its first execution.
#pragma once

#include "ZfCommand.h"
#include "ZfDevelopmentParameters.h"

#include <memory>

class ZfCommandDevelopment : public ZfCommand {
public:
    // `kind` is a development kind (zfCommandKind 10006 to 10023). Copies
    // `target` (read under its lock) as the new state and image 0's
    // parameters of `document` as the old state; the caller keeps `target`.
    // A null `target`, an empty document or a copy that cannot be had leaves
    // that state missing, and the operations that need it refuse.
    ZfCommandDevelopment(const XpSharedPtr<ZfDocument>& document, int kind, const ZfDevelopmentParameters* target);
    // The same, but `target` (made for this command alone) becomes the new
    // state itself instead of being copied, and the state before is taken at
    // the first execution: the document's set is exchanged for a copy of the
    // new state and kept (one copy, made outside the document's locks,
    // instead of two). Kind 10020, whose execution stores nothing, takes the
    // state before here. A null `target` leaves the new state missing.
    ZfCommandDevelopment(const XpSharedPtr<ZfDocument>& document, int kind,
                         std::unique_ptr<ZfDevelopmentParameters> target);
    ~ZfCommandDevelopment() override;

    int GetKind() const override { return m_kind; }
    // Applies the new state: the controller's result, or
    // kZfResultCommandRefused without one. The first execution of a
    // synchronisation of the two panes (zfCommandKindSyncBeforeAfter) only
    // records it: the controller applied it already, so it posts 20009 with
    // the effect 0 and returns 0. Its redo applies like any other.
    [[nodiscard]] int Execute() override;
    [[nodiscard]] int Redo() override;
    // Applies the old state; kZfResultCommandRefused without one.
    [[nodiscard]] int Undo() override;
    // A later development command of the same kind: its new state and its
    // effect flags become this command's; the old state stays, so undoing
    // the merged command goes back to before the first. The later command
    // is used up: its new state is taken over (not copied) and its old state
    // released, here, on the thread that made both, so that whatever still
    // holds the later command (the notification of the step) holds no
    // parameter set. Another kind or class, or a later command without a
    // new state: kZfResultCommandRefused, nothing changes.
    [[nodiscard]] int Merge(const XpSharedPtr<ZfCommand>& later) override;

    // zfDevelopmentEffectFlags handed to the controller: 3 for sharpness and
    // noise reduction, 2 for the tone curve, 7 for the other kinds.
    int GetEffectFlags() const { return m_effectFlags; }
    // The two states, owned by the command; null when missing.
    const ZfDevelopmentParameters* GetOldParameters() const { return m_oldParameters.get(); }
    const ZfDevelopmentParameters* GetNewParameters() const { return m_newParameters.get(); }

    // The effect flags of a development kind.
    static int EffectFlagsOfKind(int kind);

private:
    int Apply(const ZfDevelopmentParameters* parameters) const;

    int m_kind;
    std::unique_ptr<ZfDevelopmentParameters> m_oldParameters;
    std::unique_ptr<ZfDevelopmentParameters> m_newParameters;
    int m_effectFlags;
};
