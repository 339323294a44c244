// File operations: writability, unlink, copy and move through the file
// manager, the freedesktop.org Trash (names, info files, first use, failures,
// other file systems) and the copy or move of a selection that replaces
// same-named items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <cctype>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "PlatformFileOps.h"
#include "PlatformTrash.h"
#include "XpFileOperation.h"
#include "XpResult.h"
#include "XpTestSupport.h"

namespace {

using xptest::ScopedEnv;

// One level only: mkdir fails when the parent is missing or the name is taken, so the tests build
// trees from the top down. The umask can take bits away from `mode`, which is why folders that
// must be open to another user get a separate chmod afterwards.
bool MakeDir(const std::string& path, mode_t mode = 0755) { return mkdir(path.c_str(), mode) == 0; }

// Copies the characters byte for byte, with no terminator added, so names and contents with bytes
// above 0x7F reach the disk unchanged.
bool Put(const std::string& path, const std::string& text) {
    return xptest::WriteFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string Get(const std::string& path) {
    std::vector<unsigned char> b = xptest::ReadFile(path);
    return std::string(b.begin(), b.end());
}

bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, unlike IsDir and Mode, so a symbolic link counts as present even when its target is
// gone. That makes a false result strong enough to prove that nothing is left under the name.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The mask keeps the set-id and sticky bits beside the nine permission bits, so a comparison with
// 0700 also fails when one of those is set. A missing path gives -1, which no real mode can equal.
int Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Decodes %XX escapes.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs two characters after the sign: in "%20" i is 0 and 2 < 3 holds, while a
        // cut-off "%2" at the end is copied as it stands. The two characters must start with a hex
        // digit, since std::stoi throws when it can convert nothing.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            // Steps over the two digits, and the loop's own increment passes the third character.
            // For "a%20b" the sign is at 1, the digits give 0x20, and the loop goes on at index 4
            // with 'b'.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The info file of an item in the Trash, parsed.
struct TrashInfo {
    // Stays false until ReadInfo has matched the whole layout; until then the strings are empty.
    // `rawPath` is the text as stored, `path` the same text after PercentDecode, so a test can
    // check the escaping and the meaning apart. `date` is not checked here but by IsDeletionDate.
    bool valid = false;
    std::string rawPath, path, date;
};

// Accepts exactly three lines in a fixed order: the group header, Path and DeletionDate, each
// ended by a newline. `name` is the name the item has inside the Trash, such as photo.2.jpg, and
// not the one it had before.
TrashInfo ReadInfo(const std::string& trash, const std::string& name) {
    TrashInfo info;
    std::string text = Get(trash + "/info/" + name + ".trashinfo");
    const std::string head = "[Trash Info]\nPath=";
    if (text.compare(0, head.size(), head) != 0 || text.empty() || text.back() != '\n') return info;
    // A newline is always found here: the text starts with `head`, which ends in '=', and its last
    // character is a newline, so that newline must lie at or after head.size().
    size_t pathEnd = text.find('\n', head.size());
    const std::string dateKey = "DeletionDate=";
    if (text.compare(pathEnd + 1, dateKey.size(), dateKey) != 0) return info;
    size_t dateStart = pathEnd + 1 + dateKey.size();
    // The first newline after the date must also be the last character of the text. A further key
    // or an empty line behind the date therefore makes the file invalid.
    if (text.find('\n', dateStart) != text.size() - 1) return info;
    info.valid = true;
    info.rawPath = text.substr(head.size(), pathEnd - head.size());
    info.path = PercentDecode(info.rawPath);
    info.date = text.substr(dateStart, text.size() - 1 - dateStart);
    return info;
}

// YYYY-MM-DDThh:mm:ss
bool IsDeletionDate(const std::string& d) {
    // Each 'd' stands for one digit, and any other character must match itself. Only the shape is
    // tested, so a month of 99 would pass. The size check comes first, which keeps the loop from
    // indexing past the end of either string.
    const std::string form = "dddd-dd-ddTdd:dd:dd";
    if (d.size() != form.size()) return false;
    for (size_t i = 0; i < d.size(); ++i) {
        if (form[i] == 'd' ? !isdigit(static_cast<unsigned char>(d[i])) : d[i] != form[i]) return false;
    }
    return true;
}

// A folder on /dev/shm when that is another file system than `near`.
class OtherFileSystemDir {
public:
    explicit OtherFileSystemDir(const std::string& near) {
        struct stat a, b;
        if (stat("/dev/shm", &a) != 0 || stat(near.c_str(), &b) != 0 || a.st_dev == b.st_dev) return;
        // A writable array and not a pointer to the literal, because mkdtemp replaces the six X
        // characters in place.
        char tmpl[] = "/dev/shm/xptest.XXXXXX";
        if (mkdtemp(tmpl)) m_path = tmpl;
    }
    ~OtherFileSystemDir() {
        if (!m_path.empty()) platform_layer::RemoveTree(m_path);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Result codes on which the callers skip their test instead of failing it. The bodies they pass to
// the runner return 0 for success and small positive numbers from 1 to 3 for the step that failed,
// so the two groups do not overlap.
bool Skippable(int rc) { return rc == -1 || rc == 97 || rc == 98; }

} // namespace

// --- tests, unlink, copy, move ------------------------------------------------

TEST(XpFileOps, Writable) {
    xptest::TempDir dir;
    ASSERT_TRUE(Put(dir.file("plain"), "keep me"));
    ASSERT_TRUE(MakeDir(dir.file("folder")));
    ASSERT_TRUE(Put(dir.file("locked"), "locked"));
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0444), 0);

    EXPECT_FALSE(XpIsFileWritable(dir.file("missing").c_str()));
    EXPECT_FALSE(XpIsFileWritable(dir.file("folder").c_str()));
    EXPECT_TRUE(XpIsFileWritable(dir.file("plain").c_str()));
    EXPECT_EQ(Get(dir.file("plain")), "keep me"); // opened without truncating
    EXPECT_FALSE(Exists(dir.file("missing")));    // the check creates nothing

    // Needs another user because root is not held back by permission bits and could open a 0444
    // file for writing. The outcome comes back as a return value and is judged by the EXPECT
    // below.
    int rc = xptest::RunAsUnprivileged([&] {
        if (XpIsFileWritable(dir.file("locked").c_str())) return 1;
        return 0;
    });
    if (Skippable(rc)) GTEST_SKIP() << "cannot run a child as an unprivileged user (runner code " << rc << ")";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(dir.file("locked")), "locked");
}

