// The browser core facade on real folders: paths brought to URL form,
// enumerations refused for what cannot be in the tree, a refresh that drops
// the folder's nodes and reads their data again from the disk cache, the
// codes of the routed operations, the queue operations reaching the command
// worker (a recording command holds the worker where the order matters),
// the checks and warnings of rotation and pasting, and a destruction that
// waits for the running command. Browser notifications are watched through
// a recording observer, the user's warnings through the framework's.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ImageFileFixtures.h"
#include "TiffEmitter.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "XpGnustepDaemons.h"
#include "XpStress.h"
#include "XpTestSupport.h"
#include "ZbCommandScheduler.h"
#include "ZbCommandTestKit.h"
#include "ZbContentsTree.h"
#include "ZbCore.h"
#include "ZbResult.h"
#include "ZbSettingsTestKit.h"
#include "ZbTestKit.h"
#include "ZbUrl.h"
#include "ZfApplication.h"
#include "ZfNotificationCode.h"
#include "ZfPriorityThreadGroup.h"

namespace {

using zbtest::CommandGate;
using zbtest::CommandLog;
using zbtest::ContentsRecord;
using zbtest::MakeCommand;

// A core whose parts the tests reach.
class TestCore : public ZbCore {
public:
    using ZbCore::GetCommandScheduler;
    using ZbCore::GetContentsTree;
};

class ZbCoreTest : public zbtest::BrowserTest {
protected:
    void SetUp() override {
        zbtest::BrowserTest::SetUp();
        m_core.reset(new TestCore);
        ASSERT_EQ(ZB_OK, m_core->Initialize());
        m_core->AddContentsObserver(&m_seen);
    }
    void TearDown() override {
        if (m_core) m_core->RemoveContentsObserver(&m_seen);
        m_core.reset();
        zbtest::BrowserTest::TearDown();
    }

    std::string Path(const std::string& name) const { return m_dir.file(name); }
    std::string FolderUrl() const { return std::string("file://") + m_dir.path() + "/"; }
    void WriteJpeg(const std::string& name, bool exifThumbnail) {
        filefix::JpegPlan plan;
        plan.width = 300;
        plan.height = 200;
        if (!exifThumbnail) plan.thumbWidth = plan.thumbHeight = 0;
        ASSERT_TRUE(xptest::WriteFile(Path(name), filefix::BuildJpeg(plan)));
    }

