// ZmDocument: sending the image to a registered application. The image is
// exported with the registration's settings into a new file of the
// temporary folder under the progress dialog, and the application opens
// it; whatever fails on the way leaves no exported file behind but in the
// Trash.
#import <AppKit/AppKit.h>

#include "ZmDocument.h"

#include <string>
#include <vector>

#include "PlatformApplications.h"
#include "ProgressDialogController.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZfDocumentController.h"
#include "ZfExportParameters.h"
#include "ZmCommandTags.h"

namespace {

constexpr int kCommandWrite = 10003;
// An export the user aborted or that failed, and an application that could
// not open the exported file.
constexpr int kResultAborted = 0xC200;
constexpr int kResultNotLaunched = 0xC201;

void WarnSendTo(const XpSharedPtr<ZfDocument>& document, const char* key, const XpString& name) {
    XpSharedPtr<ZfNotification> warning(new ZfNotificationWarning(document, kCommandWrite, XpSharedPtr<ZfObject>()));
    static_cast<ZfNotificationWarning*>(warning.get())->SetMessage(ZfFormatString(key, name.c_str()));
    ZfPostNotification(warning);
}

} // namespace

@implementation ZmDocument (SendTo)

- (void)receiveToolSendToRegisteredApplication:(id)sender {
    const XpSharedPtr<ZfDocument> document = m_pMembers->m_pDocument;
    ZfApplication* application = ZfGetApplication();
    ZfDocumentController* controller = ZfGetDocumentController();
    if (document.get() == nullptr || application == nullptr || controller == nullptr) return;
    ZfConfiguration* configuration = application->GetConfiguration();
    const int index = static_cast<int>([sender tag]) - kTagSendToFirst;
    if (configuration == nullptr || index < 0 || index >= configuration->GetRegisteredApplicationCount()) return;
    const ZfExportParameters* registered = configuration->GetRegisteredApplication(index);
    if (registered == nullptr) return;
    const ZfExportParameters registration(*registered);

    // Found by the file name of its registered path, wherever it is now.
    const std::string program =
        platform_layer::FindApplication(XpPathGetFileName(registration.GetPath()).c_str());
    if (program.empty()) {
        WarnSendTo(document, "Warnings/RegisteredApplication/CantFindApplication", registration.GetName());
        return;
    }

    ProgressDialogController* dialog = [ProgressDialogController _createWindow];
    if (dialog == nil) return;
    XpSharedPtr<ZfDocument> watched = document;
    [dialog _initialize];
    [dialog _setCommandType:kCommandWrite];
    [dialog _setDocument:&watched];
    [dialog _setLoopCount:1];

    XpString path;
    int result = controller->ExportToTemporaryFile(document, registration, path);
    if (result == 0) {
        [dialog _startProgress];
        (void)[NSApp runModalForWindow:[dialog window]];
        if ([dialog _isAborted]) result = kResultAborted;
    }
    if (result == 0 && platform_layer::OpenFileWithApplication(path.c_str(), program) != platform_layer::kApplicationOk) {
        WarnSendTo(document, "Warnings/RegisteredApplication/CantLaunchApplication", registration.GetName());
        result = kResultNotLaunched;
    }
    [dialog release];
    // The exported file is the other application's once it opened it;
    // otherwise it goes to the Trash (when the writer left one at all).
    if (result != 0 && !path.IsEmpty() && XpFileExists(path)) {
        const std::vector<XpString> exported(1, path);
        (void)XpMoveFilesToTrash(exported, false);
    }
}

@end
