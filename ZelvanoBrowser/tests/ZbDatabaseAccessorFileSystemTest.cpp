// The file-system data source on real folders: the file types, the folder
// enumeration (what it takes, the file information, keeping unchanged nodes,
// folders that cannot be read), the watcher's change reports handed in
// directly, and the data workers (thumbnails, large images, histograms, the
// disk cache, unreadable files). Fixtures are written by the imaging and raw
// test builders into a private folder; notifications are watched through a
// recording observer, and an absence is checked against a marker posted
// after the work.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ImageFileFixtures.h"
#include "TiffEmitter.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "XpFile.h"
#include "XpImageIoJpeg.h"
#include "XpResult.h"
#include "XpTestSupport.h"
#include "ZbCommandScheduler.h"
#include "ZbCommandTestKit.h"
#include "ZbContentsNotification.h"
#include "ZbContentsNotificationSender.h"
#include "ZbContentsTree.h"
#include "ZbDiskCache.h"
#include "ZbDatabaseAccessorFileSystem.h"
#include "ZbTestKit.h"
#include "ZbUIObjectLayout.h"
#include "ZbUrl.h"
#include "ZfFrameworkTestKit.h"

namespace {

// Counts the decodes of image files the accessor's JPEG reader does.
class CountingJpeg : public XpImageIoJpeg {
public:
    using XpImageIoJpeg::ReadImage;
    using XpImageIoJpeg::ReadImageFitted;
    using XpImageIoJpeg::ReadThumbnail;
    XpPixmapBase* ReadImage(const XpString& path, int reduction) override {
        ++decodes;
        return XpImageIoJpeg::ReadImage(path, reduction);
    }
    XpPixmapBase* ReadImageFitted(const XpString& path, const XpSize& box) override {
        ++decodes;
        return XpImageIoJpeg::ReadImageFitted(path, box);
    }
    XpPixmapBase* ReadThumbnail(const XpString& path) override {
        ++decodes;
        return XpImageIoJpeg::ReadThumbnail(path);
    }
    std::atomic<int> decodes{0};
};

class TestAccessor : public ZbDatabaseAccessorFileSystem {
public:
    using ZbDatabaseAccessorFileSystem::ZbDatabaseAccessorFileSystem;

    int Initialize() override {
        const int rc = ZbDatabaseAccessorFileSystem::Initialize();
        jpeg = new CountingJpeg;
        m_pImageIoJpeg.reset(jpeg);
        return rc;
    }
    // Holds the first entry of the next enumeration until a newer one asks
    // it to stop; `reached` opens when it is held.
    void OnEnumerationEntry() override {
        if (!holdFirstEntry.exchange(false)) return;
        reached.Open();
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(zbtest::kWaitGuardSeconds);
        while (m_abort.load() == 0 && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
    }
    XpString GetBrokenFileImagePath() const override {
        return brokenPictureMissing ? XpString() : ZbDatabaseAccessorFileSystem::GetBrokenFileImagePath();
    }

    ZbDiskCache* cache() const { return m_pDiskCache.get(); }

    std::atomic<bool> holdFirstEntry{false};
    zbtest::CommandGate reached;
    CountingJpeg* jpeg = nullptr;  // owned by the accessor
    bool brokenPictureMissing = false;
};

// A scheduler whose queue the test reads back.
class TestScheduler : public ZbCommandScheduler {
public:
    using ZbCommandScheduler::GetQueue;
};

typedef XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> ContentsList;
using zbtest::CommandGate;
using zbtest::CommandLog;
using zbtest::MakeCommand;

// The types of the commands waiting in the queue, which is emptied (the
// worker must be paused or held).
std::vector<int> Drain(TestScheduler& scheduler) {
    std::vector<int> types;
    for (XpSharedPtr<ZbCommand> command = scheduler.GetQueue().Pop(); command.get() != nullptr;
         command = scheduler.GetQueue().Pop())
        types.push_back(command->GetCommandType());
    return types;
}

// Marker notifications posted by the tests themselves.
const int kMarkerType = 99;

class ZbDatabaseAccessorFileSystemTest : public zftest::FrameworkTest {
protected:
    void SetUp() override {
        zftest::FrameworkTest::SetUp();
        // The date taken is one of the report's columns, whose tags a node
        // keeps.
        m_savedIds = ZbUIObjectLayout::GetColumnIds(zbViewModeReport);
        ZbUIObjectLayout::SetColumnIds(zbViewModeReport, {0, 3, 36867, 7, 33437, 272});
        m_sender.AddObserver(&m_seen);
        m_accessor.reset(new TestAccessor(Scheduler(), &m_sender, &m_tree));
        ASSERT_EQ(ZB_OK, m_accessor->Initialize());
    }
    void TearDown() override {
        m_accessor.reset();
        m_sender.RemoveObserver(&m_seen);
        ZbUIObjectLayout::SetColumnIds(zbViewModeReport, m_savedIds);
        zftest::FrameworkTest::TearDown();
    }

    // The scheduler the data source gets: none here.
    virtual ZbCommandScheduler* Scheduler() { return nullptr; }

    std::string Path(const std::string& name) const { return m_dir.file(name); }

    void WriteJpeg(const std::string& name, int width = 300, int height = 200, bool thumbnail = true) {
        filefix::JpegPlan plan;
        plan.width = width;
        plan.height = height;
        if (!thumbnail) plan.thumbWidth = plan.thumbHeight = 0;
        ASSERT_TRUE(xptest::WriteFile(Path(name), filefix::BuildJpeg(plan)));
    }
    void WriteTiff(const std::string& name) {
        ASSERT_TRUE(xptest::WriteFile(Path(name), filefix::BuildTiff(filefix::TiffPlan())));
    }
    void WriteWjx(const std::string& name) {
        ASSERT_TRUE(rawtest::WriteBytes(Path(name), rawtest::BuildWjx(rawtest::WjxPlan::Default()).bytes));
    }
    void WriteWj2(const std::string& name) {
        ASSERT_TRUE(rawtest::SaveWj2(rawtest::Wj2Plan::Full({"Standard"}), Path(name)));
    }
    void WriteText(const std::string& name, const std::string& text) {
        ASSERT_TRUE(xptest::WriteFile(Path(name), std::vector<unsigned char>(text.begin(), text.end())));
    }
    void MakeFolder(const std::string& name) { ASSERT_EQ(0, ::mkdir(Path(name).c_str(), 0755)); }