TEST(XpFileOps, NotSupportedDoesNothing) {
    xptest::TempDir dir;
    ASSERT_TRUE(Put(dir.file("f"), "x"));
    // The answer does not depend on the path: an existing file and an empty string give the same
    // code, and the file keeps its contents.
    EXPECT_EQ(XpFileOpNotSupported(dir.file("f").c_str()), XP_E_FILE_NOT_SUPPORTED);
    EXPECT_EQ(XpFileOpNotSupported(""), XP_E_FILE_NOT_SUPPORTED);
    EXPECT_EQ(Get(dir.file("f")), "x");
}

TEST(XpFileOps, Unlink) {
    xptest::TempDir dir;
    ASSERT_TRUE(Put(dir.file("f"), "x"));
    ASSERT_TRUE(MakeDir(dir.file("d")));
    EXPECT_EQ(XpUnlinkFile(dir.file("f").c_str()), XP_OK);
    EXPECT_FALSE(Exists(dir.file("f")));
    // A second unlink of the same name tells "not there" apart from "there but not removable",
    // which the folder below gets as XP_E_FILE_DELETE.
    EXPECT_EQ(XpUnlinkFile(dir.file("f").c_str()), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(XpUnlinkFile(dir.file("d").c_str()), XP_E_FILE_DELETE);
    EXPECT_TRUE(IsDir(dir.file("d")));
    // With false the item is not sent to the Trash, and a folder is refused just as by
    // XpUnlinkFile. The Trash tests pass true to get the other route.
    EXPECT_EQ(XpDeleteFile(dir.file("d").c_str(), false), XP_E_FILE_DELETE);
}

TEST(XpFileOps, CopyAndMoveThroughTheFileManager) {
    xptest::TempDir dir;
    ASSERT_TRUE(Put(dir.file("src.txt"), "source"));
    ASSERT_TRUE(MakeDir(dir.file("tree")));
    ASSERT_TRUE(MakeDir(dir.file("tree/sub")));
    ASSERT_TRUE(Put(dir.file("tree/sub/leaf"), "leaf"));
    ASSERT_TRUE(Put(dir.file("existing"), "old"));

    EXPECT_EQ(XpCopyFile(dir.file("src.txt").c_str(), dir.file("copy.txt").c_str()), XP_OK);
    EXPECT_EQ(Get(dir.file("copy.txt")), "source");
    EXPECT_EQ(Get(dir.file("src.txt")), "source");
    EXPECT_EQ(XpCopyFile(dir.file("tree").c_str(), dir.file("tree2").c_str()), XP_OK);
    EXPECT_EQ(Get(dir.file("tree2/sub/leaf")), "leaf");

    // An existing destination is refused; both sides stay as they were.
    EXPECT_EQ(XpCopyFile(dir.file("src.txt").c_str(), dir.file("existing").c_str()), XP_E_FILE_COPY);
    // A refused move reports the copy code too; the tests here expect no separate code for moving.
    EXPECT_EQ(XpMoveFile(dir.file("src.txt").c_str(), dir.file("existing").c_str()), XP_E_FILE_COPY);
    EXPECT_EQ(Get(dir.file("existing")), "old");
    EXPECT_EQ(Get(dir.file("src.txt")), "source");
    EXPECT_EQ(XpCopyFile(dir.file("missing").c_str(), dir.file("m2").c_str()), XP_E_FILE_COPY);
    // An empty source path must fail like a missing one and must not be taken for the current
    // folder.
    EXPECT_EQ(XpCopyFile("", dir.file("m3").c_str()), XP_E_FILE_COPY);

    EXPECT_EQ(XpMoveFile(dir.file("src.txt").c_str(), dir.file("moved.txt").c_str()), XP_OK);
    EXPECT_FALSE(Exists(dir.file("src.txt")));
    EXPECT_EQ(Get(dir.file("moved.txt")), "source");
    EXPECT_EQ(XpMoveFile(dir.file("tree2").c_str(), dir.file("tree3").c_str()), XP_OK);
    EXPECT_EQ(Get(dir.file("tree3/sub/leaf")), "leaf");
    EXPECT_FALSE(Exists(dir.file("tree2")));
}

// --- the Trash ----------------------------------------------------------------

class XpTrash : public ::testing::Test {
protected:
    void SetUp() override {
        m_data = m_dir.file("data");
        m_trash = m_data + "/Trash";
        m_env.reset(new ScopedEnv("XDG_DATA_HOME", m_data.c_str()));
    }
    xptest::TempDir m_dir;
    std::string m_data, m_trash;
    // Held by pointer because the value is known only once SetUp has built m_data. Declared last,
    // it is destroyed first, while the folder in m_dir still exists.
    std::unique_ptr<ScopedEnv> m_env;
};

TEST_F(XpTrash, FirstUseCreatesTheTrash) {
    // Before the first use the answer is an empty string and not the path the Trash would have.
    EXPECT_EQ(std::string(XpGetTrashFolder().c_str()), "");
    EXPECT_FALSE(Exists(m_data)); // looking creates nothing

    ASSERT_TRUE(Put(m_dir.file("first"), "1"));
    ASSERT_EQ(XpMoveToTrash(m_dir.file("first").c_str()), XP_OK);
    EXPECT_EQ(std::string(XpGetTrashFolder().c_str()), m_trash + "/files");
    // The empty string stands for the Trash folder itself. All three must be open to the owner
    // alone, and a missing one fails as well, because Mode then gives -1.
    for (const char* sub : {"", "/files", "/info"}) EXPECT_EQ(Mode(m_trash + sub), 0700) << sub;
    EXPECT_EQ(Get(m_trash + "/files/first"), "1");
    EXPECT_FALSE(Exists(m_dir.file("first")));
}

TEST_F(XpTrash, InfoFileNamesTheOriginalPath) {
    // Picked for the escaping: a space, a percent sign, a two-byte UTF-8 character and a hash,
    // which become %20, %25, %C3%BC and %23. The percent sign must be escaped itself, or a reader
    // would take "%c " for an escape of its own.
    const std::string name = "a b%c \xC3\xBC#.txt";
    ASSERT_TRUE(MakeDir(m_dir.file("one")));
    const std::string original = m_dir.file("one/" + name);
    ASSERT_TRUE(Put(original, "first"));
    ASSERT_EQ(XpDeleteFile(original.c_str(), true), XP_OK);

    TrashInfo info = ReadInfo(m_trash, name);
    ASSERT_TRUE(info.valid) << Get(m_trash + "/info/" + name + ".trashinfo");
    EXPECT_EQ(info.path, original);
    // Searches only for the last part, since the folders before it depend on where the temporary
    // folder lies. Letters and the dot stay unescaped.
    EXPECT_NE(info.rawPath.find("a%20b%25c%20%C3%BC%23.txt"), std::string::npos) << info.rawPath;
    EXPECT_TRUE(IsDeletionDate(info.date)) << info.date;
    EXPECT_EQ(Get(m_trash + "/files/" + name), "first");
}

// The number goes between stem and extension and starts at 2, so photo.jpg is followed by
// photo.2.jpg and photo.3.jpg. The files hold different texts and come from different folders, so
// a mix-up between an item and its info file would show.
TEST_F(XpTrash, SameNameFromAnotherFolderGetsANumberedName) {
    ASSERT_TRUE(MakeDir(m_dir.file("one")));
    ASSERT_TRUE(MakeDir(m_dir.file("two")));
    ASSERT_TRUE(MakeDir(m_dir.file("three")));
    ASSERT_TRUE(Put(m_dir.file("one/photo.jpg"), "one"));
    ASSERT_TRUE(Put(m_dir.file("two/photo.jpg"), "two"));
    ASSERT_TRUE(Put(m_dir.file("three/photo.jpg"), "three"));
    ASSERT_EQ(XpMoveToTrash(m_dir.file("one/photo.jpg").c_str()), XP_OK);
    ASSERT_EQ(XpMoveToTrash(m_dir.file("two/photo.jpg").c_str()), XP_OK);
    ASSERT_EQ(XpMoveToTrash(m_dir.file("three/photo.jpg").c_str()), XP_OK);

    EXPECT_EQ(Get(m_trash + "/files/photo.jpg"), "one");
    EXPECT_EQ(Get(m_trash + "/files/photo.2.jpg"), "two");
    EXPECT_EQ(Get(m_trash + "/files/photo.3.jpg"), "three");
    EXPECT_EQ(ReadInfo(m_trash, "photo.jpg").path, m_dir.file("one/photo.jpg"));
    EXPECT_EQ(ReadInfo(m_trash, "photo.2.jpg").path, m_dir.file("two/photo.jpg"));
    EXPECT_EQ(ReadInfo(m_trash, "photo.3.jpg").path, m_dir.file("three/photo.jpg"));
}

// A name is free only when neither files/ nor info/ uses it. Here "notes" is taken by an info file
// and "notes.2" by an item, so the new file has to end up as "notes.3", with both older entries
// unchanged.
TEST_F(XpTrash, NamesHeldByAnItemOrAnInfoFileAreNotReused) {
    // A stale info file and an item without one both keep their names.
    ASSERT_TRUE(MakeDir(m_data));
    ASSERT_TRUE(MakeDir(m_trash, 0700));
    ASSERT_TRUE(MakeDir(m_trash + "/files", 0700));
    ASSERT_TRUE(MakeDir(m_trash + "/info", 0700));
    ASSERT_TRUE(Put(m_trash + "/info/notes.trashinfo", "stale"));
    ASSERT_TRUE(Put(m_trash + "/files/notes.2", "orphan"));
    ASSERT_TRUE(Put(m_dir.file("notes"), "new"));

    std::string stored;
    ASSERT_EQ(platform_layer::MoveToTrash(m_dir.file("notes"), &stored), 0);
    EXPECT_EQ(stored, "notes.3");
    EXPECT_EQ(Get(m_trash + "/files/notes.3"), "new");
    EXPECT_EQ(Get(m_trash + "/info/notes.trashinfo"), "stale");
    EXPECT_EQ(Get(m_trash + "/files/notes.2"), "orphan");
    EXPECT_FALSE(Exists(m_trash + "/info/notes.2.trashinfo"));
    // Hidden names keep their leading dot as part of the stem.
    ASSERT_TRUE(Put(m_dir.file(".hidden"), "a"));
    ASSERT_EQ(platform_layer::MoveToTrash(m_dir.file(".hidden"), &stored), 0);
    ASSERT_TRUE(Put(m_dir.file(".hidden"), "b"));
    ASSERT_EQ(platform_layer::MoveToTrash(m_dir.file(".hidden"), &stored), 0);
    // The leading dot does not start an extension. Treating it as one would leave an empty stem
    // and give ".2.hidden", which no longer resembles the original name.
    EXPECT_EQ(stored, ".hidden.2");
}

TEST_F(XpTrash, FoldersAndMissingItems) {
    ASSERT_TRUE(MakeDir(m_dir.file("album")));
    ASSERT_TRUE(Put(m_dir.file("album/a.jpg"), "a"));
    // The slash at the end must not become part of the name: the item is stored as "album", and
    // its info file gives the path without the slash.
    EXPECT_EQ(XpMoveToTrash((m_dir.file("album") + "/").c_str()), XP_OK);
    EXPECT_EQ(Get(m_trash + "/files/album/a.jpg"), "a");
    EXPECT_EQ(ReadInfo(m_trash, "album").path, m_dir.file("album"));

    EXPECT_EQ(XpMoveToTrash(m_dir.file("absent").c_str()), XP_E_FILE_DELETE);
    // A failure must not leave an info file behind, since that would describe an item the Trash
    // does not hold and would keep the name "absent" occupied.
    EXPECT_FALSE(Exists(m_trash + "/info/absent.trashinfo"));
    EXPECT_EQ(XpMoveToTrash(""), XP_E_FILE_DELETE);
    // A folder holding the Trash cannot go into it.
    EXPECT_EQ(XpMoveToTrash(m_data.c_str()), XP_E_FILE_DELETE);
    EXPECT_TRUE(IsDir(m_trash + "/files/album"));
}

// The list is a, b, c, and b does not exist. The item before the failure stays in the Trash, as
// nothing is rolled back, and the one after it is never tried.
TEST_F(XpTrash, ListModeStopsAtTheFirstFailure) {
    ASSERT_TRUE(Put(m_dir.file("a"), "a"));
    ASSERT_TRUE(Put(m_dir.file("c"), "c"));
    std::vector<XpString> paths = {m_dir.file("a").c_str(), m_dir.file("b").c_str(), m_dir.file("c").c_str()};
    EXPECT_EQ(XpMoveFilesToTrash(paths, false), XP_E_FILE_DELETE);
    EXPECT_EQ(Get(m_trash + "/files/a"), "a");
    EXPECT_TRUE(Exists(m_dir.file("c")));
    EXPECT_FALSE(Exists(m_trash + "/files/c"));
    // An empty list is a success in both modes; one-operation mode must not look for a first path
    // that is not there.
    EXPECT_EQ(XpMoveFilesToTrash({}, false), XP_OK);
    EXPECT_EQ(XpMoveFilesToTrash({}, true), XP_OK);
}

// The folder comes from the first path alone, here f/. "y" thus means f/y, and "/elsewhere/z"
// means f/z although its own folder does not exist. A caller that mixes items of several folders
// in this mode would address the wrong files.
TEST_F(XpTrash, OneOperationModeTakesNamesFromTheFirstFolder) {
    ASSERT_TRUE(MakeDir(m_dir.file("f")));
    for (const char* n : {"x", "y", "z"}) ASSERT_TRUE(Put(m_dir.file(std::string("f/") + n), n));
    // Only the names of later paths count: they are looked up in f/.
    std::vector<XpString> paths = {m_dir.file("f/x").c_str(), "y", "/elsewhere/z"};
    EXPECT_EQ(XpMoveFilesToTrash(paths, true), XP_OK);
    for (const char* n : {"x", "y", "z"}) {
        EXPECT_EQ(Get(m_trash + "/files/" + n), n);
        EXPECT_EQ(ReadInfo(m_trash, n).path, m_dir.file(std::string("f/") + n));
    }
    // f/x has already gone to the Trash, so the same request now fails, which shows that a missing
    // item is reported in this mode too.
    EXPECT_EQ(XpMoveFilesToTrash({m_dir.file("f/x").c_str()}, true), XP_E_FILE_DELETE);
}

TEST_F(XpTrash, OneOperationModeTrashesAFolderGivenWithItsSlashNotItsParent) {
    ASSERT_TRUE(MakeDir(m_dir.file("f")));
    ASSERT_TRUE(MakeDir(m_dir.file("f/album")));
    ASSERT_TRUE(Put(m_dir.file("f/album/a.jpg"), "a"));
    ASSERT_TRUE(Put(m_dir.file("f/keep.jpg"), "k"));
    // Splitting "f/album/" at its last slash would give the folder f/album and an empty name. The
    // slash has to be dropped first, so that the folder is f and the name album, and keep.jpg
    // beside it stays.
    EXPECT_EQ(XpMoveFilesToTrash({(m_dir.file("f/album") + "/").c_str()}, true), XP_OK);
    EXPECT_EQ(Get(m_trash + "/files/album/a.jpg"), "a");
    EXPECT_EQ(Get(m_dir.file("f/keep.jpg")), "k");
    // The root names no item.
    EXPECT_EQ(XpMoveFilesToTrash({"/"}, true), XP_E_FILE_DELETE);
}

TEST_F(XpTrash, AFailedMoveLeavesTheItemAndNoInfoFile) {
    // The item's folder cannot be written by the user, so it cannot leave it.
    ASSERT_TRUE(MakeDir(m_dir.file("ro")));
    ASSERT_TRUE(Put(m_dir.file("ro/item"), "stay"));
    // Closed only after the item is inside. Taking an entry out of a folder needs write permission
    // on that folder, whatever the mode of the entry itself.
    ASSERT_EQ(chmod(m_dir.file("ro").c_str(), 0555), 0);
    ASSERT_TRUE(MakeDir(m_data));
    ASSERT_EQ(chmod(m_data.c_str(), 0777), 0); // the child makes its Trash here
    int rc = xptest::RunAsUnprivileged([&] {
        if (XpMoveToTrash(m_dir.file("ro/item").c_str()) != XP_E_FILE_DELETE) return 1;
        return 0;
    });
    if (Skippable(rc)) GTEST_SKIP() << "cannot run a child as an unprivileged user (runner code " << rc << ")";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(m_dir.file("ro/item")), "stay");
    EXPECT_TRUE(IsDir(m_trash + "/info")); // the Trash was made ...
    EXPECT_FALSE(Exists(m_trash + "/info/item.trashinfo")); // ... but holds nothing
    EXPECT_FALSE(Exists(m_trash + "/files/item"));
}

