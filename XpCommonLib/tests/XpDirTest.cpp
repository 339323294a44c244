// Folder enumeration: one level, folders as XpDir and everything else as
// XpFile, exact name bytes, the failure codes, and tree sizes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "XpDir.h"
#include "XpFile.h"
#include "XpTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs on
// without the file.
void Make(const std::string& path, size_t size) { ASSERT_TRUE(xptest::WriteFile(path, Bytes(size, 'x'))); }

// Every entry of one enumeration: path -> is a folder.
std::map<std::string, bool> Entries(XpDir& dir) {
    // The map sorts by path, so the order in which the system lists the entries does not affect a
    // comparison.
    std::map<std::string, bool> out;
    for (;;) {
        // An empty pointer ends the loop, and FindNext also gives one when no enumeration is open.
        // Callers therefore assert FindFirst first, or a failed start would look like an empty
        // folder.
        XpSharedPtr<XpAbstractFSObj> e = dir.FindNext();
        if (!e.get())
            break;
        EXPECT_NE(e->IsFolder(), e->IsFile());
        // emplace refuses a key it already holds, so an entry handed out twice fails here instead
        // of vanishing in the map.
        EXPECT_TRUE(out.emplace(e->GetPath().c_str(), e->IsFolder()).second) << "twice: " << e->GetPath().c_str();
    }
    return out;
}

} // namespace

TEST(XpDir, EnumeratesOneLevelWithFoldersAsDirsAndFilesAsFiles) {
    xptest::TempDir tmp;
    Make(tmp.file("a.jpg"), 10);
    Make(tmp.file("b.txt"), 20);
    ASSERT_EQ(mkdir(tmp.file("s").c_str(), 0755), 0);
    Make(tmp.file("s/1"), 1);
    Make(tmp.file("s/2"), 2);
    Make(tmp.file("s/3"), 3);

    XpDir dir(tmp.path().c_str());
    ASSERT_EQ(dir.FindFirst(), 0);
    std::map<std::string, bool> got = Entries(dir);
    EXPECT_EQ(got, (std::map<std::string, bool>{
                       {tmp.file("a.jpg"), false}, {tmp.file("b.txt"), false}, {tmp.file("s"), true}}));
    // At the end it stays at the end.
    EXPECT_EQ(dir.FindNext().get(), nullptr);

    // A second FindFirst restarts from the first entry.
    ASSERT_EQ(dir.FindFirst(), 0);
    // Called with the previous enumeration still open. Entries must then give 3 again: a position
    // carried over would lose entries, and a list appended to itself would trip the duplicate
    // check.
    ASSERT_EQ(dir.FindFirst(), 0);
    EXPECT_EQ(Entries(dir).size(), 3u);
    // Running to the end does not close the enumeration, so the first FindClose still succeeds and
    // only the second finds nothing open.
    EXPECT_EQ(dir.FindClose(), 0);
    EXPECT_EQ(dir.FindClose(), XP_E_FILE_NOT_OPEN);
    EXPECT_EQ(dir.FindNext().get(), nullptr);

    // The files handed out are closed XpFile objects that can be opened.
    ASSERT_EQ(dir.FindFirst(), 0);
    for (XpSharedPtr<XpAbstractFSObj> e = dir.FindNext(); e.get(); e = dir.FindNext()) {
        if (e->IsFolder()) {
            EXPECT_NE(dynamic_cast<XpDir*>(e.get()), nullptr);
            // The three files in s hold 1 + 2 + 3 = 6 bytes. GetSize ends an enumeration of its
            // own object, here the entry and not dir, so the outer loop can go on.
            EXPECT_EQ(e->GetSize(), 6);
            continue;
        }
        XpFile* f = dynamic_cast<XpFile*>(e.get());
        ASSERT_NE(f, nullptr);
        // Tell gives -1 as long as the file is not open.
        EXPECT_EQ(f->Tell(), -1);
        EXPECT_EQ(f->Open(XP_FILE_READ), 0);
    }
}

