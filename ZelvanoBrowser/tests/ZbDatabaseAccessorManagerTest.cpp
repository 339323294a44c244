// The accessor manager: registration by scheme (a clash deletes the accessor
// offered), routing by the URL's scheme and by a list's first element, the
// answers for unserved schemes and empty lists, the once-only initialisation
// (also when several threads route first at once), the order in which the
// accessors go, and the contents factory of the accessor interface.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XpStress.h"
#include "ZbDatabaseAccessor.h"
#include "ZbDatabaseAccessorManager.h"
#include "ZbTestKit.h"

namespace {

// What the recording accessors saw, shared by all of one test.
struct Journal {
    // Guards both vectors, because accessors can be called from several threads and the accessor's
    // destructor writes here too. The tests read the vectors without the lock, so they must do so
    // only after the calls or the destruction they check have finished.
    std::mutex mutex;
    std::vector<std::string> calls;       // "<scheme> <operation> <first argument>"
    std::vector<std::string> destroyed;   // schemes, in destruction order
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(line);
    }
};

// An accessor that writes every call into the journal and answers with a code
// of its own (0x4242), so a test tells its answer from the manager's.
class RecordingAccessor : public ZbDatabaseAccessor {
public:
    static constexpr int kAnswer = 0x4242;

    // The strings are copies of the scheme, but the journal is held by reference and has to
    // outlive the accessor. Each test therefore declares the journal before the manager: locals
    // are destroyed in reverse order, so accessors the manager deletes at the end can still write
    // to it.
    RecordingAccessor(const char* scheme, Journal& journal)
        : ZbDatabaseAccessor(nullptr, nullptr, nullptr), m_scheme(scheme), m_root(std::string(scheme) + "://"),
          m_journal(journal) {}
    ~RecordingAccessor() override {
        std::lock_guard<std::mutex> lock(m_journal.mutex);
        // The members are still alive in the destructor's body, so the scheme can be read here.
        m_journal.destroyed.push_back(m_scheme);
    }

    int IsAvailable() override { return 1; }
    int Initialize() override {
        (void)ZbDatabaseAccessor::Initialize();
        // Counts every call instead of setting a flag, so a second initialisation shows up as 2.
        ++m_initializeCount;
        return 0;
    }
    const char* GetScheme() const override { return m_scheme.c_str(); }
    const char* GetRootUrl() const override { return m_root.c_str(); }

    int CopyContents(const std::vector<XpString>& urls, const XpString& destination) override {
        return Record("Copy", urls.front().c_str() + std::string(" ") + std::to_string(urls.size()) + " " +
                                  destination.c_str());
    }
    int MoveContents(const std::vector<XpString>& urls, const XpString& destination) override {
        return Record("Move", urls.front().c_str() + std::string(" ") + std::to_string(urls.size()) + " " +
                                  destination.c_str());
    }
    int DeleteContents(const std::vector<XpString>& urls) override {
        return Record("Delete", urls.front().c_str() + std::string(" ") + std::to_string(urls.size()));
    }
    int RotateContents(const XpString& url, int rotation) override {
        return Record("Rotate", url.c_str() + std::string(" ") + std::to_string(rotation));
    }
    int CopyDevelopmentParameters(const XpString& url) override { return Record("CopyParameters", url.c_str()); }
    int PasteDevelopmentParameters(const XpString& url) override { return Record("PasteParameters", url.c_str()); }
    int AddContents(const XpString& url) override {
        (void)Record("Add", url.c_str());
        // Answers 1 instead of kAnswer because this operation is a yes or no; the manager's own
        // answer for an unserved URL is 0, so the two still differ.
        return 1;
    }
    int StartEnumeration(const XpString& url, int argument) override {
        return Record("Enumerate", url.c_str() + std::string(" ") + std::to_string(argument));
    }
    int RequestData(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contents,
                    const std::vector<ZbDataRequest>& requests) override {
        // Dereferences the list and its first node unchecked. A null list, an empty one or a null
        // first node must be turned away by the manager, which the test of unserved schemes and
        // empty lists checks.
        return Record("Request", std::string(contents->front()->GetUrl().c_str()) + " " +
                                     std::to_string(contents->size()) + " " + std::to_string(requests.size()));
    }

    int InitializeCount() const { return m_initializeCount.load(); }

private:
    int Record(const char* operation, const std::string& argument) {
        m_journal.Add(m_scheme + " " + operation + " " + argument);
        return kAnswer;
    }

    const std::string m_scheme;
    const std::string m_root;
    Journal& m_journal;
    // Atomic because the increment happens on whichever thread routes first, while the test reads
    // it from its own thread.
    std::atomic<int> m_initializeCount{0};
};

XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> NodeList(const std::vector<const char*>& urls) {
    // The list object is made even when no URLs are given, so NodeList({}) is a real list without
    // elements, a different case from a null list pointer.
    XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> list(new std::vector<XpSharedPtr<ZbContents>>);
    for (const char* url : urls)
        list->push_back(XpSharedPtr<ZbContents>(new ZbContentsItem(url, XpSharedPtr<ZbContents>())));
    return list;
}

TEST(ZbDatabaseAccessorManagerTest, ASecondAccessorForATakenSchemeIsDeletedAndTheFirstKept) {
    Journal journal;
    ZbDatabaseAccessorManager manager;
    RecordingAccessor* first = new RecordingAccessor("file", journal);
    ASSERT_EQ(ZB_OK, manager.RegisterDatabaseAccessor("file", first));
    // The second accessor is passed straight from new and never deleted here, since the manager
    // disposes of it even when it refuses it.
    EXPECT_EQ(ZB_E_SCHEME_REGISTERED, manager.RegisterDatabaseAccessor("file", new RecordingAccessor("file", journal)));
    EXPECT_EQ(std::vector<std::string>{"file"}, journal.destroyed);
    // Both accessors journal the same scheme, so the destruction record alone cannot tell which
    // one went. Comparing the pointer shows that the first one stayed.
    EXPECT_EQ(first, manager.GetDatabaseAccessor("file:///a/"));

    // Nothing is taken over without both a scheme and an accessor.
    RecordingAccessor spare("spare", journal);
    // The spare lives on the stack, so a refused call must neither keep nor delete it; deleting it
    // would be undefined behaviour.
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, manager.RegisterDatabaseAccessor(nullptr, &spare));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, manager.RegisterDatabaseAccessor("mem", nullptr));
    EXPECT_EQ(nullptr, manager.GetDatabaseAccessor("mem://x/"));
}

TEST(ZbDatabaseAccessorManagerTest, EveryOperationGoesToTheAccessorOfItsScheme) {
    Journal journal;
    ZbDatabaseAccessorManager manager;
    ASSERT_EQ(ZB_OK, manager.RegisterDatabaseAccessor("file", new RecordingAccessor("file", journal)));
    ASSERT_EQ(ZB_OK, manager.RegisterDatabaseAccessor("mem", new RecordingAccessor("mem", journal)));

    constexpr int kAnswer = RecordingAccessor::kAnswer;
    EXPECT_EQ(kAnswer, manager.StartEnumeration("file:///a/", 1));
    EXPECT_EQ(kAnswer, manager.StartEnumeration("mem://x/", 0));
    EXPECT_EQ(1, manager.AddContents("mem://x/y.jpg"));
    // A list goes whole to the accessor of its first element.
    EXPECT_EQ(kAnswer, manager.CopyContents({"mem://a.jpg", "file:///b.jpg"}, "file:///d/"));
    // The second element and the destination both belong to the other scheme, so routing by either
    // of them would put "mem" instead of "file" in the journal.
    EXPECT_EQ(kAnswer, manager.MoveContents({"file:///a.jpg", "mem://b.jpg"}, "mem://d/"));
    // The last entry has no scheme at all, yet it still counts in the 3 that the accessor records,
    // since only the first element decides the route.
    EXPECT_EQ(kAnswer, manager.DeleteContents({"file:///a.jpg", "mem://b.jpg", "x"}));
    EXPECT_EQ(kAnswer, manager.RequestData(NodeList({"mem://a.jpg", "file:///b.jpg"}), {{0x103, 4}, {0x105, 2}}));
    EXPECT_EQ(kAnswer, manager.RotateContents("file:///a.jpg", 3));
    EXPECT_EQ(kAnswer, manager.CopyDevelopmentParameters("file:///a.wjx"));
    EXPECT_EQ(kAnswer, manager.PasteDevelopmentParameters("mem://b.wjx"));

    // Both accessors write to one journal, so this comparison checks the order across them as well
    // as each route, and an extra or repeated call would also fail it.
    const std::vector<std::string> expected = {
        "file Enumerate file:///a/ 1",
        "mem Enumerate mem://x/ 0",
        "mem Add mem://x/y.jpg",
        "mem Copy mem://a.jpg 2 file:///d/",
        "file Move file:///a.jpg 2 mem://d/",
        "file Delete file:///a.jpg 3",
        "mem Request mem://a.jpg 2 2",
        "file Rotate file:///a.jpg 3",
        "file CopyParameters file:///a.wjx",
        "mem PasteParameters mem://b.wjx",
    };
    EXPECT_EQ(expected, journal.calls);
}