// The item has to be copied over and then deleted at its source. The link inside must arrive as a
// link with the same relative target, not as a second copy of the file it points to.
TEST_F(XpTrash, ItemOnAnotherFileSystemIsCopiedThenRemoved) {
    OtherFileSystemDir other(m_dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no /dev/shm on another file system than TMPDIR";
    const std::string tree = other.path() + "/roll";
    ASSERT_TRUE(MakeDir(tree));
    ASSERT_TRUE(MakeDir(tree + "/sub"));
    ASSERT_TRUE(Put(tree + "/sub/frame.jpg", "frame"));
    ASSERT_EQ(symlink("sub/frame.jpg", (tree + "/link").c_str()), 0);
    ASSERT_EQ(XpMoveToTrash(tree.c_str()), XP_OK);
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(Get(m_trash + "/files/roll/sub/frame.jpg"), "frame");
    char target[64] = {0};
    // readlink adds no terminator. The zeroed buffer and the size reduced by one guarantee that a
    // zero byte follows the target, which EXPECT_STREQ needs.
    ASSERT_GT(readlink((m_trash + "/files/roll/link").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "sub/frame.jpg");
    EXPECT_EQ(ReadInfo(m_trash, "roll").path, tree);
}

// Trashing a folder from another file system copies it and then removes the
// original. When some of the original cannot be removed (a read-only
// sub-folder, or the folder holding the item is read-only), the move must
// fail before anything is removed: the item stays whole where it was, and
// neither a copy nor an info file is left in the Trash.
TEST_F(XpTrash, AnItemThatCannotBeRemovedWholeStaysWhole) {
    OtherFileSystemDir other(m_dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no /dev/shm on another file system than TMPDIR";
    ASSERT_EQ(chmod(other.path().c_str(), 0777), 0);
    ASSERT_TRUE(MakeDir(m_data));
    ASSERT_EQ(chmod(m_data.c_str(), 0777), 0);  // the child makes its Trash here
    const struct {
        const char* name;
        const char* readOnly;  // relative to the case's folder
    } cases[] = {{"sub-folder", "/roll/ro"}, {"holding folder", ""}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = other.path() + "/case" + std::to_string(n++);
        const std::string roll = base + "/roll";
        // Made by the user who then trashes it; files on both sides of the
        // read-only folder, whatever order the folder lists them in.
        int rc = xptest::RunAsUnprivileged([&] {
            // The child creates the tree and so owns it; only the one closed folder can then stand
            // in the way of the removal. The numbers tell the steps apart: 1 for building, 2 for
            // chmod, 3 for an unexpected result of the move.
            if (!MakeDir(base, 0755) || !MakeDir(roll) || !Put(roll + "/a.jpg", "a") || !MakeDir(roll + "/ro") ||
                !Put(roll + "/ro/b.jpg", "b") || !Put(roll + "/z.jpg", "z"))
                return 1;
            if (chmod((base + c.readOnly).c_str(), 0555) != 0) return 2;
            if (XpMoveToTrash(roll.c_str()) != XP_E_FILE_DELETE) return 3;
            return 0;
        });
        if (Skippable(rc)) GTEST_SKIP() << "cannot run a child as an unprivileged user (runner code " << rc << ")";
        EXPECT_EQ(rc, 0);
        // A removal that began before noticing the closed folder would already have lost a.jpg or
        // z.jpg, depending on the listing order. All three files are checked for that reason.
        EXPECT_EQ(Get(roll + "/a.jpg"), "a");
        EXPECT_EQ(Get(roll + "/ro/b.jpg"), "b");
        EXPECT_EQ(Get(roll + "/z.jpg"), "z");
        EXPECT_FALSE(Exists(m_trash + "/files/roll"));
        EXPECT_FALSE(Exists(m_trash + "/info/roll.trashinfo"));
    }
}

// --- selection copy and move --------------------------------------------------

class XpSelection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeDir(m_dir.file("src")));
        ASSERT_TRUE(MakeDir(m_dir.file("dst")));
        ASSERT_TRUE(Put(src("photo.jpg"), "new photo"));
        ASSERT_TRUE(MakeDir(src("album")));
        ASSERT_TRUE(MakeDir(src("album/inner")));
        ASSERT_TRUE(Put(src("album/inner/a.jpg"), "new a"));
        ASSERT_TRUE(Put(src("say \"hi\" \\ now"), "new odd"));
        // Older items of the same names in the destination.
        ASSERT_TRUE(Put(dst("photo.jpg"), "old photo"));
        ASSERT_TRUE(MakeDir(dst("album")));
        ASSERT_TRUE(Put(dst("album/stale.jpg"), "stale"));
        ASSERT_TRUE(Put(dst("say \"hi\" \\ now"), "old odd"));
    }
    std::string src(const std::string& n) const { return m_dir.file("src/" + n); }
    std::string dst(const std::string& n) const { return m_dir.file("dst/" + n); }
    std::vector<XpString> Items() const {
        return {src("photo.jpg").c_str(), src("album").c_str(), src("say \"hi\" \\ now").c_str()};
    }
    // Nothing but the three items is left in the destination (no staging names).
    void ExpectNoLeftovers() const {
        std::vector<std::string> names;
        DIR* d = opendir(m_dir.file("dst").c_str());
        ASSERT_NE(d, nullptr);
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
        EXPECT_EQ(names.size(), 3u);
    }
    xptest::TempDir m_dir;
};

