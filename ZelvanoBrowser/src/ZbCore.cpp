// The browser core facade: the life cycle of the four parts (sender, tree,
// scheduler, data sources) and the routing of every operation to the part
// that does the work. Paths become URLs here; the parts below see URLs only.
// Rotation and pasting of development parameters check each file first and
// tell the user, through the application's notifications, what was left
// alone and why.
#include "ZbCore.h"

#include <cstring>
#include <new>

#include "XpFileOperation.h"
#include "XpResult.h"
#include "ZbCommandScheduler.h"
#include "ZbContentsNotificationSender.h"
#include "ZbContentsTree.h"
#include "ZbDatabaseAccessorFileSystem.h"
#include "ZbDatabaseAccessorManager.h"
#include "ZbMetaCommands.h"
#include "ZbResult.h"
#include "ZbUIObjectLayout.h"
#include "ZbUrl.h"
#include "ZfApplication.h"
#include "ZfNotification.h"
#include "ZfNotificationCode.h"

ZbCore::ZbCore()
    : m_notificationSender(new ZbContentsNotificationSender),
      m_contentsTree(new ZbContentsTree),
      m_commandScheduler(new ZbCommandScheduler),
      m_databaseAccessorManager(new ZbDatabaseAccessorManager) {
    ZbUIObjectLayout::Initialize();
    // First of all observers: every notification reaches the scheduler
    // before the view model.
    AddContentsObserver(m_commandScheduler.get());
}

ZbCore::ZbCore(WithoutParts) {}

ZbCore::~ZbCore() {
    if (!m_notificationSender) return;  // a core without parts
    ZbUIObjectLayout::Finish();
    // The delivery thread runs until the sender goes, last of all: once the
    // scheduler is off the list no delivery reaches it while it is being
    // destroyed (RemoveObserver waits for a delivery in progress).
    m_notificationSender->RemoveObserver(m_commandScheduler.get());
    // The running command finishes; none starts after it. The data sources
    // can go then: no command runs on them any more.
    (void)m_commandScheduler->StopExecutor();
    // Deleting the file-system data source stops its folder watcher, whose
    // thread still posts to the sender and schedules until then.
    m_databaseAccessorManager.reset();
    // Commands still queued are released unexecuted.
    m_commandScheduler.reset();
    m_contentsTree.reset();
    m_notificationSender.reset();
}