    // The node of a folder on disk, put into the tree with its ancestors.
    XpSharedPtr<ZbContents> FolderNode(const std::string& path) {
        const XpString url = ZbPathToUrl(XpString(path.c_str()));
        const int rc = m_tree.AddContents(url);
        EXPECT_TRUE(rc == ZB_OK || rc == ZB_E_CHILD_EXISTS) << std::hex << rc;
        return m_tree.FindContents(url);
    }
    // A file node under `folder`, with its path, not added to the folder.
    XpSharedPtr<ZbContents> FileNode(const XpSharedPtr<ZbContents>& folder, const std::string& name) {
        XpSharedPtr<ZbContents> node = ZbDatabaseAccessor::CreateContents(name.c_str(), folder);
        node->SetPath(Path(name).c_str());
        m_nodes.push_back(node);  // records name nodes by address: none may go
        return node;
    }

    // Everything delivered before a marker posted now, marker left out.
    std::vector<zbtest::ContentsRecord> Flush() {
        const size_t before = m_seen.Count();
        m_sender.Post(XpSharedPtr<ZbContentsNotification>(
            new ZbContentsNotification(kMarkerType, 0, XpSharedPtr<ZbContents>(), 0)));
        EXPECT_TRUE(m_seen.WaitUntil([before](const std::vector<zbtest::ContentsRecord>& records) {
            for (size_t i = before; i < records.size(); ++i)
                if (records[i].type == kMarkerType) return true;
            return false;
        }));
        std::vector<zbtest::ContentsRecord> records;
        for (const zbtest::ContentsRecord& record : m_seen.All())
            if (record.type != kMarkerType) records.push_back(record);
        return records;
    }
    // Every data code posted for the node so far, in order.
    std::vector<int> DataCodes(const XpSharedPtr<ZbContents>& node) {
        std::vector<int> codes;
        for (const zbtest::ContentsRecord& record : Flush())
            if (record.type == zbNotifyDataArrived && record.contents == node.get()) codes.push_back(record.code);
        return codes;
    }

    // Every data worker that reads the node's file, one after the other.
    void ReadEverything(const XpSharedPtr<ZbContents>& node) {
        m_accessor->ReadFileInfo(node, XpSharedPtr<XpAbstractFSObj>(), 1);
        m_accessor->ReadThumbnail(node);
        m_accessor->ReadTiffTag(node, 1);
        m_accessor->ReadLargeImage(node);
        m_accessor->CreateHistogram(node, XpSharedPtr<XpPixmapBase>());
        m_accessor->ReadHistogramFromDiskCache(node);
    }

    static std::set<std::string> Names(const XpSharedPtr<ZbContents>& folder) {
        std::set<std::string> names;
        for (const XpSharedPtr<ZbContents>& child : *folder->GetChildren()) names.insert(child->GetName().c_str());
        return names;
    }