    // Waits for the end of an enumeration of the URL delivered after `from`;
    // its state (completed or failed), 0 when none came.
    int WaitForEnumerationEnd(size_t from, const std::string& url) {
        int state = 0;
        const bool ended = m_seen.WaitUntil([&](const std::vector<ContentsRecord>& records) {
            for (size_t i = from; i < records.size(); ++i)
                if (records[i].type == zbNotifyEnumeration && records[i].url == url &&
                    records[i].value != zbEnumerationStarted) {
                    state = records[i].value;
                    return true;
                }
            return false;
        });
        return ended ? state : 0;
    }
    // Waits for a data notification of the node with the code, after `from`.
    bool WaitForData(size_t from, const ZbContents* node, int code) {
        return m_seen.WaitUntil([&](const std::vector<ContentsRecord>& records) {
            for (size_t i = from; i < records.size(); ++i)
                if (records[i].type == zbNotifyDataArrived && records[i].contents == node && records[i].code == code)
                    return true;
            return false;
        });
    }
    // The data codes of the node delivered after `from`, in order.
    std::vector<int> DataCodes(size_t from, const ZbContents* node) const {
        std::vector<int> codes;
        const std::vector<ContentsRecord> records = m_seen.All();
        for (size_t i = from; i < records.size(); ++i)
            if (records[i].type == zbNotifyDataArrived && records[i].contents == node) codes.push_back(records[i].code);
        return codes;
    }
    XpSharedPtr<ZbContents> Find(const std::string& url) const {
        return m_core->GetContentsTree()->FindContents(url.c_str());
    }
    void WriteWjx(const std::string& name) {
        ASSERT_TRUE(rawtest::WriteBytes(Path(name), rawtest::BuildWjx(rawtest::WjxPlan::Default()).bytes));
    }
    // A socket: a file that no one can open for writing, root included.
    void MakeSocket(const std::string& name) {
        const std::string path = Path(name);
        sockaddr_un address;
        std::memset(&address, 0, sizeof(address));
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.c_str(), path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_LE(0, fd);
        EXPECT_EQ(0, ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
        ::close(fd);
    }
    // Enumerates the test folder through the core and waits for the end.
    void Enumerate() {
        const size_t from = m_seen.Count();
        ASSERT_EQ(0, m_core->StartEnumeration(m_dir.path().c_str(), 0));
        ASSERT_EQ(zbEnumerationCompleted, WaitForEnumerationEnd(from, FolderUrl()));
    }
    XpSharedPtr<ZbContents> Node(const std::string& name) const {
        const XpSharedPtr<ZbContents> node = Find(FolderUrl() + name);
        EXPECT_NE(nullptr, node.get()) << name;
        return node;
    }
    // The user's warnings of the operation, in posting order, once every
    // notification posted so far has been delivered.
    std::vector<std::string> Warnings(int operation) {
        EXPECT_TRUE(zftest::Drain(m_recorder));
        EXPECT_TRUE(zftest::Drain(m_recorder, true));
        std::vector<std::string> messages;
        for (const zftest::Record& record : m_recorder.Of(zfKindWarning, operation)) {
            EXPECT_EQ(nullptr, record.document);
            messages.push_back(record.message);
        }
        return messages;
    }
    std::vector<unsigned char> Bytes(const std::string& name) const { return xptest::ReadFile(Path(name)); }

    static ZbContentsListPtr List(std::vector<XpSharedPtr<ZbContents>> nodes) {
        return ZbContentsListPtr(new std::vector<XpSharedPtr<ZbContents>>(std::move(nodes)));
    }

    xptest::TempDir m_dir;
    zbtest::RecordingContentsObserver m_seen;
    std::unique_ptr<TestCore> m_core;
};

TEST_F(ZbCoreTest, EnumerationsTakePathsOrUrlsAndAreRefusedForWhatCannotBeInTheTree) {
    WriteJpeg("a.jpg", true);
    const struct {
        std::string text;
        int result;
        std::string enumerated;  // the URL whose enumeration completes; "" for none
    } cases[] = {
        {m_dir.path(), ZB_OK, FolderUrl()},  // a folder path gets its final "/"
        {FolderUrl(), ZB_OK, FolderUrl()},   // a URL is taken as it stands
        {Path("missing"), ZB_E_ENUMERATION_REFUSED, ""},
        {FolderUrl() + "missing/", ZB_E_ENUMERATION_REFUSED, ""},
        {"mem://x/", ZB_E_ENUMERATION_REFUSED, ""},  // no data source serves the scheme
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t from = m_seen.Count();
        EXPECT_EQ(c.result, m_core->StartEnumeration(c.text.c_str(), 0));
        if (!c.enumerated.empty()) {
            EXPECT_EQ(zbEnumerationCompleted, WaitForEnumerationEnd(from, c.enumerated));
            ASSERT_NE(nullptr, Find(c.enumerated + "a.jpg").get());
        }
    }
    // A refused folder was not put into the tree, and nothing was queued for
    // it: none of the notifications up to a later data request is about it.
    EXPECT_EQ(nullptr, Find(FolderUrl() + "missing/").get());
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, m_core->RemoveContents(Path("missing").c_str()));
    const XpSharedPtr<ZbContents> node = Find(FolderUrl() + "a.jpg");
    const size_t from = m_seen.Count();
    ASSERT_EQ(0, m_core->RequestData(List({node}), {{zbCommandReadThumbnail, 4}}));
    ASSERT_TRUE(WaitForData(from, node.get(), zbCommandReadThumbnail));
    for (const ContentsRecord& record : m_seen.All()) EXPECT_EQ(std::string::npos, record.url.find("missing"));
}

TEST_F(ZbCoreTest, RefreshEnumeratesOnlyFoldersInTheTreeAndTheirNewNodesReadTheDiskCache) {
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, m_core->Refresh(m_dir.path().c_str(), 0));
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, m_core->Refresh("mem://x/", 0));
    EXPECT_EQ(nullptr, Find(FolderUrl()).get());

    WriteJpeg("a.jpg", false);
    size_t from = m_seen.Count();
    ASSERT_EQ(0, m_core->StartEnumeration(m_dir.path().c_str(), 0));
    ASSERT_EQ(zbEnumerationCompleted, WaitForEnumerationEnd(from, FolderUrl()));
    const XpSharedPtr<ZbContents> old = Find(FolderUrl() + "a.jpg");
    ASSERT_NE(nullptr, old.get());

    // A large image read from the file queues the cache save (ahead of the
    // other work, priority 1); the tags at priority 0 come after it.
    from = m_seen.Count();
    ASSERT_EQ(0, m_core->RequestData(List({old}), {{zbCommandReadThumbnail, 4},
                                                   {zbCommandReadLargeImage, 2},
                                                   {zbCommandReadTiffTag, 0}}));
    ASSERT_TRUE(WaitForData(from, old.get(), zbCommandReadTiffTag));
    const std::vector<int> first = DataCodes(from, old.get());
    ASSERT_EQ(0, std::count(first.begin(), first.end(), zbCommandReadHistogramFromDiskCache));

    from = m_seen.Count();
    ASSERT_EQ(0, m_core->Refresh(FolderUrl().c_str(), 0));
    ASSERT_EQ(zbEnumerationCompleted, WaitForEnumerationEnd(from, FolderUrl()));
    const XpSharedPtr<ZbContents> again = Find(FolderUrl() + "a.jpg");
    ASSERT_NE(nullptr, again.get());
    EXPECT_NE(old.get(), again.get());
    EXPECT_EQ(nullptr, again->GetThumbnail().get());

    // The thumbnail comes from the cache, which brings the cached histogram
    // with it: a file decode would bring none.
    from = m_seen.Count();
    ASSERT_EQ(0, m_core->RequestData(List({again}), {{zbCommandReadThumbnail, 4}}));
    ASSERT_TRUE(WaitForData(from, again.get(), zbCommandReadThumbnail));
    EXPECT_EQ((std::vector<int>{zbCommandReadHistogramFromDiskCache, zbCommandReadThumbnail}),
              DataCodes(from, again.get()));
    EXPECT_NE(nullptr, again->GetThumbnail().get());
}