TEST(ZbDatabaseAccessorManagerTest, UnservedSchemesAndEmptyListsReachNoAccessor) {
    Journal journal;
    ZbDatabaseAccessorManager manager;
    // The manager owns the accessor after registration; this pointer stays usable only as long as
    // the manager lives.
    RecordingAccessor* file = new RecordingAccessor("file", journal);
    ASSERT_EQ(ZB_OK, manager.RegisterDatabaseAccessor("file", file));

    // Schemes match case for case; a URL without "://" has no scheme.
    for (const char* url : {"mem://x/", "/a", "FILE:///a/", "", "file:/a/"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(ZB_E_NO_DATA_SOURCE, manager.StartEnumeration(url, 0));
        EXPECT_EQ(ZB_E_NO_DATA_SOURCE, manager.RotateContents(url, 1));
        EXPECT_EQ(ZB_E_NO_DATA_SOURCE, manager.CopyDevelopmentParameters(url));
        EXPECT_EQ(ZB_E_NO_DATA_SOURCE, manager.PasteDevelopmentParameters(url));
        // The unserved URL comes first and a served one second, so the call would succeed if the
        // manager searched the list for an element it can route.
        EXPECT_EQ(ZB_E_NO_DATA_SOURCE, manager.CopyContents({url, "file:///b.jpg"}, "file:///d/"));
        EXPECT_EQ(ZB_E_NO_DATA_SOURCE, manager.MoveContents({url}, "file:///d/"));
        EXPECT_EQ(ZB_E_NO_DATA_SOURCE, manager.DeleteContents({url}));
        EXPECT_EQ(ZB_E_NO_DATA_SOURCE, manager.RequestData(NodeList({url, "file:///b.jpg"}), {{0x103, 4}}));
        // AddContents answers yes or no: not there.
        EXPECT_EQ(0, manager.AddContents(url));
    }

    const std::vector<XpString> none;
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, manager.CopyContents(none, "file:///d/"));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, manager.MoveContents(none, "file:///d/"));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, manager.DeleteContents(none));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, manager.RequestData(NodeList({}), {{0x103, 4}}));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT,
              manager.RequestData(XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>(), {{0x103, 4}}));
    XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> emptyFirst = NodeList({"file:///b.jpg"});
    emptyFirst->insert(emptyFirst->begin(), XpSharedPtr<ZbContents>());
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, manager.RequestData(emptyFirst, {{0x103, 4}}));

    EXPECT_TRUE(journal.calls.empty());
    // Failed routing must not prepare an accessor that happens to be registered for another
    // scheme.
    EXPECT_EQ(0, file->InitializeCount());
}

TEST(ZbDatabaseAccessorManagerTest, TheFirstRoutedCallInitialisesOnce) {
    Journal journal;
    ZbDatabaseAccessorManager manager;
    RecordingAccessor* file = new RecordingAccessor("file", journal);
    ASSERT_EQ(ZB_OK, manager.RegisterDatabaseAccessor("file", file));
    // Registration alone leaves the accessor unprepared; the preparation waits for the first call
    // routed to it.
    EXPECT_EQ(0, file->IsInitialized());

    EXPECT_EQ(1, manager.AddContents("file:///a/"));
    EXPECT_EQ(1, file->InitializeCount());
    EXPECT_EQ(1, file->IsInitialized());
    EXPECT_EQ(RecordingAccessor::kAnswer, manager.StartEnumeration("file:///a/", 0));
    // A URL with nothing after "://" still has a scheme, and looking the accessor up directly
    // shares the same once-only initialisation, so the count below stays at 1.
    EXPECT_EQ(file, manager.GetDatabaseAccessor("file://"));
    EXPECT_EQ(1, file->InitializeCount());
}

TEST(ZbDatabaseAccessorManagerTest, AccessorsGoInSchemeOrder) {
    Journal journal;
    {
        // The inner scope ends the manager's life before the journal is compared, so the
        // destructions have all been recorded by then.
        ZbDatabaseAccessorManager manager;
        for (const char* scheme : {"mem", "file", "zip", "FTP"})
            ASSERT_EQ(ZB_OK, manager.RegisterDatabaseAccessor(scheme, new RecordingAccessor(scheme, journal)));
        EXPECT_TRUE(journal.destroyed.empty());
    }
    // The order is that of the scheme's bytes, not of registration: "F" (0x46) sorts before "f"
    // (0x66), so "FTP" precedes "file", although "mem" was registered first.
    EXPECT_EQ((std::vector<std::string>{"FTP", "file", "mem", "zip"}), journal.destroyed);
}