TEST_F(XpSelection, CopyReplacesAndKeepsTheSources) {
    EXPECT_EQ(XpFinderCopyFiles(Items(), m_dir.file("dst").c_str()), XP_OK);
    EXPECT_EQ(Get(dst("photo.jpg")), "new photo");
    EXPECT_EQ(Get(dst("album/inner/a.jpg")), "new a");
    EXPECT_FALSE(Exists(dst("album/stale.jpg"))); // the folder is replaced, not merged
    EXPECT_EQ(Get(dst("say \"hi\" \\ now")), "new odd");
    EXPECT_EQ(Get(src("photo.jpg")), "new photo");
    EXPECT_EQ(Get(src("album/inner/a.jpg")), "new a");
    EXPECT_EQ(Get(src("say \"hi\" \\ now")), "new odd");
    ExpectNoLeftovers();
}

TEST_F(XpSelection, MoveAcrossFolders) {
    // The destination is given with a slash at its end here and without one in the copy test; both
    // forms must lead to the same folder.
    EXPECT_EQ(XpFinderMoveFiles(Items(), (m_dir.file("dst") + "/").c_str()), XP_OK);
    EXPECT_EQ(Get(dst("photo.jpg")), "new photo");
    EXPECT_EQ(Get(dst("album/inner/a.jpg")), "new a");
    EXPECT_EQ(Get(dst("say \"hi\" \\ now")), "new odd");
    EXPECT_FALSE(Exists(src("photo.jpg")));
    EXPECT_FALSE(Exists(src("album")));
    EXPECT_FALSE(Exists(src("say \"hi\" \\ now")));
    ExpectNoLeftovers();
}