TEST_F(ZbCoreTest, RoutedOperationsNormaliseTheirPathsAndPassTheCodesBack) {
    ASSERT_EQ(0, ::mkdir(Path("src").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(Path("dst").c_str(), 0755));
    WriteJpeg("src/a.jpg", true);
    const XpString fileUrl = (FolderUrl() + "src/a.jpg").c_str();

    // Adding and removing by path or URL.
    EXPECT_EQ(0, m_core->AddContents(Path("src/missing.jpg").c_str()));
    EXPECT_EQ(0, m_core->AddContents("mem://x/a.jpg"));
    EXPECT_EQ(1, m_core->AddContents(Path("src/a.jpg").c_str()));
    EXPECT_NE(nullptr, Find(FolderUrl() + "src/").get());
    EXPECT_EQ(ZB_OK, m_core->RemoveContents(Path("src").c_str()));
    EXPECT_EQ(nullptr, Find(FolderUrl() + "src/a.jpg").get());
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, m_core->RemoveContents((FolderUrl() + "src/").c_str()));

    // Empty lists and unserved schemes never reach a data source.
    const std::vector<XpString> none;
    const std::vector<XpString> mem = {"mem://x/a.jpg"};
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, m_core->CopyContents(none, Path("dst").c_str()));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, m_core->MoveContents(none, Path("dst").c_str()));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, m_core->DeleteContents(none));
    EXPECT_EQ(ZB_E_NO_DATA_SOURCE, m_core->CopyContents(mem, Path("dst").c_str()));
    EXPECT_EQ(ZB_E_NO_DATA_SOURCE, m_core->MoveContents(mem, Path("dst").c_str()));
    EXPECT_EQ(ZB_E_NO_DATA_SOURCE, m_core->DeleteContents(mem));
    EXPECT_EQ(ZB_E_NO_DATA_SOURCE, m_core->CopyDevelopmentParameters("mem://x/a.wjx"));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, m_core->RequestData(ZbContentsListPtr(), {{zbCommandReadThumbnail, 4}}));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, m_core->RequestData(List({}), {{zbCommandReadThumbnail, 4}}));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, m_core->RequestData(List({XpSharedPtr<ZbContents>()}), {}));

    // The destination may be a folder path without its final "/"; the
    // listed URLs are taken as they stand.
    EXPECT_EQ(ZB_OK, m_core->CopyContents({fileUrl}, Path("dst").c_str()));
    EXPECT_EQ(xptest::ReadFile(Path("src/a.jpg")), xptest::ReadFile(Path("dst/a.jpg")));
    ASSERT_EQ(0, ::mkdir(Path("moved").c_str(), 0755));
    EXPECT_EQ(ZB_OK, m_core->MoveContents({(FolderUrl() + "dst/a.jpg").c_str()}, Path("moved").c_str()));
    EXPECT_TRUE(xptest::FileExists(Path("moved/a.jpg")));
    EXPECT_FALSE(xptest::FileExists(Path("dst/a.jpg")));
    EXPECT_EQ(ZB_E_COPY, m_core->CopyContents({fileUrl}, Path("nowhere").c_str()));

    // The file-system data source is registered once.
    EXPECT_EQ(ZB_E_SCHEME_REGISTERED, m_core->Initialize());

    // Null observers change nothing: deliveries still reach the recorder.
    m_core->AddContentsObserver(nullptr);
    m_core->RemoveContentsObserver(nullptr);
    const size_t from = m_seen.Count();
    ASSERT_EQ(0, m_core->StartEnumeration(Path("src").c_str(), 0));
    EXPECT_EQ(zbEnumerationCompleted, WaitForEnumerationEnd(from, FolderUrl() + "src/"));
}

