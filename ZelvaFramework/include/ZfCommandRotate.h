// Rotation commands: the orientation of a document in quarter turns (0 to
// 3, counter-clockwise on screen), kind 10005. ZfCommandRotate turns to a
// given direction; ZfCommandRotateRight90 and ZfCommandRotateLeft90 choose
// it from the document's current one. The document controller turns the
// display and the selection and posts 20003.
//
// Make a command immediately before executing it: the direction before is
// taken in the constructor.
#pragma once

#include "ZfCommand.h"

class ZfCommandRotate : public ZfCommand {
public:
    // Old direction: the document's rotation now (0 for an empty document);
    // new direction: `direction` & 3.
    ZfCommandRotate(const XpSharedPtr<ZfDocument>& document, int direction);
    ~ZfCommandRotate() override;

    int GetKind() const override { return zfCommandKindRotate; }
    // Execute and Redo turn to the new direction, Undo to the old one: the
    // controller's result, or kZfResultCommandRefused without a controller.
    [[nodiscard]] int Execute() override;
    [[nodiscard]] int Redo() override;
    [[nodiscard]] int Undo() override;
    // A later rotation command: its new direction becomes this command's.
    // Anything else: kZfResultCommandRefused, nothing changes.
    [[nodiscard]] int Merge(const XpSharedPtr<ZfCommand>& later) override;

    int GetOldDirection() const { return m_oldDirection; }
    int GetNewDirection() const { return m_newDirection; }

protected:
    // The document's rotation now; 0 for an empty document.
    static int CurrentDirection(const XpSharedPtr<ZfDocument>& document);

private:
    int Turn(int direction) const;

    int m_oldDirection;
    int m_newDirection;
};

// A quarter turn clockwise: new direction = (current + 3) & 3.
class ZfCommandRotateRight90 : public ZfCommandRotate {
public:
    explicit ZfCommandRotateRight90(const XpSharedPtr<ZfDocument>& document);
};

// A quarter turn counter-clockwise: new direction = (current + 1) & 3.
class ZfCommandRotateLeft90 : public ZfCommandRotate {
public:
    explicit ZfCommandRotateLeft90(const XpSharedPtr<ZfDocument>& document);
};
