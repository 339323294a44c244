// The command base classes: the three fields every command sets, and the
// node that a command about contents keeps.
#include "ZbCommand.h"

ZbCommand::ZbCommand(int commandType, int priority, int cancelable)
    : m_commandType(commandType), m_priority(priority), m_cancelable(cancelable) {}

ZbCommand::~ZbCommand() = default;

XpSharedPtr<ZbContents> ZbCommand::GetContents() const { return XpSharedPtr<ZbContents>(); }

ZbCommandAboutContents::ZbCommandAboutContents(int commandType, int priority, int cancelable,
                                               const XpSharedPtr<ZbContents>& contents)
    : ZbCommand(commandType, priority, cancelable), m_pContents(contents) {}

ZbCommandAboutContents::~ZbCommandAboutContents() = default;

XpSharedPtr<ZbContents> ZbCommandAboutContents::GetContents() const { return m_pContents; }
