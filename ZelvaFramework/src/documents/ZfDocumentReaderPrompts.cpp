// The damaged-file questions of the readers.
#include "ZfDocumentReaderPrompts.h"

#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfNotification.h"

namespace {

// Posts a warning with the message and buttons, no document, and waits for
// the answer; 0 when it could not be asked.
int Ask(const XpString& message, int buttons) {
    if (ZfGetApplication() == nullptr) return 0;
    auto* warning = new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), zfCommandKindOpen, XpSharedPtr<ZfObject>());
    XpSharedPtr<ZfNotification> notification(warning);
    warning->SetMessage(message);
    warning->SetPromptType(buttons);
    ZfPostNotification(notification);
    if (notification->WaitForAnswer(-1) != 0) return 0;
    return notification->GetAnswer();
}

} // namespace

// The file's name goes into the texts as an argument, never as the format.
bool ZfAskRepairDamagedFile(const XpString& path) {
    const XpString message = ZfFormatString("Warnings/DocumentRead/TryCorrect", XpPathGetHFSName(path).c_str());
    return Ask(message, zfPromptYes | zfPromptNo) == zfPromptYes;
}

void ZfNotifyDamagedFileRepaired(const XpString& path) {
    (void)Ask(ZfFormatString("Warnings/DocumentRead/NotifyCorrected", XpPathGetHFSName(path).c_str()), zfPromptOK);
}