    xptest::TempDir m_dir;
    zbtest::RecordingContentsObserver m_seen;
    ZbContentsNotificationSender m_sender;
    ZbContentsTree m_tree;
    std::unique_ptr<TestAccessor> m_accessor;
    std::vector<XpSharedPtr<ZbContents>> m_nodes;

private:
    std::vector<int> m_savedIds;
};

TEST_F(ZbDatabaseAccessorFileSystemTest, FileTypesComeFromTheExtensionAndExistingFolders) {
    MakeFolder("pics.jpg");
    WriteText("real.txt", "x");
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"IMG.JPE", zbFileJpeg},  {"a.jpg", zbFileJpeg},    {"b.JPEG", zbFileJpeg}, {"photo.TIF", zbFileTiff},
        {"c.tiff", zbFileTiff},   {"photo.WJ2", zbFileWj2}, {"d.Wjx", zbFileWjx},   {"pics.jpg", zbFileFolder},
        {"readme.txt", zbFileOther}, {"noext", zbFileOther}, {".jpg.txt", zbFileOther}, {"e.jpgx", zbFileOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XpString path = Path(c.name).c_str();
        EXPECT_EQ(c.type, ZbDatabaseAccessorFileSystem::GetFileType(path));
        const bool supported = c.type >= zbFileWjx && c.type <= zbFileTiff;
        EXPECT_EQ(supported, ZbDatabaseAccessorFileSystem::IsSupportedFile(path));
        EXPECT_EQ(supported, m_accessor->GetImageIo(path) != nullptr);
    }
    EXPECT_EQ(m_accessor->GetImageIo(Path("x.wjx").c_str()), m_accessor->GetImageIo(Path("x.WJ2").c_str()));
    EXPECT_STREQ("file", m_accessor->GetScheme());
    EXPECT_STREQ("file://", m_accessor->GetRootUrl());
    EXPECT_EQ(1, m_accessor->IsAvailable());
    // The scheme root is a folder under the tree's root.
    const XpSharedPtr<ZbContents> root = m_tree.FindContents("file://");
    ASSERT_NE(nullptr, root.get());
    EXPECT_NE(nullptr, root->GetChildren().get());
}

// Names appear as the file system holds them: a colon in a file or folder
// name stays a colon.
TEST_F(ZbDatabaseAccessorFileSystemTest, DisplayNamesAreTheNamesOnDisk) {
    MakeFolder("time 12:30");
    WriteJpeg("a:b.jpg");
    WriteJpeg("time 12:30/c.jpg");
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    m_accessor->EnumerateFolder(folder, 0);
    ASSERT_EQ((std::set<std::string>{"a:b.jpg", "time 12:30/"}), Names(folder));
    EXPECT_STREQ("a:b.jpg", folder->FindChild("a:b.jpg")->GetDisplayName().c_str());
    EXPECT_STREQ("time 12:30", folder->FindChild("time 12:30/")->GetDisplayName().c_str());
    const XpSharedPtr<ZbContents> inner = FolderNode(Path("time 12:30"));
    m_accessor->EnumerateFolder(inner, 0);
    ASSERT_NE(nullptr, inner->FindChild("c.jpg").get());
    EXPECT_STREQ("c.jpg", inner->FindChild("c.jpg")->GetDisplayName().c_str());
    // A file the watcher reports.
    WriteJpeg("d:e.jpg");
    EXPECT_EQ(0, m_accessor->OnAdded(Path("d:e.jpg").c_str()));
    ASSERT_NE(nullptr, folder->FindChild("d:e.jpg").get());
    EXPECT_STREQ("d:e.jpg", folder->FindChild("d:e.jpg")->GetDisplayName().c_str());
}

TEST_F(ZbDatabaseAccessorFileSystemTest, EnumerationTakesFoldersAndSupportedFilesWithTheirInformation) {
    MakeFolder("sub");
    MakeFolder("pics.jpg");
    MakeFolder(".hidden");
    WriteJpeg("IMG.JPE");
    WriteJpeg(".x.jpg");
    WriteTiff("photo.TIF");
    WriteWj2("photo.WJ2");
    WriteWjx("a.Wjx");
    WriteText("readme.txt", "text");
    WriteText("noext", "text");

    for (int readTags : {0, 1}) {
        SCOPED_TRACE(readTags);
        const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
        m_nodes.push_back(folder);
        const size_t before = Flush().size();
        m_accessor->EnumerateFolder(folder, readTags);

        const std::set<std::string> expected = {".hidden/", ".x.jpg", "IMG.JPE", "a.Wjx", "photo.TIF",
                                                "photo.WJ2", "pics.jpg/", "sub/"};
        EXPECT_EQ(expected, Names(folder));
        std::vector<zbtest::ContentsRecord> records = Flush();
        records.erase(records.begin(), records.begin() + static_cast<long>(before));
        ASSERT_EQ(2u, records.size());
        EXPECT_EQ(zbNotifyEnumeration, records[0].type);
        EXPECT_EQ(zbEnumerationStarted, records[0].value);
        EXPECT_FALSE(records[0].hasSet);
        EXPECT_EQ(zbNotifyEnumeration, records[1].type);
        EXPECT_EQ(zbEnumerationCompleted, records[1].value);
        EXPECT_EQ(0, records[1].code);
        EXPECT_EQ(folder.get(), records[1].contents);
        EXPECT_EQ(expected.size(), records[1].setSize);

        const XpSharedPtr<ZbContents> jpeg = folder->FindChild("IMG.JPE");
        ASSERT_NE(nullptr, jpeg.get());
        EXPECT_STREQ(Path("IMG.JPE").c_str(), jpeg->GetPath().c_str());
        EXPECT_STREQ("IMG.JPE", jpeg->GetDisplayName().c_str());
        EXPECT_EQ(zbFileJpeg, jpeg->GetFileType());
        EXPECT_EQ(static_cast<int64_t>(xptest::ReadFile(Path("IMG.JPE")).size()), jpeg->GetFileSize());
        EXPECT_TRUE(jpeg->GetModificationTime().IsValid());
        EXPECT_EQ(readTags == 1, jpeg->GetProperty(36867).get() != nullptr);
        EXPECT_EQ(zbFileWj2, folder->FindChild("photo.WJ2")->GetFileType());

        const XpSharedPtr<ZbContents> sub = folder->FindChild("sub/");
        ASSERT_NE(nullptr, sub.get());
        EXPECT_EQ(zbFileFolder, sub->GetFileType());
        ASSERT_NE(nullptr, sub->GetChildren().get());
        EXPECT_TRUE(sub->GetChildren()->empty());
        EXPECT_STREQ(ZbPathToUrl(Path("sub").c_str()).c_str(), sub->GetUrl().c_str());
        // Nothing is decoded by an enumeration.
        EXPECT_EQ(nullptr, jpeg->GetThumbnail().get());
        EXPECT_EQ(0, m_accessor->jpeg->decodes.load());
        // Drop the nodes so that the second round reads every file again.
        ASSERT_EQ(ZB_OK, m_tree.RemoveContents(folder->GetUrl()));
    }
}

// A named pipe named like an image, and a link to one, are no images: the
// enumeration and the watcher leave them out, and a worker handed a node
// whose file became a pipe returns at once instead of waiting for a writer.
TEST_F(ZbDatabaseAccessorFileSystemTest, NamedPipesAreNeitherListedNorWaitedOn) {
    WriteJpeg("a.jpg");
    const std::string pipe = Path("p.jpg");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    ASSERT_EQ(0, ::symlink(pipe.c_str(), Path("link.wjx").c_str()));
    ASSERT_EQ(0, ::symlink(Path("a.jpg").c_str(), Path("a-link.jpg").c_str()));
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    for (int readTags : {0, 1}) {
        EXPECT_TRUE(xptest::RunsWithoutWaitingOnPipe(pipe, [&] {
            zbtest::RunInAutoreleasePool([&] { m_accessor->EnumerateFolder(folder, readTags); });
        }));
        EXPECT_EQ((std::set<std::string>{"a-link.jpg", "a.jpg"}), Names(folder)) << readTags;
    }
    const size_t before = Flush().size();
    EXPECT_EQ(0, m_accessor->OnAdded(pipe.c_str()));
    EXPECT_EQ(0, m_accessor->OnAdded(Path("link.wjx").c_str()));
    EXPECT_EQ(before, Flush().size());
    EXPECT_EQ((std::set<std::string>{"a-link.jpg", "a.jpg"}), Names(folder));

    // A listed file that a pipe has taken the place of.
    for (const char* name : {"p.jpg", "link.wjx"}) {
        SCOPED_TRACE(name);
        const XpSharedPtr<ZbContents> node = FileNode(folder, name);
        EXPECT_TRUE(xptest::RunsWithoutWaitingOnPipe(pipe, [&] { zbtest::RunInAutoreleasePool([&] { ReadEverything(node); }); }));
        EXPECT_EQ(nullptr, node->GetThumbnail().get());
        EXPECT_EQ(nullptr, node->GetProperty(36867).get());
        const std::vector<XpSharedPtr<ZbContents>> failed = m_accessor->GetFailedContents();
        EXPECT_NE(failed.end(), std::find(failed.begin(), failed.end(), node));
        EXPECT_FALSE(m_accessor->cache()->IsThumbnailValid(node->GetPath()));
    }
    struct stat st;
    ASSERT_EQ(0, ::stat(pipe.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ZbDatabaseAccessorFileSystemTest, ReEnumerationKeepsUnchangedNodesAndRenewsChangedOnes) {
    const std::vector<std::string> changedNames = {"changed.jpg", "fraction.jpg", "replaced.jpg"};
    WriteJpeg("same.jpg");
    for (const std::string& name : changedNames) WriteJpeg(name);
    WriteJpeg("gone.jpg");
    MakeFolder("sub");
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    m_accessor->EnumerateFolder(folder, 0);
    const XpSharedPtr<ZbContents> same = folder->FindChild("same.jpg");
    const XpSharedPtr<ZbContents> sub = folder->FindChild("sub/");
    ASSERT_NE(nullptr, same.get());
    m_accessor->ReadThumbnail(same);
    ASSERT_NE(nullptr, same->GetThumbnail().get());
    std::map<std::string, XpSharedPtr<ZbContents>> before;
    for (const std::string& name : changedNames) {
        before[name] = folder->FindChild(name.c_str());
        ASSERT_NE(nullptr, before[name].get()) << name;
        m_accessor->ReadThumbnail(before[name]);
    }

    // One file gets another modification time; one is saved again within
    // the same second (same size, the time moved by a fraction of a second);
    // another file with the very same times and size is renamed over one;
    // one goes, one comes.
    struct stat st;
    ASSERT_EQ(0, ::stat(Path("changed.jpg").c_str(), &st));
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= 100;
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Path("changed.jpg").c_str(), times, 0));
    ASSERT_EQ(0, ::stat(Path("fraction.jpg").c_str(), &st));
    times[0] = st.st_atim;
    times[1] = st.st_mtim;
    times[1].tv_nsec = (times[1].tv_nsec + 1000) % 1000000000;
    WriteJpeg("fraction.jpg");
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Path("fraction.jpg").c_str(), times, 0));
    ASSERT_EQ(0, ::stat(Path("replaced.jpg").c_str(), &st));
    WriteJpeg("stage.txt");
    times[0] = st.st_atim;
    times[1] = st.st_mtim;
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Path("stage.txt").c_str(), times, 0));
    ASSERT_EQ(0, ::rename(Path("stage.txt").c_str(), Path("replaced.jpg").c_str()));
    ASSERT_EQ(0, ::unlink(Path("gone.jpg").c_str()));
    WriteJpeg("new.jpg");

    m_accessor->EnumerateFolder(folder, 0);
    EXPECT_EQ((std::set<std::string>{"changed.jpg", "fraction.jpg", "new.jpg", "replaced.jpg", "same.jpg", "sub/"}),
              Names(folder));
    EXPECT_EQ(same.get(), folder->FindChild("same.jpg").get());
    EXPECT_NE(nullptr, folder->FindChild("same.jpg")->GetThumbnail().get());
    EXPECT_EQ(sub.get(), folder->FindChild("sub/").get());
    for (const std::string& name : changedNames) {
        SCOPED_TRACE(name);
        const XpSharedPtr<ZbContents> renewed = folder->FindChild(name.c_str());
        ASSERT_NE(nullptr, renewed.get());
        EXPECT_NE(before[name].get(), renewed.get());
        EXPECT_EQ(nullptr, renewed->GetThumbnail().get());
    }
}

