// The application object, its global accessors and the start-up sequence.
#include "ZfApplication.h"

#include <atomic>
#include <cstdarg>

#include "XpDebug_Mac.h"
#include "XpPathUtil.h"
#include "XpThread_Mac.h"

namespace {

// Written on the main thread before other framework threads exist (and
// cleared by a destructor); read everywhere without a lock.
std::atomic<ZfApplication*> g_application{nullptr};

constexpr int kResultNoRegistry = 0x8000;
constexpr int kRegistryReadWrite = kXpRegRead | kXpRegWrite;
constexpr int kMacOSXKind = 4;
const char kStringsResource[] = "Strings.xml";
const char kRegistryRoot[] = "1.0";

bool IsPromptKind(int kind) {
    return kind == zfKindInformation || kind == zfKindWarning || kind == zfKindError;
}

} // namespace

ZfApplication::ZfApplication(int convertWorkers)
    : m_helperThreads(XpGetProcessorCount() - 1),
      m_convertManager(&m_transactionManager, convertWorkers),
      m_pRegistryKey(nullptr),
      m_everConnected(false) {
    // Asked newest first: the controller, the manager, then the application.
    m_notificationManager.AddObserver(this);
    m_notificationManager.AddObserver(&m_documentManager);
    m_notificationManager.AddObserver(&m_documentController);
    m_priorityThreadGroupManager.AddGroup(&m_convertManager);
}

ZfApplication::~ZfApplication() {
    // The convert workers use the transaction manager, which is destroyed
    // before the convert manager: they end first.
    m_priorityThreadGroupManager.ClearGroups();
    m_convertManager.Stop();
    ZfApplication* self = this;
    g_application.compare_exchange_strong(self, nullptr);
    XpRegCloseKey(m_pRegistryKey);
    m_pRegistryKey = nullptr;
    // Each waits for a delivery to that object that is under way (this is
    // not a dispatcher thread, so the wait is always complete).
    (void)m_notificationManager.RemoveObserver(&m_documentController);
    (void)m_notificationManager.RemoveObserver(&m_documentManager);
    (void)m_notificationManager.RemoveObserver(this);
}

int ZfApplication::OpenRegistry(const XpString& root) {
    XpRegCloseKey(m_pRegistryKey);
    m_pRegistryKey = XpRegOpenKey(root, 0, kRegistryReadWrite);
    return m_pRegistryKey != nullptr ? 0 : kResultNoRegistry;
}

int ZfApplication::LoadConfiguration(const XpString& path) {
    XpIniDict* root = XpIniDict::CreateRoot();
    if (root == nullptr) return XP_E_GENERIC;
    int result = root->Load(path.c_str());
    if (result == 0) result = m_configuration.Read(root);
    XpIniDict::DeleteRoot(root);
    return result;
}

int ZfApplication::SaveConfiguration(const XpString& path) {
    XpIniDict* root = XpIniDict::CreateRoot();
    if (root == nullptr) return XP_E_GENERIC;
    int result = m_configuration.Write(root);
    if (result == 0) result = root->Save(path.c_str());
    XpIniDict::DeleteRoot(root);
    return result;
}

bool ZfApplication::IsSupportedVersion(int kind, int major, int minor) {
    return kind == kMacOSXKind && (major > 10 || (major == 10 && minor >= 3));
}

bool ZfApplication::IsSupportedPlatform() {
    int kind = 0, major = 0, minor = 0;
    XpGetOSVersion(&kind, &major, &minor);
    return IsSupportedVersion(kind, major, minor);
}

void ZfApplication::Connect(PostNotificationFunc postNotification, UpdateUIFunc updateUI, void* data) {
    ZfUIPlug::Connect(postNotification, updateUI, data);
    if (postNotification == nullptr) return;
    std::lock_guard<std::mutex> lock(m_heldLock);
    if (m_everConnected) return;
    m_everConnected = true;
    // Under the lock, so that a prompt arriving meanwhile comes after these.
    for (const XpSharedPtr<ZfNotification>& held : m_heldPrompts) PostNotification(held);
    m_heldPrompts.clear();
}