// A copy or a move is the user's everyday work: it leaves no line in the
// log, whether it succeeds or fails.
TEST_F(XpSelection, CopyAndMoveWriteNothingToTheLog) {
    // The three calls run first and the results are checked after the capture has ended. The copy
    // leaves its sources in place, so the later move still has all its items.
    testing::internal::CaptureStderr();
    const int copied = XpFinderCopyFiles(Items(), m_dir.file("dst").c_str());
    const int failed = XpFinderCopyFiles(Items(), m_dir.file("no such folder").c_str());
    const int moved = XpFinderMoveFiles(Items(), m_dir.file("dst").c_str());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(XP_OK, copied);
    EXPECT_EQ(XP_E_FILE_COPY, failed);
    EXPECT_EQ(XP_OK, moved);
    EXPECT_EQ("", log);
}

TEST_F(XpSelection, IntoTheItemsOwnFolderOrBelowItself) {
    // Destination and source are the same item: left alone.
    EXPECT_EQ(XpFinderCopyFiles(Items(), m_dir.file("src").c_str()), XP_OK);
    EXPECT_EQ(XpFinderMoveFiles(Items(), m_dir.file("src").c_str()), XP_OK);
    EXPECT_EQ(Get(src("photo.jpg")), "new photo");
    EXPECT_EQ(Get(src("album/inner/a.jpg")), "new a");

    // A folder into itself or its own sub-folder fails and changes nothing.
    EXPECT_EQ(XpFinderCopyFiles({src("album").c_str()}, src("album").c_str()), XP_E_FILE_COPY);
    EXPECT_EQ(XpFinderMoveFiles({src("album").c_str()}, src("album/inner").c_str()), XP_E_FILE_COPY);
    EXPECT_FALSE(Exists(src("album/album")));
    EXPECT_FALSE(Exists(src("album/inner/album")));
    // Replacing a folder that holds the item would destroy the item.
    ASSERT_TRUE(MakeDir(src("inner")));
    ASSERT_TRUE(MakeDir(src("inner/inner")));
    // The target is src/inner, which is the folder holding the item. Clearing the old src/inner to
    // make room would delete the source with it, so the call has to refuse before it removes
    // anything.
    EXPECT_EQ(XpFinderCopyFiles({src("inner/inner").c_str()}, src("").c_str()), XP_E_FILE_COPY);
    EXPECT_TRUE(IsDir(src("inner/inner")));
    EXPECT_EQ(Get(src("album/inner/a.jpg")), "new a");
}