// A thumbnail entry saved for a file, and the file saved again within the
// same second: the next visit reads the file, not the old entry.
TEST_F(ZbDatabaseAccessorFileSystemTest, ASaveWithinTheSameSecondIsNotHiddenByTheDiskCache) {
    WriteJpeg("a.jpg", 300, 200, true);
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    const XpSharedPtr<ZbContents> node = FileNode(folder, "a.jpg");
    XpFileStamp stamp;
    ASSERT_EQ(XP_OK, XpGetPathStamp(Path("a.jpg").c_str(), &stamp));
    m_accessor->ReadLargeImage(node);
    m_accessor->SaveDiskCache(node, node->GetLargeImage(), &stamp);
    ASSERT_TRUE(m_accessor->cache()->IsThumbnailValid(Path("a.jpg").c_str()));

    // The picture turned (portrait now), its modification time in the same
    // second as before.
    struct stat st;
    ASSERT_EQ(0, ::stat(Path("a.jpg").c_str(), &st));
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + 1000) % 1000000000;
    WriteJpeg("a.jpg", 200, 300, false);
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Path("a.jpg").c_str(), times, 0));

    EXPECT_FALSE(m_accessor->cache()->IsThumbnailValid(Path("a.jpg").c_str()));
    const XpSharedPtr<ZbContents> revisit = FileNode(folder, "a.jpg");
    m_accessor->ReadThumbnail(revisit);
    const XpSharedPtr<XpPixmapBase> thumbnail = revisit->GetThumbnail();
    ASSERT_NE(nullptr, thumbnail.get());
    EXPECT_LT(thumbnail->GetWidth(), thumbnail->GetHeight());
}

TEST_F(ZbDatabaseAccessorFileSystemTest, AFolderThatCannotBeReadEndsFailedWithItsCodeAndEmpty) {
    // Gone after it was put into the tree.
    MakeFolder("gone");
    WriteJpeg("gone/a.jpg");
    const XpSharedPtr<ZbContents> gone = FolderNode(Path("gone"));
    m_accessor->EnumerateFolder(gone, 0);
    ASSERT_EQ(1u, gone->GetChildren()->size());
    ASSERT_EQ(0, ::unlink(Path("gone/a.jpg").c_str()));
    ASSERT_EQ(0, ::rmdir(Path("gone").c_str()));
    const size_t before = Flush().size();
    m_accessor->EnumerateFolder(gone, 0);
    std::vector<zbtest::ContentsRecord> records = Flush();
    ASSERT_EQ(before + 2, records.size());
    EXPECT_EQ(zbEnumerationStarted, records[before].value);
    EXPECT_EQ(zbEnumerationFailed, records[before + 1].value);
    EXPECT_EQ(0x8401, records[before + 1].code);  // XpDir's code for a missing folder
    EXPECT_FALSE(records[before + 1].hasSet);
    EXPECT_TRUE(gone->GetChildren()->empty());

    // A folder that may not be read, enumerated by a user other than root.
    MakeFolder("locked");
    WriteJpeg("locked/a.jpg");
    ASSERT_EQ(0, ::chmod(m_dir.path().c_str(), 0755));
    ASSERT_EQ(0, ::chmod(Path("locked").c_str(), 0300));
    const std::string locked = Path("locked");
    // The child may start no thread (a sanitizer forbids it after a fork):
    // the posts are taken where they are made.
    struct PostRecord {
        int type, value, code;
    };
    class PostRecordingAccessor : public ZbDatabaseAccessorFileSystem {
    public:
        using ZbDatabaseAccessorFileSystem::ZbDatabaseAccessorFileSystem;
        void Post(int type, int value, const XpSharedPtr<ZbContents>&, const ZbContentsSetPtr&, int code) override {
            posts.push_back(PostRecord{type, value, code});
        }
        std::vector<PostRecord> posts;
    };
    const int rc = xptest::RunAsUnprivileged([&] {
        ZbContentsTree tree;
        PostRecordingAccessor accessor(nullptr, nullptr, &tree);
        const XpString url = ZbPathToUrl(XpString(locked.c_str()));
        if (tree.AddContents(url) != ZB_OK) return 1;
        const XpSharedPtr<ZbContents> folder = tree.FindContents(url);
        (void)folder->AddChild(ZbDatabaseAccessor::CreateContents("old.jpg", folder));
        accessor.EnumerateFolder(folder, 0);
        if (accessor.posts.size() != 2) return 2;
        if (accessor.posts[0].value != zbEnumerationStarted) return 3;
        if (accessor.posts[1].value != zbEnumerationFailed || accessor.posts[1].code != XP_E_FILE_ACCESS) return 4;
        if (!folder->GetChildren()->empty()) return 5;
        return 0;
    });
    EXPECT_EQ(0, rc);
    ASSERT_EQ(0, ::chmod(Path("locked").c_str(), 0755));
}

