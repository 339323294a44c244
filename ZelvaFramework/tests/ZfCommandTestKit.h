// A command for tests of the history and the processor: its kind is chosen
// at construction, its "target state" is one int, it counts how often each
// operation ran and answers each with a result code the test sets.
#pragma once

#include "ZfCommand.h"
#include "ZfCommandUnfinished.h"
#include "ZfDocument.h"

#include <stdexcept>

namespace zftest {

class TestCommand : public ZfCommand {
public:
    TestCommand(const XpSharedPtr<ZfDocument>& document, int kind, int value)
        : ZfCommand(document), m_kind(kind), m_value(value) {}

    int GetKind() const override { return m_kind; }
    int Redo() override { ++redone; return redoResult; }
    int Undo() override { ++undone; return undoResult; }
    int Execute() override { ++executed; return executeResult; }
    // Merges a later test command of the same kind by taking its value.
    int Merge(const XpSharedPtr<ZfCommand>& later) override {
        const TestCommand* other = dynamic_cast<const TestCommand*>(later.get());
        if (other == nullptr || other->m_kind != m_kind) return kZfResultCommandRefused;
        m_value = other->m_value;
        ++merged;
        return 0;
    }

    int Value() const { return m_value; }

    int executeResult = 0, undoResult = 0, redoResult = 0;
    int executed = 0, undone = 0, redone = 0, merged = 0;

private:
    int m_kind;
    int m_value;
};

inline XpSharedPtr<ZfCommand> MakeCommand(int kind, int value = 0,
                                          const XpSharedPtr<ZfDocument>& document = XpSharedPtr<ZfDocument>()) {
    return XpSharedPtr<ZfCommand>(new TestCommand(document, kind, value));
}

inline XpSharedPtr<ZfCommand> Wrap(const XpSharedPtr<ZfCommand>& command) {
    return XpSharedPtr<ZfCommand>(new ZfCommandUnfinished(command));
}

// The test command behind a handle that MakeCommand made. Any other handle
// (empty, a wrapper, another class) is a mistake in the test: it throws, so
// the test fails there instead of reading through a null pointer.
inline TestCommand& AsTest(const XpSharedPtr<ZfCommand>& command) {
    TestCommand* test = dynamic_cast<TestCommand*>(command.get());
    if (test == nullptr) throw std::logic_error("not a command made by zftest::MakeCommand");
    return *test;
}

} // namespace zftest