// photo.jpg is replaced, "missing" fails, and album is not touched. The work done before the
// failure is kept, as in the list mode of the Trash.
TEST_F(XpSelection, StopsAtTheFirstFailingItem) {
    std::vector<XpString> items = {src("photo.jpg").c_str(), src("missing").c_str(), src("album").c_str()};
    EXPECT_EQ(XpFinderCopyFiles(items, m_dir.file("dst").c_str()), XP_E_FILE_COPY);
    EXPECT_EQ(Get(dst("photo.jpg")), "new photo");
    EXPECT_EQ(Get(dst("album/stale.jpg")), "stale"); // not reached
    EXPECT_EQ(XpFinderCopyFiles(Items(), m_dir.file("no such folder").c_str()), XP_E_FILE_COPY);
    EXPECT_EQ(XpFinderCopyFiles({}, m_dir.file("dst").c_str()), XP_OK);
}

TEST_F(XpSelection, UnwritableDestinationKeepsTheOldItems) {
    // The child may still list and search the folder but cannot create or rename entries in it.
    // Both operations must notice this before they give up an old item.
    ASSERT_EQ(chmod(m_dir.file("dst").c_str(), 0555), 0);
    int rc = xptest::RunAsUnprivileged([&] {
        if (XpFinderCopyFiles(Items(), m_dir.file("dst").c_str()) != XP_E_FILE_COPY) return 1;
        if (XpFinderMoveFiles(Items(), m_dir.file("dst").c_str()) != XP_E_FILE_COPY) return 2;
        return 0;
    });
    if (Skippable(rc)) GTEST_SKIP() << "cannot run a child as an unprivileged user (runner code " << rc << ")";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(dst("photo.jpg")), "old photo");
    EXPECT_EQ(Get(src("photo.jpg")), "new photo");
    ExpectNoLeftovers();
}