TEST_F(ZbDatabaseAccessorFileSystemTest, WatcherReportsChangeTheTreeAndAnnounceEachChangeOnce) {
    WriteJpeg("old.jpg");
    MakeFolder("sub");
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    m_accessor->EnumerateFolder(folder, 0);
    const size_t before = Flush().size();

    // A new image: one node and "added" with a one-element set. A new folder
    // or text file changes nothing; a file the folder already has (found by
    // the enumeration before the watcher saw it) is not announced again.
    WriteJpeg("new.jpg");
    MakeFolder("newsub");
    WriteText("new.txt", "x");
    EXPECT_EQ(0, m_accessor->OnAdded(Path("new.jpg").c_str()));
    EXPECT_EQ(0, m_accessor->OnAdded(Path("newsub").c_str()));
    EXPECT_EQ(0, m_accessor->OnAdded(Path("new.txt").c_str()));
    const XpSharedPtr<ZbContents> oldNode = folder->FindChild("old.jpg");
    EXPECT_EQ(0, m_accessor->OnAdded(Path("old.jpg").c_str()));
    EXPECT_EQ(oldNode.get(), folder->FindChild("old.jpg").get());
    // A file of a folder the tree does not know.
    EXPECT_EQ(0, m_accessor->OnAdded("/nonexistent-folder/x.jpg"));

    const XpSharedPtr<ZbContents> added = folder->FindChild("new.jpg");
    ASSERT_NE(nullptr, added.get());
    EXPECT_STREQ(Path("new.jpg").c_str(), added->GetPath().c_str());
    EXPECT_EQ(zbFileJpeg, added->GetFileType());
    EXPECT_TRUE(added->GetModificationTime().IsValid());
    EXPECT_EQ(nullptr, folder->FindChild("newsub/").get());

    // A vanished image leaves; the watched folder going away is reported
    // with its parent.
    ASSERT_EQ(0, ::unlink(Path("old.jpg").c_str()));
    EXPECT_EQ(0, m_accessor->OnRemoved(Path("old.jpg").c_str()));
    EXPECT_EQ(nullptr, folder->FindChild("old.jpg").get());
    EXPECT_EQ(0, m_accessor->OnRemoved(Path("never.jpg").c_str()));
    const XpSharedPtr<ZbContents> sub = folder->FindChild("sub/");
    ASSERT_NE(nullptr, sub.get());
    ASSERT_EQ(0, ::rmdir(Path("sub").c_str()));
    EXPECT_EQ(0, m_accessor->OnFolderRemoved(Path("sub").c_str()));
    EXPECT_EQ(nullptr, folder->FindChild("sub/").get());

    std::vector<zbtest::ContentsRecord> records = Flush();
    records.erase(records.begin(), records.begin() + static_cast<long>(before));
    ASSERT_EQ(3u, records.size());
    const int expected[][2] = {{zbNotifyAdded, 1}, {zbNotifyRemoved, 1}, {zbNotifyFolderGone, 1}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i][0], records[i].type);
        EXPECT_EQ(expected[i][1], records[i].value);
        EXPECT_EQ(folder.get(), records[i].contents);
        EXPECT_TRUE(records[i].hasSet);
        EXPECT_EQ(1u, records[i].setSize);
    }
}

TEST_F(ZbDatabaseAccessorFileSystemTest, ThumbnailsComeEmbeddedOrFittedAndOnlyOnce) {
    WriteJpeg("embedded.jpg", 300, 200, true);
    WriteJpeg("plain.jpg", 300, 200, false);
    WriteTiff("photo.tif");
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    const struct {
        const char* name;
        int width, height;
    } cases[] = {
        {"embedded.jpg", 80, 60},  // the file's own thumbnail
        {"plain.jpg", 160, 106},   // the image fitted into 160 x 120
        {"photo.tif", 160, 120},   // no thumbnail of its own: fitted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XpSharedPtr<ZbContents> node = FileNode(folder, c.name);
        m_accessor->ReadThumbnail(node);
        const XpSharedPtr<XpPixmapBase> thumbnail = node->GetThumbnail();
        ASSERT_NE(nullptr, thumbnail.get());
        EXPECT_EQ(c.width, thumbnail->GetWidth());
        EXPECT_NEAR(c.height, thumbnail->GetHeight(), 1);
        // A second request finds the thumbnail there and posts nothing.
        m_accessor->ReadThumbnail(node);
        EXPECT_EQ(thumbnail.get(), node->GetThumbnail().get());
        EXPECT_EQ(std::vector<int>{zbCommandReadThumbnail}, DataCodes(node));
    }
    // Folder nodes get nothing.
    m_accessor->ReadThumbnail(folder);
    m_accessor->ReadLargeImage(folder);
    EXPECT_EQ(nullptr, folder->GetThumbnail().get());
    EXPECT_EQ(nullptr, folder->GetLargeImage().get());
    EXPECT_TRUE(DataCodes(folder).empty());
}

TEST_F(ZbDatabaseAccessorFileSystemTest, TagsAreReadOnceTheDateTakenIsThereAndAnnouncedEvenWhenMissing) {
    WriteJpeg("a.jpg");
    WriteText("b.jpg", "not a JPEG");
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    const XpSharedPtr<ZbContents> good = FileNode(folder, "a.jpg");
    const XpSharedPtr<ZbContents> bad = FileNode(folder, "b.jpg");
    m_accessor->ReadTiffTag(good, 1);
    m_accessor->ReadTiffTag(good, 1);  // the date taken is there: nothing
    m_accessor->ReadTiffTag(bad, 1);
    m_accessor->ReadTiffTag(bad, 0);
    EXPECT_NE(nullptr, good->GetProperty(36867).get());
    EXPECT_EQ(nullptr, bad->GetProperty(36867).get());
    EXPECT_EQ(std::vector<int>{zbCommandReadTiffTag}, DataCodes(good));
    EXPECT_EQ(std::vector<int>{zbCommandReadTiffTag}, DataCodes(bad));
}

