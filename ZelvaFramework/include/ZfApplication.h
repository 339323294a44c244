// ZfApplication: the framework's root object. One exists per process; it
// owns the framework-wide managers and is reached through the global
// functions below. It is also the last observer asked about every
// notification: what reaches it goes to the Mac application through its own
// UI plug, which is how prompts, errors and progress reach the user.
//
// Members are constructed in this order and destroyed in reverse: helper
// threads, document manager, document controller, notification manager, convert manager,
// configuration, transaction manager, operation settings, strings manager,
// registry key, thread-group manager (each manager joins the list as it is
// built).
#pragma once

#include <list>
#include <mutex>

#include "XpHelperThreads.h"
#include "XpRegistry_Mac.h"
#include "XpString.h"
#include "ZfCommand.h"
#include "ZfConfiguration.h"
#include "ZfConvertManager.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfNotification.h"
#include "ZfNotificationManager.h"
#include "ZfOperationSettings.h"
#include "ZfPriorityThreadGroup.h"
#include "ZfStringsManager.h"
#include "ZfTransaction.h"
#include "ZfUIPlug.h"

class ZfApplication : public IZfNotificationObserver, public ZfUIPlug {
public:
    // Builds the members and registers itself as an observer. The global
    // pointer is set by ZfCreateApplication, not here. `convertWorkers`: the
    // convert manager's worker count (0: one per processor; other counts are
    // for tests and benchmarks).
    explicit ZfApplication(int convertWorkers = 0);
    // Empties the thread-group manager and stops the convert workers, then
    // unregisters, closes the registry key, destroys the members in reverse
    // order and clears the global pointer when it points here.
    ~ZfApplication() override;

    ZfDocumentManager* GetDocumentManager() { return &m_documentManager; }
    ZfDocumentController* GetDocumentController() { return &m_documentController; }
    ZfNotificationManager* GetNotificationManager() { return &m_notificationManager; }
    ZfConvertManager* GetConvertManager() { return &m_convertManager; }
    ZfConfiguration* GetConfiguration() { return &m_configuration; }
    ZfTransactionManager* GetTransactionManager() { return &m_transactionManager; }
    // The current tool of the image windows.
    ZfOperationSettings* GetOperationSettings() { return &m_operationSettings; }
    ZfStringsManager* GetStringsManager() { return &m_stringsManager; }
    // The key opened by OpenRegistry; null before (or when it failed).
    XpRegistry* GetRegistry() { return m_pRegistryKey; }
    ZfPriorityThreadGroupManager* GetPriorityThreadGroupManager() { return &m_priorityThreadGroupManager; }
    // Waiting threads, one per processor besides the caller's, that share
    // work split over every processor (the raw reader's preview
    // reductions); they outlive every document. See XpHelperThreads.h.
    XpHelperThreads* GetHelperThreads() { return &m_helperThreads; }

    // Closes a key held from before, then opens root (hive 0, read and
    // write). 0, or 0x8000 when no key could be opened (the key is then null).
    [[nodiscard]] int OpenRegistry(const XpString& root);

    // Reads "config.xml" into the configuration: 0; 0x8000 when no settings
    // tree can be made or the content is incomplete; the tree's load code
    // when the file cannot be read. On failure the configuration keeps its
    // values.
    [[nodiscard]] int LoadConfiguration(const XpString& path);
    // Writes the configuration into a new tree and saves it only when that
    // worked: 0, or the first failure (nothing is written on a failed write).
    [[nodiscard]] int SaveConfiguration(const XpString& path);

    // Mac OS X 10.3 or later, from the system version.
    static bool IsSupportedPlatform();
    // The rule itself: kind 4 and major > 10, or major 10 and minor >= 3.
    static bool IsSupportedVersion(int kind, int major, int minor);

    // Connects the application's plug (ZfUIPlug::Connect). The first
    // connection with a post callback also hands over, in order, the
    // prompts that reached the application before it: a start-up error
    // posted before the Mac application could connect is not lost.
    void Connect(PostNotificationFunc postNotification, UpdateUIFunc updateUI, void* data);