int ZbCore::Initialize() {
    if (!m_databaseAccessorManager) return ZB_E_NOT_SUPPORTED;
    try {
        std::unique_ptr<ZbDatabaseAccessorFileSystem> accessor(new ZbDatabaseAccessorFileSystem(
            m_commandScheduler.get(), m_notificationSender.get(), m_contentsTree.get()));
        if (accessor->IsAvailable() == 0) return ZB_OK;
        const char* scheme = accessor->GetScheme();
        // The manager takes the accessor over, also when it refuses it.
        return m_databaseAccessorManager->RegisterDatabaseAccessor(scheme, accessor.release());
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
}

void ZbCore::AddContentsObserver(ZbContentsObserver* observer) {
    if (observer && m_notificationSender) m_notificationSender->AddObserver(observer);
}

void ZbCore::RemoveContentsObserver(ZbContentsObserver* observer) {
    if (observer && m_notificationSender) m_notificationSender->RemoveObserver(observer);
}

XpString ZbCore::NormalizeUrl(const XpString& pathOrUrl) {
    if (ZbUrlGetScheme(pathOrUrl).IsEmpty()) return ZbPathToUrl(pathOrUrl);
    return pathOrUrl;
}

// ---- contents operations ----

int ZbCore::AddContents(const XpString& pathOrUrl) {
    if (!m_databaseAccessorManager) return 0;
    return m_databaseAccessorManager->AddContents(NormalizeUrl(pathOrUrl));
}

int ZbCore::RemoveContents(const XpString& pathOrUrl) {
    if (!m_contentsTree) return ZB_E_NOT_SUPPORTED;
    return m_contentsTree->RemoveContents(NormalizeUrl(pathOrUrl));
}

int ZbCore::CopyContents(const std::vector<XpString>& urls, const XpString& destination) {
    if (!m_databaseAccessorManager) return ZB_E_NO_DATA_SOURCE;
    return m_databaseAccessorManager->CopyContents(urls, NormalizeUrl(destination));
}

int ZbCore::MoveContents(const std::vector<XpString>& urls, const XpString& destination) {
    if (!m_databaseAccessorManager) return ZB_E_NO_DATA_SOURCE;
    return m_databaseAccessorManager->MoveContents(urls, NormalizeUrl(destination));
}

int ZbCore::DeleteContents(const std::vector<XpString>& urls) {
    if (!m_databaseAccessorManager) return ZB_E_NO_DATA_SOURCE;
    return m_databaseAccessorManager->DeleteContents(urls);
}

int ZbCore::CopyDevelopmentParameters(const XpString& url) {
    if (!m_databaseAccessorManager) return ZB_E_NO_DATA_SOURCE;
    return m_databaseAccessorManager->CopyDevelopmentParameters(url);
}

// ---- checks and warnings of rotation and pasting ----

namespace {

// Why an operation may not run on a file.
enum class Problem { kNone, kReadOnly, kNotAccessible, kNotWj2, kWjx, kNotEnoughInfo };

// Whether the operation (zfOperationBrowserRotate or
// zfOperationBrowserPasteParameters) may change the node's file. A file
// that cannot be written is reported as such whatever the operation, before
// its type is looked at.
Problem CheckOperation(const XpSharedPtr<ZbContents>& node, int operation) {
    if (node.get() == nullptr) return Problem::kNone;
    const XpString path = node->GetPath();
    if (!XpIsFileWritable(path)) return XpIsFileReadOnly(path) ? Problem::kReadOnly : Problem::kNotAccessible;
    const int type = node->GetFileType();
    if (operation == zfOperationBrowserPasteParameters && type != zbFileWj2) return Problem::kNotWj2;
    if (operation == zfOperationBrowserRotate && type == zbFileWjx) return Problem::kWjx;
    return Problem::kNone;
}

XpString ProblemText(Problem problem) {
    switch (problem) {
    case Problem::kReadOnly:
        return ZfGetString("Warnings/FileBrowser/CantOperateOnReadOnly");
    case Problem::kNotAccessible:
        return ZfGetString("Warnings/FileBrowser/CantOperateOnNotAccess");
    case Problem::kNotWj2:
        return ZfGetString("Warnings/FileBrowser/CantOperateOnNonWJ2");
    case Problem::kWjx:
        return ZfGetString("Warnings/FileBrowser/CantOperateOnWJX");
    case Problem::kNotEnoughInfo:
        return ZfGetString("Warnings/FileBrowser/CantOperateNotEnoughInfo");
    case Problem::kNone:
        break;
    }
    return XpString();
}

// The warnings of one rotation or paste: each distinct text once, in the
// order first met; posted to the application when the operation is done.
class WarningList {
public:
    explicit WarningList(int operation) : m_operation(operation) {}

    void Add(Problem problem) {
        if (problem == Problem::kNone) return;
        try {
            const XpString text = ProblemText(problem);
            for (const XpSharedPtr<ZfNotificationWarning>& warning : m_warnings)
                if (std::strcmp(warning->GetMessage().c_str(), text.c_str()) == 0) return;
            XpSharedPtr<ZfNotificationWarning> warning(
                new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), m_operation, XpSharedPtr<ZfObject>()));
            warning->SetMessage(text);
            m_warnings.push_back(warning);
        } catch (const std::bad_alloc&) {
            // The file is left alone all the same; only the telling is lost.
        }
    }

    void Post() const {
        for (const XpSharedPtr<ZfNotificationWarning>& warning : m_warnings)
            ZfPostNotification(XpStaticPtrCast<ZfNotification>(warning));
    }

private:
    const int m_operation;
    std::vector<XpSharedPtr<ZfNotificationWarning>> m_warnings;
};

} // namespace