TEST_F(ZbDatabaseAccessorFileSystemTest, ALargeImageRedrawsTheThumbnailMakesTheHistogramAndFeedsTheCache) {
    WriteJpeg("a.jpg", 600, 400, true);
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    const XpSharedPtr<ZbContents> node = FileNode(folder, "a.jpg");
    m_accessor->ReadThumbnail(node);
    const XpSharedPtr<XpPixmapBase> thumbnail = node->GetThumbnail();
    ASSERT_NE(nullptr, thumbnail.get());

    m_accessor->ReadLargeImage(node);
    const XpSharedPtr<XpPixmapBase> large = node->GetLargeImage();
    ASSERT_NE(nullptr, large.get());
    EXPECT_EQ(220, large->GetWidth());
    EXPECT_NEAR(147, large->GetHeight(), 1);
    // A new thumbnail of the old one's size took its place; the old one is
    // left as it was for whoever still draws it.
    const XpSharedPtr<XpPixmapBase> redrawn = node->GetThumbnail();
    ASSERT_NE(nullptr, redrawn.get());
    EXPECT_NE(thumbnail.get(), redrawn.get());
    EXPECT_EQ(thumbnail->GetWidth(), redrawn->GetWidth());
    EXPECT_EQ(thumbnail->GetHeight(), redrawn->GetHeight());
    EXPECT_EQ(static_cast<uint32_t>(large->GetWidth() * large->GetHeight()), node->GetHistogram().GetSum(0, 256));
    m_accessor->ReadLargeImage(node);  // there already: nothing
    EXPECT_EQ((std::vector<int>{zbCommandReadThumbnail, zbCommandReadLargeImage, zbCommandCreateHistogram}),
              DataCodes(node));
    EXPECT_TRUE(m_accessor->GetFailedContents().empty());

    // With the thumbnail entry saved, a second visit takes thumbnail and
    // histogram from the cache without decoding the file.
    XpFileStamp stamp;
    ASSERT_EQ(XP_OK, XpGetPathStamp(Path("a.jpg").c_str(), &stamp));
    m_accessor->SaveDiskCache(node, large, &stamp);
    const int decodes = m_accessor->jpeg->decodes.load();
    const XpSharedPtr<ZbContents> revisit = FileNode(folder, "a.jpg");
    m_accessor->ReadThumbnail(revisit);
    EXPECT_NE(nullptr, revisit->GetThumbnail().get());
    const XpHistogram first = node->GetHistogram(), cached = revisit->GetHistogram();
    EXPECT_TRUE(std::equal(first.m_bins, first.m_bins + 256, cached.m_bins));
    EXPECT_EQ(decodes, m_accessor->jpeg->decodes.load());
    EXPECT_EQ((std::vector<int>{zbCommandReadHistogramFromDiskCache, zbCommandReadThumbnail}), DataCodes(revisit));
}

TEST_F(ZbDatabaseAccessorFileSystemTest, AnUnreadableFileShowsTheBrokenPictureAndIsRememberedOnce) {
    WriteText("bad.wjx", "this is no raw file");
    WriteText("bad2.jpg", "nor a JPEG");
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    const XpSharedPtr<ZbContents> node = FileNode(folder, "bad.wjx");
    // A thumbnail from somewhere else is redrawn from the broken picture.
    XpSharedPtr<XpPixmapBase> thumbnail(new XpPixmapRGBA8);
    ASSERT_EQ(XP_OK, thumbnail->Create(16, 12));
    node->SetThumbnail(thumbnail);

    m_accessor->ReadLargeImage(node);
    const XpSharedPtr<XpPixmapBase> broken = node->GetLargeImage();
    ASSERT_NE(nullptr, broken.get());
    EXPECT_EQ(96, broken->GetWidth());  // the bundle's picture at full size
    EXPECT_NE(thumbnail.get(), node->GetThumbnail().get());
    EXPECT_EQ(16, node->GetThumbnail()->GetWidth());
    // Neither a histogram nor a cache entry comes from it, also when the
    // histogram is asked for on its own.
    m_accessor->CreateHistogram(node, XpSharedPtr<XpPixmapBase>());
    XpHistogram histogram;
    EXPECT_EQ(std::vector<int>{zbCommandReadLargeImage}, DataCodes(node));
    EXPECT_EQ(XP_E_FILE_NOT_FOUND, m_accessor->cache()->ReadHistogram(Path("bad.wjx").c_str(), &histogram));
    EXPECT_FALSE(m_accessor->cache()->IsThumbnailValid(Path("bad.wjx").c_str()));

    node->ClearImages();
    m_accessor->ReadLargeImage(node);
    ASSERT_EQ(1u, m_accessor->GetFailedContents().size());
    EXPECT_EQ(node.get(), m_accessor->GetFailedContents()[0].get());

    // Without the picture nothing is stored or posted.
    m_accessor->brokenPictureMissing = true;
    const XpSharedPtr<ZbContents> other = FileNode(folder, "bad2.jpg");
    m_accessor->ReadLargeImage(other);
    EXPECT_EQ(nullptr, other->GetLargeImage().get());
    EXPECT_TRUE(DataCodes(other).empty());
    EXPECT_EQ(2u, m_accessor->GetFailedContents().size());
}

TEST_F(ZbDatabaseAccessorFileSystemTest, HistogramsNeedAnImageAndComeFromTheCacheWhenThere) {
    WriteJpeg("a.jpg");
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    const XpSharedPtr<ZbContents> node = FileNode(folder, "a.jpg");
    m_accessor->ReadThumbnail(node);
    // A thumbnail alone makes no histogram, and no cache entry is there yet.
    m_accessor->CreateHistogram(node, XpSharedPtr<XpPixmapBase>());
    m_accessor->ReadHistogramFromDiskCache(node);
    EXPECT_EQ(std::vector<int>{zbCommandReadThumbnail}, DataCodes(node));

    m_accessor->CreateHistogram(node, node->GetThumbnail());
    const XpHistogram computed = node->GetHistogram();
    const XpSharedPtr<ZbContents> again = FileNode(folder, "a.jpg");
    m_accessor->ReadHistogramFromDiskCache(again);
    EXPECT_EQ((std::vector<int>{zbCommandReadThumbnail, zbCommandCreateHistogram}), DataCodes(node));
    EXPECT_EQ(std::vector<int>{zbCommandReadHistogramFromDiskCache}, DataCodes(again));
    EXPECT_NE(0u, computed.GetSum(0, 256));
    const XpHistogram cached = again->GetHistogram();
    EXPECT_TRUE(std::equal(computed.m_bins, computed.m_bins + 256, cached.m_bins));
}

// The same data source on a running command worker, with its folder watcher:
// enumerations started as the browser starts them, a newer one stopping an
// older one, data requests, and the watcher's reports of real changes (each
// awaited as a notification; an absence is checked against a later one).
class ZbFileSystemQueueTest : public ZbDatabaseAccessorFileSystemTest {
protected:
    ZbCommandScheduler* Scheduler() override {
        if (!m_scheduler) m_scheduler.reset(new TestScheduler);
        return m_scheduler.get();
    }
    void TearDown() override {
        if (m_scheduler) (void)m_scheduler->StopExecutor();
        ZbDatabaseAccessorFileSystemTest::TearDown();
        m_scheduler.reset();
    }