TEST(XpDir, FailuresToStartAndCallsWithoutEnumeration) {
    xptest::TempDir tmp;
    XpDir missing(tmp.file("missing").c_str());
    // A missing path and a plain file both fail to start with this code, so callers cannot tell
    // the two apart by it; GetTimes does name the missing path.
    EXPECT_EQ(missing.FindFirst(), XP_E_NO_MEMORY);
    EXPECT_EQ(missing.FindNext().get(), nullptr);
    EXPECT_EQ(missing.FindClose(), XP_E_FILE_NOT_OPEN);
    EXPECT_EQ(missing.GetSize(), -1);
    XpDateTime t;
    EXPECT_EQ(missing.GetTimes(&t, nullptr, nullptr), XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.GetModificationTime().IsValid());

    Make(tmp.file("plain"), 3);
    XpDir notAFolder(tmp.file("plain").c_str());
    EXPECT_EQ(notAFolder.FindFirst(), XP_E_NO_MEMORY);

    XpDir never(tmp.path().c_str());
    EXPECT_EQ(never.FindClose(), XP_E_FILE_NOT_OPEN);
    EXPECT_EQ(never.FindNext().get(), nullptr);
    EXPECT_EQ(never.SetTimes(nullptr, nullptr, nullptr), XP_E_FILE_NOT_SUPPORTED);

    // A folder that may not be read.
    std::string closed = tmp.file("closed");
    ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
    // The checks return numbers instead of using EXPECT, so that rc names the one that failed: 1
    // for FindFirst, 2 for GetSize.
    int rc = xptest::RunAsUnprivileged([&]() {
        XpDir dir(closed.c_str());
        if (dir.FindFirst() != XP_E_FILE_ACCESS)
            return 1;
        if (dir.GetSize() != -1)
            return 2;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(XpDir, SizeSumsTheWholeTree) {
    xptest::TempDir tmp;
    XpDir root(tmp.path().c_str());
    // An empty folder has size 0; -1 is kept for a folder that cannot be listed.
    EXPECT_EQ(root.GetSize(), 0);

    Make(tmp.file("a"), 100);
    ASSERT_EQ(mkdir(tmp.file("s").c_str(), 0755), 0);
    Make(tmp.file("s/b"), 20);
    ASSERT_EQ(mkdir(tmp.file("s/t").c_str(), 0755), 0);
    Make(tmp.file("s/t/c"), 3);
    ASSERT_EQ(mkdir(tmp.file("empty").c_str(), 0755), 0);
    // 100 + 20 + 3 = 123 over three levels. The folders themselves, the empty one included, add
    // nothing.
    EXPECT_EQ(root.GetSize(), 123);

    // A dangling link has no size and is skipped.
    ASSERT_EQ(symlink(tmp.file("gone").c_str(), tmp.file("dangling").c_str()), 0);
    EXPECT_EQ(root.GetSize(), 123);

    // An enumeration in progress is ended by it.
    ASSERT_EQ(root.FindFirst(), 0);
    EXPECT_EQ(root.GetSize(), 123);
    EXPECT_EQ(root.FindClose(), XP_E_FILE_NOT_OPEN);
}

TEST(XpDir, HiddenNamesLinksAndNamesThatAreNotUtf8) {
    xptest::TempDir tmp;
    Make(tmp.file(".DS_Store"), 1);
    ASSERT_EQ(mkdir(tmp.file("Photos.2005").c_str(), 0755), 0);
    // The link leads to a folder, yet the enumeration below lists it as a file: an entry is judged
    // by what it is itself, not by its target.
    ASSERT_EQ(symlink(tmp.file("Photos.2005").c_str(), tmp.file("link").c_str()), 0);
    const std::string odd = std::string("caf\xE9\xFF.jpg");  // Latin-1 bytes
    Make(tmp.file(odd), 4);

    XpDir dir(tmp.path().c_str());
    ASSERT_EQ(dir.FindFirst(), 0);
    std::map<std::string, bool> got = Entries(dir);
    EXPECT_EQ(got, (std::map<std::string, bool>{{tmp.file(".DS_Store"), false},
                                                {tmp.file("Photos.2005"), true},
                                                {tmp.file("link"), false},
                                                {tmp.file(odd), false}}));

    EXPECT_TRUE(XpFile(tmp.file(".DS_Store").c_str()).IsHidden());
    XpDir photos(tmp.file("Photos.2005").c_str());
    // GetName cuts the extension from folder names too, so "Photos.2005" becomes "Photos".
    EXPECT_STREQ(photos.GetName().c_str(), "Photos");
    EXPECT_FALSE(photos.IsHidden());
    EXPECT_FALSE(photos.IsReadOnly());
    EXPECT_TRUE(photos.IsFolder());
    EXPECT_FALSE(photos.IsFile());
    // This path was never created: the leading dot alone decides.
    EXPECT_TRUE(XpDir(tmp.file(".hidden").c_str()).IsHidden());

    struct stat st;
    ASSERT_EQ(stat(tmp.file("Photos.2005").c_str(), &st), 0);
    XpDateTime created, modified, accessed;
    ASSERT_EQ(photos.GetTimes(&created, &modified, &accessed), 0);
    EXPECT_TRUE(modified == XpDateTime(st.st_mtime));
    // The created time is matched with st_ctime, which POSIX moves on status changes such as
    // chmod, so it can be later than the real creation.
    EXPECT_TRUE(created == XpDateTime(st.st_ctime));
    EXPECT_TRUE(accessed == XpDateTime(st.st_atime));
}