TEST_F(ZbCoreTest, CancelActsAtOnceWhileHurryUpAndCancelCommandsWaitForTheWorker) {
    ASSERT_EQ(1, m_core->AddContents(m_dir.path().c_str()));
    ZbContentsTree& tree = *m_core->GetContentsTree();
    std::vector<XpSharedPtr<ZbContents>> nodes;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        const std::string url = FolderUrl() + name;
        ASSERT_EQ(ZB_OK, tree.AddContents(url.c_str()));
        nodes.push_back(tree.FindContents(url.c_str()));
    }
    ZbCommandScheduler& scheduler = *m_core->GetCommandScheduler();
    CommandLog log;
    CommandGate gate;
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 0, zbCommandReadFullImage, 5, 0, XpSharedPtr<ZbContents>(),
                                                [&] { EXPECT_TRUE(gate.Wait()); }),
                                    true));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 1, zbCommandReadThumbnail, 1, 1, nodes[0]), false));
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 2, zbCommandReadTiffTag, 1, 1, nodes[0]), false));
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 3, zbCommandReadLargeImage, 1, 1, nodes[1]), false));
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 4, zbCommandReadLargeImage, 1, 1, nodes[2]), false));
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 5, zbCommandReadThumbnail, 1, 1, nodes[2]), false));

    // Cancel removes the command while the worker is still held.
    m_core->Cancel(nodes[0], zbCommandReadThumbnail);
    EXPECT_EQ(std::vector<int>{1}, log.ReleasedUnexecuted());
    // The other two are queued ahead of the file commands.
    m_core->CancelCommands(nodes[2], {zbCommandReadLargeImage});
    m_core->HurryUp(List({nodes[1]}));
    EXPECT_EQ(std::vector<int>{1}, log.ReleasedUnexecuted());

    gate.Open();
    ASSERT_TRUE(log.WaitForExecuted(4));
    EXPECT_EQ((std::vector<int>{0, 3, 2, 5}), log.ExecutedIds());
    EXPECT_EQ((std::vector<int>{1, 4}), log.ReleasedUnexecuted());
    // The worker releases each command after running it: it ends before the
    // log does.
    m_core->RemoveContentsObserver(&m_seen);
    m_core.reset();
}

TEST_F(ZbCoreTest, RotationTurnsWhatMayChangeAndWarnsOncePerProblemInTheOrderMet) {
    for (const char* name : {"a.wjx", "b.wjx", "c.wjx"}) WriteWjx(name);
    zftest::JpegFixture turned;
    ASSERT_TRUE(zftest::WriteJpeg(Path("d.jpg"), turned));
    zftest::JpegFixture plain;
    plain.exif = false;  // records no orientation
    ASSERT_TRUE(zftest::WriteJpeg(Path("e.jpg"), plain));
    MakeSocket("f.wjx");
    Enumerate();
    // The enumeration leaves the socket out; named on its own it is added.
    EXPECT_EQ(nullptr, Find(FolderUrl() + "f.wjx").get());
    ASSERT_EQ(1, m_core->AddContents(Path("f.wjx").c_str()));
    std::map<std::string, std::vector<unsigned char>> before;
    for (const char* name : {"a.wjx", "b.wjx", "c.wjx", "d.jpg", "e.jpg"}) before[name] = Bytes(name);

    m_core->RotateContents({Node("a.wjx"), XpSharedPtr<ZbContents>(), Node("d.jpg"), Node("e.jpg"), Node("b.wjx"),
                            Node("f.wjx"), Node("c.wjx")},
                           1);
    // An unwritable file is told as such before its type is looked at.
    EXPECT_EQ((std::vector<std::string>{"Warnings/FileBrowser/CantOperateOnWJX",
                                        "Warnings/FileBrowser/CantOperateNotEnoughInfo",
                                        "Warnings/FileBrowser/CantOperateOnNotAccess"}),
              Warnings(zfOperationBrowserRotate));
    EXPECT_NE(before["d.jpg"], Bytes("d.jpg"));
    for (const char* name : {"a.wjx", "b.wjx", "c.wjx", "e.jpg"}) EXPECT_EQ(before[name], Bytes(name)) << name;

    // Three more quarter turns bring the JPEG back; nothing to tell.
    m_recorder.Clear();
    m_core->RotateContents({Node("d.jpg"), Node("d.jpg"), Node("d.jpg")}, 1);
    EXPECT_TRUE(Warnings(zfOperationBrowserRotate).empty());
    EXPECT_EQ(before["d.jpg"], Bytes("d.jpg"));
}