TEST_F(XpSelection, AFailedCopyNeverDestroysTheOldItem) {
    // The new album holds a file the user cannot read, so its copy fails
    // half-way; the old album of that name must survive untouched.
    ASSERT_TRUE(Put(src("album/inner/secret.jpg"), "secret"));
    ASSERT_EQ(chmod(src("album/inner/secret.jpg").c_str(), 0), 0);
    // The folder is opened to the child, so the unreadable file in the album is what makes the
    // copy fail, and photo.jpg before it can be replaced.
    ASSERT_EQ(chmod(m_dir.file("dst").c_str(), 0777), 0);
    int rc = xptest::RunAsUnprivileged([&] {
        if (XpFinderCopyFiles({src("photo.jpg").c_str(), src("album").c_str()}, m_dir.file("dst").c_str()) !=
            XP_E_FILE_COPY)
            return 1;
        return 0;
    });
    if (Skippable(rc)) GTEST_SKIP() << "cannot run a child as an unprivileged user (runner code " << rc << ")";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(dst("photo.jpg")), "new photo"); // the item before it was done
    EXPECT_EQ(Get(dst("album/stale.jpg")), "stale");
    // No part of the new album may show up inside the old one, which would happen if the copy were
    // written straight into it.
    EXPECT_FALSE(Exists(dst("album/inner")));
    ExpectNoLeftovers();
}