    // Waits for a notification the predicate picks among those after `from`.
    bool WaitFor(size_t from, const std::function<bool(const zbtest::ContentsRecord&)>& wanted) {
        return m_seen.WaitUntil([&](const std::vector<zbtest::ContentsRecord>& records) {
            for (size_t i = from; i < records.size(); ++i)
                if (wanted(records[i])) return true;
            return false;
        });
    }
    bool WaitForEnumerationEnd(size_t from, const XpSharedPtr<ZbContents>& folder) {
        return WaitFor(from, [&](const zbtest::ContentsRecord& r) {
            return r.type == zbNotifyEnumeration && r.contents == folder.get() && r.value != zbEnumerationStarted;
        });
    }
    // Enumerates the folder through the queue and waits for its end.
    XpSharedPtr<ZbContents> Enumerate(const std::string& path) {
        const XpSharedPtr<ZbContents> folder = FolderNode(path);
        const size_t from = m_seen.Count();
        EXPECT_EQ(0, m_accessor->StartEnumeration(folder->GetUrl(), 0));
        EXPECT_TRUE(WaitForEnumerationEnd(from, folder));
        return folder;
    }

    std::unique_ptr<TestScheduler> m_scheduler;
};

TEST_F(ZbFileSystemQueueTest, ANewerEnumerationStopsTheRunningOneAndDropsAllButTheCacheSaves) {
    WriteJpeg("a.jpg");
    WriteJpeg("b.jpg");
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    EXPECT_EQ(ZB_E_NOT_IN_TREE, m_accessor->StartEnumeration("file:///not/in/the/tree/", 0));
    EXPECT_TRUE(Flush().empty());

    CommandLog log;
    m_accessor->holdFirstEntry = true;
    ASSERT_EQ(0, m_accessor->StartEnumeration(folder->GetUrl(), 0));
    ASSERT_TRUE(m_accessor->reached.Wait());
    // Work of the folder shown so far, waiting behind the enumeration.
    ASSERT_EQ(0, m_scheduler->Schedule(MakeCommand(&log, 1, zbCommandReadThumbnail, 4, 1, folder), false));
    ASSERT_EQ(0, m_scheduler->Schedule(MakeCommand(&log, 2, zbCommandSaveDiskCache, 1, 0, folder), false));
    ASSERT_EQ(0, m_scheduler->Schedule(MakeCommand(&log, 3, zbCommandReadLargeImage, 2, 1, folder), false));

    ASSERT_EQ(0, m_accessor->StartEnumeration(folder->GetUrl(), 0));
    ASSERT_TRUE(log.WaitForExecuted(1));
    ASSERT_TRUE(WaitFor(0, [&](const zbtest::ContentsRecord& r) {
        return r.type == zbNotifyEnumeration && r.value == zbEnumerationCompleted;
    }));
    EXPECT_EQ(std::vector<int>{2}, log.ExecutedIds());
    std::vector<std::pair<int, int>> states;
    for (const zbtest::ContentsRecord& r : Flush())
        if (r.type == zbNotifyEnumeration && r.contents == folder.get()) states.emplace_back(r.value, r.code);
    const std::vector<std::pair<int, int>> expected = {
        {zbEnumerationStarted, 0}, {zbEnumerationFailed, zbEnumerationAbortedCode},
        {zbEnumerationStarted, 0}, {zbEnumerationCompleted, 0}};
    EXPECT_EQ(expected, states);
    EXPECT_EQ((std::set<std::string>{"a.jpg", "b.jpg"}), Names(folder));
    EXPECT_EQ(0, m_scheduler->StopExecutor());
    EXPECT_EQ((std::vector<int>{1, 3}), log.ReleasedUnexecuted());
}

TEST_F(ZbFileSystemQueueTest, RequestedDataArrivesAndALargeImageQueuesItsCacheSaveOnlyOnce) {
    WriteJpeg("a.jpg", 600, 400, true);
    const XpSharedPtr<ZbContents> folder = Enumerate(m_dir.path());
    const XpSharedPtr<ZbContents> node = folder->FindChild("a.jpg");
    ASSERT_NE(nullptr, node.get());
    const size_t from = m_seen.Count();
    ContentsList list(new std::vector<XpSharedPtr<ZbContents>>{node});
    ASSERT_EQ(0, m_accessor->RequestData(list, {{0x103, 4}, {0x104, 3}, {0x105, 2}}));
    ASSERT_TRUE(WaitFor(from, [&](const zbtest::ContentsRecord& r) {
        return r.contents == node.get() && r.code == zbCommandCreateHistogram;
    }));
    // The save (lowest priority) waits behind everything else; a command
    // appended after it runs once it is done.
    CommandLog log;
    ASSERT_EQ(0, m_scheduler->Schedule(MakeCommand(&log, 1, zbCommandReadFullImage, 0, 0), false));
    ASSERT_TRUE(log.WaitForExecuted(1));
    EXPECT_TRUE(m_accessor->cache()->IsThumbnailValid(Path("a.jpg").c_str()));
    EXPECT_EQ((std::vector<int>{zbCommandReadThumbnail, zbCommandReadTiffTag, zbCommandReadLargeImage,
                                zbCommandCreateHistogram}),
              DataCodes(node));

    // With a valid cache entry a large image read again queues no save.
    ASSERT_EQ(0, m_scheduler->PauseExecutor());
    node->ClearImages();
    m_accessor->ReadLargeImage(node);
    EXPECT_TRUE(Drain(*m_scheduler).empty());
    m_scheduler->ResumeExecutor();
}