TEST_F(ZbCoreTest, PastingRewritesOnlyWj2FilesAndWarnsOnceForTheOthers) {
    ASSERT_TRUE(xptest::StartPasteboardServer());
    WriteWjx("a.wjx");
    ASSERT_TRUE(rawtest::SaveWj2(rawtest::Wj2Plan::Full({"Standard"}), Path("b.wj2")));
    zftest::JpegFixture jpeg;
    ASSERT_TRUE(zftest::WriteJpeg(Path("c.jpg"), jpeg));
    Enumerate();
    ASSERT_EQ(0, m_core->CopyDevelopmentParameters((FolderUrl() + "a.wjx").c_str()));
    const std::vector<unsigned char> wjx = Bytes("a.wjx");
    const std::vector<unsigned char> jpegBytes = Bytes("c.jpg");
    struct stat st;
    ASSERT_EQ(0, ::stat(Path("b.wj2").c_str(), &st));
    const ino_t wj2Inode = st.st_ino;

    m_core->PasteDevelopmentParameters({Node("c.jpg"), Node("b.wj2"), XpSharedPtr<ZbContents>(), Node("a.wjx")});
    EXPECT_EQ(std::vector<std::string>{"Warnings/FileBrowser/CantOperateOnNonWJ2"},
              Warnings(zfOperationBrowserPasteParameters));
    EXPECT_TRUE(Warnings(zfOperationBrowserRotate).empty());
    // The WJ2 file was written anew (a new file took its name); the others
    // are untouched.
    ASSERT_EQ(0, ::stat(Path("b.wj2").c_str(), &st));
    EXPECT_NE(wj2Inode, st.st_ino);
    EXPECT_EQ(wjx, Bytes("a.wjx"));
    EXPECT_EQ(jpegBytes, Bytes("c.jpg"));
}

TEST_F(ZbCoreTest, DestructionWaitsForTheRunningCommandAndStartsNoOther) {
    ZbCommandScheduler& scheduler = *m_core->GetCommandScheduler();
    ZfPriorityThreadGroupManager& groups = *ZfGetApplication()->GetPriorityThreadGroupManager();
    CommandLog log;
    CommandGate gate;
    std::atomic<bool> finished{false};
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 0, zbCommandReadFullImage, 5, 0, XpSharedPtr<ZbContents>(),
                                                [&] {
                                                    EXPECT_TRUE(gate.Wait());
                                                    finished = true;
                                                }),
                                    true));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 1, zbCommandReadThumbnail, 5, 0), false));
    const size_t withCore = groups.GetGroupCount();

    // Stopping the worker first takes it out of the application's thread
    // groups; the command is let go only then, while the destructor waits.
    std::atomic<bool> destroyed{false};
    std::thread opener([&] {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(zbtest::kWaitGuardSeconds);
        while (groups.GetGroupCount() == withCore && std::chrono::steady_clock::now() < guard)
            std::this_thread::yield();
        EXPECT_LT(groups.GetGroupCount(), withCore);
        EXPECT_FALSE(destroyed.load());
        gate.Open();
    });
    m_core->RemoveContentsObserver(&m_seen);
    {
        xptest::Watchdog watchdog(std::chrono::seconds(zbtest::kWaitGuardSeconds), "the core's destruction");
        m_core.reset();
    }
    destroyed = true;
    opener.join();
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(std::vector<int>{0}, log.ExecutedIds());
    EXPECT_EQ(std::vector<int>{1}, log.ReleasedUnexecuted());
}

}  // namespace