TEST_F(XpSelection, MoveFromAnotherFileSystem) {
    OtherFileSystemDir other(m_dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no /dev/shm on another file system than TMPDIR";
    ASSERT_TRUE(MakeDir(other.path() + "/album"));
    ASSERT_TRUE(Put(other.path() + "/album/b.jpg", "b"));
    EXPECT_EQ(XpFinderMoveFiles({(other.path() + "/album").c_str()}, m_dir.file("dst").c_str()), XP_OK);
    EXPECT_EQ(Get(dst("album/b.jpg")), "b");
    EXPECT_FALSE(Exists(dst("album/stale.jpg")));
    EXPECT_FALSE(Exists(other.path() + "/album"));
}

// Names up to the file system's limit are legal; the staging names that the
// copy and the move use on the way must still fit (the stem gives way, also
// inside a run of two-byte UTF-8 characters), and an old item of the same
// name is replaced as for any other name.
TEST_F(XpSelection, NamesAtTheNameLimitAreCopiedAndMoved) {
    const std::string twoByte = "\xC3\xA9";  // e acute
    // Grows to 252 bytes, or 126 characters, because 254 would exceed 253; with ".j" the name has
    // 254 bytes. Cutting such a stem at an arbitrary byte could split a character in two.
    std::string utf8;
    while (utf8.size() + twoByte.size() <= 253) utf8 += twoByte;
    const std::string names[] = {std::string(244, 'a'), std::string(250, 'b'), std::string(255, 'c'),
                                 utf8 + ".j"};
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::Message() << name.size() << " bytes");
        // A folder of its own for each name, so that `to` holds exactly one item and its full
        // listing can be compared at the end.
        xptest::TempDir dir;
        ASSERT_TRUE(MakeDir(dir.file("from")));
        ASSERT_TRUE(MakeDir(dir.file("to")));
        ASSERT_TRUE(Put(dir.file("from/" + name), "new"));
        ASSERT_TRUE(Put(dir.file("to/" + name), "old"));
        EXPECT_EQ(XpFinderCopyFiles({dir.file("from/" + name).c_str()}, dir.file("to").c_str()), XP_OK);
        EXPECT_EQ(Get(dir.file("to/" + name)), "new");
        EXPECT_EQ(Get(dir.file("from/" + name)), "new");

        // The source gets a new text, because after the copy both sides hold "new" and a move that
        // did nothing to the destination would go unnoticed.
        ASSERT_TRUE(Put(dir.file("from/" + name), "newer"));
        EXPECT_EQ(XpFinderMoveFiles({dir.file("from/" + name).c_str()}, dir.file("to").c_str()), XP_OK);
        EXPECT_EQ(Get(dir.file("to/" + name)), "newer");
        EXPECT_FALSE(Exists(dir.file("from/" + name)));

        // No staging item is left behind.
        std::vector<std::string> left;
        DIR* d = opendir(dir.file("to").c_str());
        ASSERT_NE(d, nullptr);
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) left.push_back(e->d_name);
        closedir(d);
        EXPECT_EQ(left, std::vector<std::string>{name});
    }
}

// A destination the user may list but not search: no staging name can even
// be examined there. Copy and move end at once with 0x8113 and change
// nothing on either side.
TEST_F(XpSelection, DestinationThatCannotBeSearchedFailsAtOnce) {
    // Read and write bits without the search bit. Looking up a name in such a folder ends with a
    // permission error and not with "no such file", so a search for a free staging name that waits
    // for the latter would never finish.
    ASSERT_EQ(chmod(m_dir.file("dst").c_str(), 0666), 0);
    int rc = xptest::RunAsUnprivileged([&] {
        if (XpFinderCopyFiles(Items(), m_dir.file("dst").c_str()) != XP_E_FILE_COPY) return 1;
        if (XpFinderMoveFiles(Items(), m_dir.file("dst").c_str()) != XP_E_FILE_COPY) return 2;
        return 0;
    });
    // Restored before the skip check, since GTEST_SKIP leaves the test at once. The checks below
    // have to look up names in dst/ again.
    ASSERT_EQ(chmod(m_dir.file("dst").c_str(), 0755), 0);
    if (Skippable(rc)) GTEST_SKIP() << "cannot run a child as an unprivileged user (runner code " << rc << ")";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(dst("photo.jpg")), "old photo");
    EXPECT_EQ(Get(dst("album/stale.jpg")), "stale");
    EXPECT_EQ(Get(src("photo.jpg")), "new photo");
    EXPECT_EQ(Get(src("album/inner/a.jpg")), "new a");
    ExpectNoLeftovers();
}

// The same for a selection moved from another file system: a source that
// cannot be removed whole is not moved at all, and the old item of that name
// in the destination stays.
TEST_F(XpSelection, MoveOfAnItemThatCannotBeRemovedWholeChangesNothing) {
    OtherFileSystemDir other(m_dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no /dev/shm on another file system than TMPDIR";
    ASSERT_EQ(chmod(other.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(m_dir.file("dst").c_str(), 0777), 0);
    const std::string album = other.path() + "/album";
    int rc = xptest::RunAsUnprivileged([&] {
        // The order matters: ro is closed last, after b.jpg has been put in it. The child owns
        // everything it makes here, so that closed folder alone blocks the removal.
        if (!MakeDir(album) || !Put(album + "/a.jpg", "a") || !MakeDir(album + "/ro") ||
            !Put(album + "/ro/b.jpg", "b") || !Put(album + "/z.jpg", "z") || chmod((album + "/ro").c_str(), 0555) != 0)
            return 1;
        if (XpFinderMoveFiles({album.c_str()}, m_dir.file("dst").c_str()) != XP_E_FILE_COPY) return 2;
        return 0;
    });
    if (Skippable(rc)) GTEST_SKIP() << "cannot run a child as an unprivileged user (runner code " << rc << ")";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(album + "/a.jpg"), "a");
    EXPECT_EQ(Get(album + "/ro/b.jpg"), "b");
    EXPECT_EQ(Get(album + "/z.jpg"), "z");
    EXPECT_EQ(Get(dst("album/stale.jpg")), "stale");
    ExpectNoLeftovers();
}