TEST_F(ZbFileSystemQueueTest, TheWatcherReportsNewChangedAndVanishedFilesOfTheFolderShown) {
    WriteJpeg("before.jpg");  // made just before the start: found once, not "added"
    const XpSharedPtr<ZbContents> folder = Enumerate(m_dir.path());
    ASSERT_EQ((std::set<std::string>{"before.jpg"}), Names(folder));

    // A folder, a text file and an image appear in one poll: only the image
    // is reported.
    size_t from = m_seen.Count();
    MakeFolder("sub");
    WriteText("notes.txt", "x");
    WriteJpeg("new.jpg");
    ASSERT_TRUE(WaitFor(from, [](const zbtest::ContentsRecord& r) { return r.type == zbNotifyAdded; }));
    std::vector<zbtest::ContentsRecord> records = Flush();
    ASSERT_EQ(from + 1, records.size());
    EXPECT_EQ(folder.get(), records[from].contents);
    EXPECT_EQ(1u, records[from].setSize);
    EXPECT_EQ((std::set<std::string>{"before.jpg", "new.jpg"}), Names(folder));

    // Rewriting an image: its images go at once, a pending save of the old
    // file is dropped, its information is read again.
    const XpSharedPtr<ZbContents> node = folder->FindChild("before.jpg");
    m_accessor->ReadThumbnail(node);
    ASSERT_NE(nullptr, node->GetThumbnail().get());
    CommandLog log;
    CommandGate gate;
    ASSERT_EQ(0, m_scheduler->Schedule(MakeCommand(&log, 1, zbCommandReadThumbnail, 5, 1, XpSharedPtr<ZbContents>(),
                                                   [&] { EXPECT_TRUE(gate.Wait()); }),
                                       true));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(0, m_scheduler->Schedule(MakeCommand(&log, 2, zbCommandSaveDiskCache, 1, 0, node), true));
    from = m_seen.Count();
    WriteJpeg("before.jpg", 320, 240, false);
    ASSERT_TRUE(WaitFor(from, [&](const zbtest::ContentsRecord& r) { return r.type == zbNotifyChanged; }));
    EXPECT_EQ(nullptr, node->GetThumbnail().get());
    gate.Open();
    ASSERT_TRUE(WaitFor(from, [&](const zbtest::ContentsRecord& r) {
        return r.type == zbNotifyDataArrived && r.contents == node.get() && r.code == zbCommandReadFileInfo;
    }));
    EXPECT_EQ(std::vector<int>{2}, log.ReleasedUnexecuted());
    EXPECT_EQ(static_cast<int64_t>(xptest::ReadFile(Path("before.jpg")).size()), node->GetFileSize());

    // The folder itself goes away: reported with its parent.
    from = m_seen.Count();
    for (const char* name : {"before.jpg", "new.jpg", "notes.txt"}) ASSERT_EQ(0, ::unlink(Path(name).c_str()));
    ASSERT_EQ(0, ::rmdir(Path("sub").c_str()));
    ASSERT_EQ(0, ::rmdir(m_dir.path().c_str()));
    ASSERT_TRUE(WaitFor(from, [](const zbtest::ContentsRecord& r) { return r.type == zbNotifyFolderGone; }));
    for (const zbtest::ContentsRecord& r : Flush()) {
        if (r.type != zbNotifyFolderGone) continue;
        EXPECT_EQ(folder->GetParent().get(), r.contents);
        EXPECT_EQ(1u, r.setSize);
    }
    ASSERT_EQ(0, ::mkdir(m_dir.path().c_str(), 0700));  // for the folder's own clean-up
}

}  // namespace

TEST_F(ZbDatabaseAccessorFileSystemTest, AFullPassLeavesEveryFileAsItWas) {
    WriteJpeg("a.jpg", 300, 200, true);
    WriteJpeg("b.JPEG", 200, 300, false);
    WriteTiff("c.tif");
    WriteWj2("d.wj2");
    WriteWjx("e.wjx");
    WriteText("broken.wjx", "no raw file");
    struct Before {
        std::vector<unsigned char> bytes;
        struct timespec modified;
    };
    std::map<std::string, Before> before;
    for (const std::string& name : xptest::ListFolder(m_dir.path())) {
        struct stat st;
        ASSERT_EQ(0, ::stat(Path(name).c_str(), &st));
        before[name] = Before{xptest::ReadFile(Path(name)), st.st_mtim};
    }

    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    m_accessor->EnumerateFolder(folder, 1);
    ASSERT_EQ(before.size(), folder->GetChildren()->size());
    for (const XpSharedPtr<ZbContents>& node : *folder->GetChildren()) {
        SCOPED_TRACE(node->GetName().c_str());
        ReadEverything(node);
        XpFileStamp stamp;
        (void)XpGetPathStamp(node->GetPath().c_str(), &stamp);
        m_accessor->SaveDiskCache(node, node->GetLargeImage(), &stamp);
        EXPECT_NE(nullptr, node->GetLargeImage().get());
    }
    (void)Flush();

    EXPECT_EQ(1u, m_accessor->GetFailedContents().size());
    for (const auto& entry : before) {
        SCOPED_TRACE(entry.first);
        struct stat st;
        ASSERT_EQ(0, ::stat(Path(entry.first).c_str(), &st));
        EXPECT_TRUE(entry.second.bytes == xptest::ReadFile(Path(entry.first)));
        EXPECT_EQ(entry.second.modified.tv_sec, st.st_mtim.tv_sec);
        EXPECT_EQ(entry.second.modified.tv_nsec, st.st_mtim.tv_nsec);
    }
    EXPECT_EQ(before.size(), xptest::ListFolder(m_dir.path()).size());
}

TEST_F(ZbDatabaseAccessorFileSystemTest, FileOperationsReachTheDisk) {
    MakeFolder("a");
    MakeFolder("b");
    WriteText("a/notes.txt", "text");
    WriteJpeg("a/p.jpg");
    const XpString file = ("file://" + Path("a/p.jpg")).c_str();
    EXPECT_EQ(1, m_accessor->AddContents(file));
    EXPECT_EQ(1, m_tree.HasContents(file));
    EXPECT_EQ(0, m_accessor->AddContents(("file://" + Path("a/missing.jpg")).c_str()));
    EXPECT_EQ(ZB_E_NO_IMAGE_READER, m_accessor->RotateContents(("file://" + Path("a/notes.txt")).c_str(), 1));
    EXPECT_EQ(ZB_OK, m_accessor->CopyContents({file}, ("file://" + Path("b/")).c_str()));
    EXPECT_TRUE(xptest::FileExists(Path("b/p.jpg")));
    EXPECT_EQ(ZB_OK, m_accessor->DeleteContents({file}));
    EXPECT_FALSE(xptest::FileExists(Path("a/p.jpg")));
    EXPECT_EQ(ZB_OK, m_accessor->CopyDevelopmentParameters(("file://" + Path("b/p.jpg")).c_str()));
}

// A photo with GPS data, as a camera or exiftool writes it: the GPS time
// stamp is tag 7 of its directory, the number of the modification date's
// column. Reading the tags keeps the date the file information gave.
TEST_F(ZbDatabaseAccessorFileSystemTest, TheModificationDateOutlivesTheTagsOfAPhotoWithGpsData) {
    WriteJpeg("gps.jpg");
    const std::string command = "exiftool -q -overwrite_original -GPSTimeStamp=12:34:56 -GPSLatitude=48.85 "
                                "-GPSLatitudeRef=N -GPSVersionID=2.3.0.0 '" + Path("gps.jpg") + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    const XpSharedPtr<ZbContents> folder = FolderNode(m_dir.path());
    m_accessor->EnumerateFolder(folder, 1);
    const XpSharedPtr<ZbContents> node = folder->FindChild("gps.jpg");
    ASSERT_NE(nullptr, node.get());
    const XpDateTime modified = node->GetModificationTime();
    ASSERT_TRUE(modified.IsValid());
    const XpSharedPtr<ZbPropertyBase> date = node->GetProperty(7);
    ASSERT_NE(nullptr, date.get());
    EXPECT_TRUE(date->GetDateTime() == modified);
    EXPECT_STREQ(modified.FormatDateTime().c_str(), date->GetText().c_str());
    EXPECT_FALSE(date->GetText().IsEmpty());
    EXPECT_EQ(nullptr, node->GetProperty(0).get());
    EXPECT_EQ(nullptr, node->GetProperty(3).get());
}