void ZbCore::RotateContents(const std::vector<XpSharedPtr<ZbContents>>& contents, int rotation) {
    if (!m_databaseAccessorManager) return;
    WarningList warnings(zfOperationBrowserRotate);
    for (const XpSharedPtr<ZbContents>& node : contents) {
        if (node.get() == nullptr) continue;
        Problem problem = CheckOperation(node, zfOperationBrowserRotate);
        if (problem == Problem::kNone) {
            const int code = m_databaseAccessorManager->RotateContents(node->GetUrl(), rotation);
            // Other failures leave the file as it was and are not told.
            if (code == ZB_E_NOTHING_TO_CHANGE) problem = Problem::kNotEnoughInfo;
        }
        warnings.Add(problem);
    }
    warnings.Post();
}

void ZbCore::PasteDevelopmentParameters(const std::vector<XpSharedPtr<ZbContents>>& contents) {
    if (!m_databaseAccessorManager) return;
    WarningList warnings(zfOperationBrowserPasteParameters);
    for (const XpSharedPtr<ZbContents>& node : contents) {
        if (node.get() == nullptr) continue;
        const Problem problem = CheckOperation(node, zfOperationBrowserPasteParameters);
        if (problem == Problem::kNone)
            (void)m_databaseAccessorManager->PasteDevelopmentParameters(node->GetUrl());
        else
            warnings.Add(problem);
    }
    warnings.Post();
}

// ---- task operations ----

int ZbCore::StartEnumeration(const XpString& pathOrUrl, int readTags) {
    if (!m_databaseAccessorManager) return ZB_E_ENUMERATION_REFUSED;
    const XpString url = NormalizeUrl(pathOrUrl);
    if (AddContents(url) == 0) return ZB_E_ENUMERATION_REFUSED;
    return m_databaseAccessorManager->StartEnumeration(url, readTags);
}

int ZbCore::Refresh(const XpString& pathOrUrl, int readTags) {
    if (!m_contentsTree) return ZB_E_NOT_SUPPORTED;
    const XpString url = NormalizeUrl(pathOrUrl);
    const int removed = m_contentsTree->RemoveContents(url);
    if ((removed & ZB_E_NOT_SUPPORTED) != 0) return removed;
    return StartEnumeration(url, readTags);
}

int ZbCore::RequestData(const ZbContentsListPtr& contents, const std::vector<ZbDataRequest>& requests) {
    if (!m_databaseAccessorManager) return ZB_E_NO_DATA_SOURCE;
    return m_databaseAccessorManager->RequestData(contents, requests);
}

void ZbCore::HurryUp(const ZbContentsListPtr& contents) {
    if (!m_commandScheduler) return;
    try {
        const XpSharedPtr<ZbCommand> command(new ZbCommnadHurryUpCommands(contents, m_commandScheduler.get()));
        (void)m_commandScheduler->Schedule(command, true);
    } catch (const std::bad_alloc&) {
        // Without memory the commands simply keep their places.
    }
}

void ZbCore::Cancel(const XpSharedPtr<ZbContents>& contents, int commandType) {
    if (m_commandScheduler) m_commandScheduler->Cancel(contents, commandType);
}

void ZbCore::CancelCommands(const XpSharedPtr<ZbContents>& contents, const std::vector<int>& commandTypes) {
    if (!m_commandScheduler) return;
    try {
        const XpSharedPtr<ZbCommand> command(
            new ZbCommnadCancelCommands(contents, commandTypes, m_commandScheduler.get()));
        (void)m_commandScheduler->Schedule(command, true);
    } catch (const std::bad_alloc&) {
        // Without memory the commands stay queued and run to no harm.
    }
}