    // Cancelled: 1, nothing else. Kind 0: handed to the plug even when
    // handled; kinds 1 to 5: handed over unless handled; other kinds: not
    // handed over. Marks the notification handled and returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

private:
    // Hands over now, or keeps a prompt until the plug is first connected.
    void HandOver(const XpSharedPtr<ZfNotification>& notification);

    // First made and last gone: a document's reader may use them until the
    // document manager has let the document go.
    XpHelperThreads m_helperThreads;
    ZfDocumentManager m_documentManager;
    ZfDocumentController m_documentController;
    ZfNotificationManager m_notificationManager;
    // Its workers post through this object and collect through the
    // transaction manager; the destructor stops them before either goes.
    ZfConvertManager m_convertManager;
    ZfConfiguration m_configuration;
    ZfTransactionManager m_transactionManager;
    ZfOperationSettings m_operationSettings;
    ZfStringsManager m_stringsManager;
    XpRegistry* m_pRegistryKey;
    ZfPriorityThreadGroupManager m_priorityThreadGroupManager;

    // Prompts that arrived before the first connection with a post callback.
    std::mutex m_heldLock;
    bool m_everConnected;
    std::list<XpSharedPtr<ZfNotification>> m_heldPrompts;
};

// The process's allocator policy: glibc keeps the working memory of the
// convert workers in its arenas instead of giving it back to the system
// after every tile (blocks under 32 MiB from the arenas, up to 64 MiB kept
// free at an arena's top). The program decides it once at start-up, before
// any thread starts: the application's main, the framework's benchmarks and
// the headless browser driver call it; nothing in the framework changes the
// allocator by itself. Calling it again sets the same values. Does nothing
// outside glibc.
void ZfApplyAllocatorPolicy();

// For tests: the function that sets one allocator parameter (mallopt's
// parameter and value; glibc's mallopt unless replaced). Null puts mallopt
// back. Returns the replacement in place before.
typedef int (*ZfAllocatorSetting)(int parameter, int value);
ZfAllocatorSetting ZfSetAllocatorSettingForTesting(ZfAllocatorSetting setting);

// Creates the application object (unless one exists), makes it the global
// one, loads the bundle's "Strings.xml" (failure: posts the error "Can't
// load Strings.xml") and opens the registry key "1.0". `convertWorkers` as
// for the constructor; ignored when the application exists already. Called
// on the main thread: that thread is first made a reacting thread
// (XpThread::SetCurrentThreadReacting), so that it is run as soon as it
// wakes while the workers are busy.
void ZfCreateApplication(int convertWorkers = 0);
// The application object; null before ZfCreateApplication.
ZfApplication* ZfGetApplication();
// Queues the notification with the application's notification manager;
// returns at once. Nothing happens without an application.
void ZfPostNotification(const XpSharedPtr<ZfNotification>& notification);
ZfNotificationManager* ZfGetNotificationManager();
// Executes the command with the command processor of its document and drops
// the result: a command that fails leaves the history and the observers
// alone, and one without a document does nothing. Callers that need the
// result use ZfCommandProcessor::Execute.
void ZfExecuteCommand(const XpSharedPtr<ZfCommand>& command);

// Strings lookups of the application's strings manager (ZfStringsManager);
// empty texts without an application.
XpString ZfGetString(const char* key);
XpString ZfGetString(const char* section, const char* key);
XpString ZfFormatString(const char* key, ...);
XpString ZfGetErrorString(unsigned code, ...);

// A new sub-key of the application's registry key, opened for reading and
// writing (ReadOnly: reading); the caller closes it with XpRegCloseKey.
// Null when the application has no key.
XpRegistry* ZfOpenRegistryKeyReadWrite(const XpString& name);
XpRegistry* ZfOpenRegistryKeyReadOnly(const XpString& name);