void ZfApplication::HandOver(const XpSharedPtr<ZfNotification>& notification) {
    if (IsPromptKind(notification->GetType())) {
        std::lock_guard<std::mutex> lock(m_heldLock);
        if (!m_everConnected) {
            m_heldPrompts.push_back(notification);
            return;
        }
        PostNotification(notification);
        return;
    }
    PostNotification(notification);
}

int ZfApplication::OnNotification(XpSharedPtr<ZfNotification> notification) {
    if (notification->IsCancelled()) return 1;
    const int kind = notification->GetType();
    if (kind == zfKindInternal) {
        HandOver(notification);
    } else if (kind >= zfKindInformation && kind <= zfKindReserved) {
        // A question an observer before us has answered is not asked again:
        // its poster has its answer and may be gone. (An answered progress
        // report still goes: the answer is what closes its view.)
        const bool answeredQuestion =
            IsPromptKind(kind) && notification->IsWaitable() && notification->IsAnswered();
        if (notification->IsHandled() == 0 && !answeredQuestion) HandOver(notification);
    }
    notification->SetHandled(1);
    return 0;
}

void ZfCreateApplication(int convertWorkers) {
    if (g_application.load() != nullptr) return;
    // The calling thread is the main thread, which answers the user and the
    // notifications while the convert workers keep every processor busy.
    // Without the request (refused or not available) it only waits longer.
    (void)XpThread::SetCurrentThreadReacting();
    ZfApplication* application = new ZfApplication(convertWorkers);
    g_application.store(application);

    XpString path = XpGetBundleResourcePath(kStringsResource);
    if (application->GetStringsManager()->Load(path.c_str()) != 0) {
        // Not a strings key: the strings are what is missing.
        auto* error = new ZfNotificationError(XpSharedPtr<ZfDocument>(), zfOperationStartup, XpSharedPtr<ZfObject>());
        error->SetMessage("Can't load Strings.xml");
        ZfPostNotification(XpSharedPtr<ZfNotification>(error));
    }
    // Without a key the registry functions give null; start-up goes on.
    (void)application->OpenRegistry(kRegistryRoot);
}

ZfApplication* ZfGetApplication() { return g_application.load(); }

void ZfPostNotification(const XpSharedPtr<ZfNotification>& notification) {
    if (ZfApplication* application = ZfGetApplication()) application->GetNotificationManager()->Post(notification);
}

void ZfExecuteCommand(const XpSharedPtr<ZfCommand>& command) {
    XpSharedPtr<ZfDocument> document = command.get() ? command->GetDocument() : XpSharedPtr<ZfDocument>();
    if (document.get() == nullptr) return;
    (void)document->GetCommandProcessor()->Execute(command);
}

ZfNotificationManager* ZfGetNotificationManager() {
    ZfApplication* application = ZfGetApplication();
    return application ? application->GetNotificationManager() : nullptr;
}

XpString ZfGetString(const char* key) {
    ZfApplication* application = ZfGetApplication();
    return application ? application->GetStringsManager()->GetString(key) : XpString();
}

XpString ZfGetString(const char* section, const char* key) {
    ZfApplication* application = ZfGetApplication();
    return application ? application->GetStringsManager()->GetString(section, key) : XpString();
}

XpString ZfFormatString(const char* key, ...) {
    ZfApplication* application = ZfGetApplication();
    if (application == nullptr) return XpString();
    va_list args;
    va_start(args, key);
    XpString result = application->GetStringsManager()->GetFormattedStringV(key, args);
    va_end(args);
    return result;
}

XpString ZfGetErrorString(unsigned code, ...) {
    ZfApplication* application = ZfGetApplication();
    if (application == nullptr) return XpString();
    va_list args;
    va_start(args, code);
    XpString result = application->GetStringsManager()->GetErrorStringV(code, args);
    va_end(args);
    return result;
}

namespace {

XpRegistry* OpenSubKey(const XpString& name, int flags) {
    ZfApplication* application = ZfGetApplication();
    if (application == nullptr || application->GetRegistry() == nullptr) return nullptr;
    return XpRegOpenSubKey(application->GetRegistry(), name, flags);
}

} // namespace

XpRegistry* ZfOpenRegistryKeyReadWrite(const XpString& name) { return OpenSubKey(name, kRegistryReadWrite); }

XpRegistry* ZfOpenRegistryKeyReadOnly(const XpString& name) { return OpenSubKey(name, kXpRegRead); }