// An accessor whose preparation fills plain members, as a real data source
// makes its readers and watcher, and waits until every routing thread has
// arrived, so that the others route while it is still preparing.
class SlowAccessor : public RecordingAccessor {
public:
    // The thread count must equal the number of Arrive calls the test makes; with fewer arrivals
    // the preparation waits out its whole time limit.
    SlowAccessor(Journal& journal, int threads) : RecordingAccessor("file", journal), m_threads(threads) {}

    int Initialize() override {
        (void)RecordingAccessor::Initialize();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The wait releases the mutex, so Arrive can go on counting. The condition is tested
            // before the first sleep, so threads that arrived earlier are not missed. The result
            // is ignored: after a timeout the preparation simply carries on, and the test does not
            // hang here.
            m_changed.wait_for(lock, std::chrono::seconds(zbtest::kWaitGuardSeconds),
                               [this] { return m_arrived == m_threads; });
        }
        // Set only after the wait, so a thread let through before the preparation has ended would
        // most likely still read 0.
        m_readers = 3;
        return 0;
    }
    // Reads the member without a lock and writes nothing to the journal; 3 means the caller saw
    // the finished preparation, 0 that it came too early.
    int StartEnumeration(const XpString&, int) override { return m_readers; }

    // Called by each routing thread just before it routes.
    void Arrive() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_arrived;
        }
        // Notifies after the lock is released, so the woken thread does not at once block on the
        // mutex.
        m_changed.notify_all();
    }

private:
    const int m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    int m_readers = 0;  // plain on purpose: only the once-only guard orders it
};

TEST(ZbDatabaseAccessorManagerThreads, ThreadsRoutingFirstAtOnceInitialiseOnceAndSeeItFinished) {
    constexpr int kThreads = 6;
    xptest::Watchdog guard(std::chrono::seconds(zbtest::kWaitGuardSeconds), "routing threads");
    Journal journal;
    ZbDatabaseAccessorManager manager;
    SlowAccessor* file = new SlowAccessor(journal, kThreads);
    ASSERT_EQ(ZB_OK, manager.RegisterDatabaseAccessor("file", file));

    // The start value -1 differs from both 3 and 0, so a thread that never stored an answer can be
    // told from one that routed too early. The vector has its full size from the start and each
    // thread writes only its own element, so no lock is needed.
    std::vector<int> answers(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while threads run; the rest
        // is captured by reference and stays alive until the joins.
        threads.emplace_back([&, i] {
            // The thread that ends up initialising has also arrived before it routes, so the count
            // can reach all six while it waits inside Initialize.
            file->Arrive();
            answers[i] = manager.StartEnumeration("file:///a/", 0);
        });
    }
    // Joining makes the threads' writes to the answers visible here, so the checks below can read
    // them without a lock.
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(1, file->InitializeCount());
    EXPECT_EQ(std::vector<int>(kThreads, 3), answers);
}

TEST(ZbDatabaseAccessorTest, CreateContentsMakesAFolderOrAFileNodeNotYetAChild) {
    const XpSharedPtr<ZbContents> parent(new ZbContentsComposite("file:///pics/", XpSharedPtr<ZbContents>()));

    const XpSharedPtr<ZbContents> folder = ZbDatabaseAccessor::CreateContents("photos/", parent);
    ASSERT_NE(nullptr, folder.get());
    // A folder is told from a file by its list of children: a folder has one, though empty, while
    // a file's pointer is null, as checked below.
    ASSERT_NE(nullptr, folder->GetChildren().get());
    EXPECT_TRUE(folder->GetChildren()->empty());
    EXPECT_STREQ("file:///pics/photos/", folder->GetUrl().c_str());
    EXPECT_EQ(parent, folder->GetParent());

    const XpSharedPtr<ZbContents> file = ZbDatabaseAccessor::CreateContents("photos.jpg", parent);
    ASSERT_NE(nullptr, file.get());
    EXPECT_EQ(nullptr, file->GetChildren().get());
    EXPECT_STREQ("file:///pics/photos.jpg", file->GetUrl().c_str());
    EXPECT_EQ(parent, file->GetParent());

    // The link goes one way: the new nodes know their parent, but the parent does not list them,
    // so adding them is left to the caller.
    EXPECT_TRUE(parent->GetChildren()->empty());
    EXPECT_EQ(nullptr, parent->FindChild("photos/").get());
    EXPECT_EQ(nullptr, parent->FindChild("photos.jpg").get());
}

} // namespace
