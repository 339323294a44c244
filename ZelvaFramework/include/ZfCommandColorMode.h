// ZfCommandColorMode: a change of the development colour mode of image 0
// (kind 10024). The document controller makes the mode current, re-tags the
// pixmaps when the mode's colour space differs and posts 20009; the command
// always asks for every derived pixmap to be made again (effect flags 7).
//
// Make the command immediately before executing it: the mode before is
// taken in the constructor.
#pragma once

#include "ZfCommand.h"

class ZfCommandColorMode : public ZfCommand {
public:
    // The effect flags every execution, undo and redo passes.
    static constexpr int kEffectFlags = 7;

    // Old mode: the current colour mode of the document's image 0
    // parameters (0 for an empty document); new mode: `colorMode`
    // (xpColorMode).
    ZfCommandColorMode(const XpSharedPtr<ZfDocument>& document, int colorMode);
    ~ZfCommandColorMode() override;

    int GetKind() const override { return zfCommandKindColorMode; }
    // Execute and Redo select the new mode, Undo the old one: the
    // controller's result, or kZfResultCommandRefused without a controller.
    [[nodiscard]] int Execute() override;
    [[nodiscard]] int Redo() override;
    [[nodiscard]] int Undo() override;
    // A later colour-mode command: its new mode becomes this command's.
    // Anything else: kZfResultCommandRefused, nothing changes.
    [[nodiscard]] int Merge(const XpSharedPtr<ZfCommand>& later) override;

    int GetOldColorMode() const { return m_oldColorMode; }
    int GetNewColorMode() const { return m_newColorMode; }

private:
    int Select(int colorMode) const;

    int m_oldColorMode;
    int m_newColorMode;
};
