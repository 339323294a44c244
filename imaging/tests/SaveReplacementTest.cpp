// Every save that replaces a file, run over the same targets: a plain file,
// a link, a link to a link, a 255-byte name, a folder the user may not write
// to, and a folder holding a stale temporary file. Each save must change the
// real file (never a link), keep its permission bits, leave no file behind,
// and flush twice (file and folder); a save that fails must leave the
// target byte-identical. The routine itself is tested in the platform layer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "PlatformReplaceFile.h"
#include "TiffFixtures.h"
#include "WJX.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "XpDevelopmentParameters.h"
#include "XpIniElement.h"
#include "XpImageIoTiff.h"
#include "XpImageIoWJX.h"
#include "XpResult.h"
#include "XpTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;
using voxa_tavik::WJX;

// readlink reads the link itself and adds no terminator, so the string is built from the returned
// length. A path that is no link, or is missing, gives an empty string, which Scene takes to mean
// that there is no link to check.
std::string LinkText(const std::string& path) {
    char text[4096];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    return n > 0 ? std::string(text, size_t(n)) : std::string();
}

// Opens, turns and saves the raw file in place. A failed open skips the other two steps, and its
// status still goes through RawStatusToCode, so the caller compares one kind of code whichever
// step failed.
int RawSave(const std::string& path, int quarterTurns) {
    WJX raw;
    int status = raw.Open(path.c_str());
    if (status == voxa_tavik::kRawOk) {
        raw.SetOrientation(quarterTurns);
        status = raw.Save(nullptr, 0);
    }
    // The engine's last error is read here while raw still exists, because it belongs to that
    // object.
    return XpImageIoWJX::RawStatusToCode(status, true, raw.GetLastError());
}

// Reads the orientation back through a new WJX, so the answer comes from the file on disk and not
// from the object that saved it.
bool RawOrientationIs(const std::string& path, int quarterTurns) {
    WJX raw;
    if (raw.Open(path.c_str()) != voxa_tavik::kRawOk) return false;
    // The start value equals no orientation the tests ask for, so a GetOrientation that leaves q
    // alone counts as a mismatch.
    int q = -1;
    raw.GetOrientation(&q);
    return q == quarterTurns;
}

// Reads the tags anew from disk. The callers test the pointer for null before they use it, so an
// unreadable file fails the check instead of crashing the test.
XpSharedPtr<XpTiffTagManager> Tags(const std::string& path) {
    XpImageIoTiff io;
    return io.ReadTags(XpString(path.c_str()));
}

// Builds a one-entry settings file from nothing. The chain stops at the first step that fails, and
// its outcome is kept in ok so that the tree can be deleted before returning.
bool WriteSettings(const std::string& path, int count) {
    XpIniDict* root = XpIniDict::CreateRoot();
    const bool ok = root && root->Add("Count", XpIniElement::kInt, count) == 0 && root->Save(path.c_str()) == 0;
    XpIniDict::DeleteRoot(root);
    return ok;
}

// One way of saving: the fixture it starts from, the save, the check that
// the new contents arrived, and the codes of its failures.
struct SavePath {
    const char* name;
    // Includes the dot. Its length counts towards the 255 bytes of the long name.
    std::string extension;
    // Receives the real file's path, never a link, and runs before the permission bits are set.
    std::function<bool(const std::string& path)> make;
    // Receives the path the user would give, which may be a link, and the scene's folder, which
    // only WriteWj2 needs to find its source. Returns 0 on success.
    std::function<int(const std::string& path, const std::string& dir)> save;
    // Receives the real file's path, so a save that put a new file in place of the link fails
    // here: the real file would still hold the old contents.
    std::function<bool(const std::string& path)> saved;
    int deniedCode;      // the folder may not be written to
    int flushFailsCode;  // fsync of the new file fails (EIO)
    int renameFailsCode; // rename fails (ENOSPC)
};

// Builds the table both tests loop over, so a save added here is run over every target and through
// both failures. The fixture must differ from what the save writes, or the saved check would pass
// without a save.
std::vector<SavePath> SavePaths() {
    // The shared TIFF fixture holds orientation 1, a date and a software name, which are the three
    // tags the edits below change.
    auto tiff = [](const std::string& path) {
        tifffix::TiffBuilder b(false);
        // AsciiRaw gets its terminator by hand: 19 characters of date plus one zero byte make the
        // 20 bytes a TIFF date takes. The zero is appended as a string of length one, since inside
        // the literal it would end the text early.
        b.AddIFD({b.Short(274, {1}), b.AsciiRaw(306, "2001:01:01 00:00:00" + std::string(1, '\0')),
                  b.Ascii(305, "Some software")});
        return xptest::WriteFile(path, b.bytes());
    };
    // Fills in the codes the three tag edits share, replacing the zeros in their entries. A failed
    // flush is expected as the code for EIO here, whereas the raw saves report the general write
    // error.
    auto tagEditCodes = [](SavePath p) {
        p.deniedCode = XP_E_FILE_ACCESS;
        p.flushFailsCode = XpErrnoToCode(EIO);
        p.renameFailsCode = XP_E_FILE_NO_SPACE;
        return p;
    };
    std::vector<SavePath> paths;
    paths.push_back({"WJX save", ".wjx",
                     [](const std::string& path) {
                         return rawtest::WriteBytes(path, rawtest::BuildWjx(rawtest::WjxPlan::Default()).bytes);
                     },
                     [](const std::string& path, const std::string&) { return RawSave(path, 1); },
                     [](const std::string& path) { return RawOrientationIs(path, 1); },
                     XP_E_FILE_ACCESS, XP_E_FILE_WRITE, XP_E_FILE_NO_SPACE});
    // Asks for two quarter turns where the WJX entry asks for one, each matched by its own check.
    paths.push_back({"WJ2 save", ".wj2",
                     [](const std::string& path) {
                         return rawtest::SaveWj2(rawtest::Wj2Plan::Full({"Standard"}), path);
                     },
                     [](const std::string& path, const std::string&) { return RawSave(path, 2); },
                     [](const std::string& path) { return RawOrientationIs(path, 2); },
                     XP_E_FILE_ACCESS, XP_E_FILE_WRITE, XP_E_FILE_NO_SPACE});
    paths.push_back({"WriteWj2", ".wj2",
                     [](const std::string& path) {
                         return rawtest::SaveWj2(rawtest::Wj2Plan::Full({"Standard"}), path);
                     },
                     [](const std::string& path, const std::string& dir) {
                         // The target already holds a complete WJ2 file, and the conversion reads
                         // a different file, src.wjx. A failure must therefore leave the old WJ2
                         // in place even though the source was read without trouble.
                         XpDevelopmentParameters parameters;
                         XpImageIoWJX io;
                         return io.WriteWj2(XpString((dir + "/src.wjx").c_str()), &parameters, 1, 0, 1,
                                            XpString(path.c_str()), nullptr, nullptr);
                     },
                     [](const std::string& path) { return RawOrientationIs(path, 1); },
                     // The engine's scratch save renames first: its failure is the engine's.
                     XP_E_FILE_ACCESS, XpErrnoToCode(EIO), XP_E_FILE_NO_SPACE});
    paths.push_back(tagEditCodes({"SetOrientation", ".tif", tiff,
                                  [](const std::string& path, const std::string&) {
                                      XpImageIoTiff io;
                                      return io.SetOrientation(XpString(path.c_str()), 1);
                                  },
                                  [](const std::string& path) {
                                      XpSharedPtr<XpTiffTagManager> t = Tags(path);
                                      // Argument 1 to SetOrientation is stored as tag value 8. The
                                      // fixture holds 1, so an untouched file does not pass.
                                      return t != nullptr && t->GetIFD(0)->GetShort(274, false) == 8;
                                  },
                                  0, 0, 0}));
    paths.push_back(tagEditCodes({"SetDateTime", ".tif", tiff,
                                  [](const std::string& path, const std::string&) {
                                      XpImageIoTiff io;
                                      // Month 5 and second 9 have one digit, so the check for
                                      // "2024:05:17 13:45:09" also covers the zero padding.
                                      return io.SetDateTime(XpString(path.c_str()), XpDateTime(2024, 5, 17, 13, 45, 9));
                                  },
                                  [](const std::string& path) {
                                      XpSharedPtr<XpTiffTagManager> t = Tags(path);
                                      return t != nullptr &&
                                             t->GetIFD(0)->GetAscii(306, false) == XpString("2024:05:17 13:45:09");
                                  },
                                  0, 0, 0}));
    paths.push_back(tagEditCodes({"SetSoftware", ".tif", tiff,
                                  [](const std::string& path, const std::string&) {
                                      XpImageIoTiff io;
                                      // The new name has 8 characters and the old one 13, so
                                      // leftovers of the longer text would show in the comparison.
                                      return io.SetSoftware(XpString(path.c_str()), "Tervalon");
                                  },
                                  [](const std::string& path) {
                                      XpSharedPtr<XpTiffTagManager> t = Tags(path);
                                      return t != nullptr && t->GetIFD(0)->GetAscii(305, false) == XpString("Tervalon");
                                  },
                                  0, 0, 0}));
    // The settings tree gives 0x8500 whenever the target itself could be
    // opened for writing.
    paths.push_back({"settings tree", ".xml", [](const std::string& path) { return WriteSettings(path, 7); },
                     [](const std::string& path, const std::string&) {
                         // Saves a new tree with Count 8 over the file that make wrote with 7. The
                         // result is kept in rc because the tree must be deleted before returning.
                         XpIniDict* root = XpIniDict::CreateRoot();
                         root->Add("Count", XpIniElement::kInt, 8);
                         const int rc = root->Save(path.c_str());
                         XpIniDict::DeleteRoot(root);
                         return rc;
                     },
                     [](const std::string& path) {
                         XpIniDict d;
                         int32_t v = 0;
                         return d.Load(path.c_str()) == 0 && d.Find("Count") && d.Find("Count")->GetInt(&v) == 0 && v == 8;
                     },
                     XP_E_INI_WRITE, XP_E_INI_WRITE, XP_E_INI_WRITE});
    return paths;
}

// The order must match the names in TargetName, which is indexed by the value. A new kind also has
// to be added to the list in the first test.
enum class Target { Plain, Link, LinkToLink, LongName, ReadOnlyFolder, StaleTemporary };

const char* TargetName(Target t) {
    static const char* names[] = {"plain file", "link", "link to a link", "255-byte name", "read-only folder",
                                  "stale temporary"};
    return names[int(t)];
}

// dir/real/<name> is the file; dir/links holds the links; dir/src.wjx is
// WriteWj2's source.
struct Scene {
    // Declared first, so it is created before the other members and outlives them; every path
    // below lies inside it.
    xptest::TempDir dir;
    // real is the file itself and path is what the save is given. They differ only for the two
    // link targets.
    std::string real, path;
    std::vector<std::string> realBefore, linksBefore;
    std::string linkText;
    Bytes before;
    // An unusual mode on purpose: a new file made with the common defaults would get 0644 or 0600,
    // so 0604 survives only if the save carries the bits over.
    unsigned mode = 0604;

    // Sets up everything before taking the listings, so Check can compare the folders as they
    // stood just before the save.
    Scene(const SavePath& save, Target target) {
        // Lets the unprivileged user pass through the folder; otherwise the read-only case could
        // fail here and not at the folder under test.
        EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        EXPECT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
        EXPECT_EQ(::mkdir(dir.file("links").c_str(), 0755), 0);
        rawtest::WjxPlan source = rawtest::WjxPlan::Default();
        source.modelIndex = 7;
        source.width = 96;
        source.height = 64;
        EXPECT_TRUE(rawtest::WriteBytes(dir.file("src.wjx"), rawtest::BuildWjx(source).bytes));
        EXPECT_EQ(::chmod(dir.file("src.wjx").c_str(), 0644), 0);

        // For ".wjx" this gives 251 letters and 4 bytes of extension. At 255 bytes, the usual
        // limit for a file name, nothing can be appended to form a temporary name.
        const std::string name =
            target == Target::LongName ? std::string(255 - save.extension.size(), 'n') + save.extension : "t" + save.extension;
        real = dir.file("real/" + name);
        EXPECT_TRUE(save.make(real)) << save.name;
        if (target == Target::ReadOnlyFolder) mode = 0666;  // the unprivileged user may write the file itself
        // Set explicitly after the file exists, because the mode given at creation is reduced by
        // the umask.
        EXPECT_EQ(::chmod(real.c_str(), mode), 0);
        before = xptest::ReadFile(real);

        path = real;
        if (target == Target::Link || target == Target::LinkToLink) {
            path = dir.file("links/link" + save.extension);
            // The link's text is relative and is resolved from the links folder, not from the
            // working directory.
            EXPECT_EQ(::symlink(("../real/" + name).c_str(), path.c_str()), 0);
            if (target == Target::LinkToLink) {
                const std::string first = path;
                path = dir.file("links/link2" + save.extension);
                // The second link names the first one and not the file, so a save that follows a
                // single step would replace the first link.
                EXPECT_EQ(::symlink(first.c_str(), path.c_str()), 0);
            }
            linkText = LinkText(path);
        }
        if (target == Target::StaleTemporary) {
            for (const char* suffix : {"", ".WJ2"})
                EXPECT_TRUE(xptest::WriteFile(platform_layer::ReplaceTemporaryPath(real, suffix, 0), {'o', 'l', 'd'}));
        }
        // Taken after the stale files are made, so those must still be there after the save, and
        // any further name is a leftover.
        realBefore = xptest::ListFolder(dir.file("real"));
        linksBefore = xptest::ListFolder(dir.file("links"));
    }

    // Link, mode and folders as they were; `changed`: the new contents.
    void Check(const SavePath& save, bool changed, const std::string& label) const {
        if (changed) {
            EXPECT_TRUE(save.saved(real)) << label;
        } else {
            EXPECT_EQ(xptest::ReadFile(real), before) << label;
        }
        // If the link had been replaced by a regular file, LinkText would return an empty string
        // and the comparison would fail.
        if (!linkText.empty()) {
            EXPECT_EQ(LinkText(path), linkText) << label;
        }
        EXPECT_EQ(xptest::FileMode(real), mode) << label;
        EXPECT_EQ(xptest::ListFolder(dir.file("real")), realBefore) << label;
        EXPECT_EQ(xptest::ListFolder(dir.file("links")), linksBefore) << label;
    }
};

// Calls of the replacement that fail on demand.
int g_fsyncError = 0, g_renameError = 0;
// Behaves like the system call: with no error set it does the real work, otherwise it sets errno
// and returns -1.
int FailingFsync(int fd) {
    if (g_fsyncError == 0) return ::fsync(fd);
    errno = g_fsyncError;
    return -1;
}
// On a forced failure nothing is moved, so the finished temporary file still exists and the save
// has to remove it.
int FailingRename(const char* from, const char* to) {
    if (g_renameError == 0) return ::rename(from, to);
    errno = g_renameError;
    return -1;
}

} // namespace

// Seven saves over six targets make 42 runs, each in a new Scene so that none sees what another
// left.
TEST(SaveReplacement, EverySaveOverEveryKindOfTarget) {
    const Target targets[] = {Target::Plain,    Target::Link,           Target::LinkToLink,
                              Target::LongName, Target::ReadOnlyFolder, Target::StaleTemporary};
    for (const SavePath& save : SavePaths()) {
        for (Target target : targets) {
            const std::string label = std::string(save.name) + " / " + TargetName(target);
            Scene scene(save, target);
            if (target == Target::ReadOnlyFolder) {
                // Closed only now, because Scene itself had to create files in this folder.
                ASSERT_EQ(::chmod(scene.dir.file("real").c_str(), 0555), 0);
                // Root may write anywhere: the save runs as the unprivileged
                // user, whose exit status tells whether the code matched.
                const int rc = xptest::RunAsUnprivileged(
                    [&] { return save.save(scene.path, scene.dir.path()) == save.deniedCode ? 0 : 1; });
                ASSERT_EQ(::chmod(scene.dir.file("real").c_str(), 0755), 0);
                // The comparison is made in the child because an exit status keeps only 8 bits,
                // and a code such as 0x8500 would not fit.
                EXPECT_EQ(rc, 0) << label;
                scene.Check(save, false, label);
                continue;
            }
            // The counter keeps running from one save to the next, so only the difference belongs
            // to this save.
            const unsigned long long syncs = platform_layer::ReplaceSyncCount();
            EXPECT_EQ(save.save(scene.path, scene.dir.path()), 0) << label;
            EXPECT_EQ(platform_layer::ReplaceSyncCount() - syncs, 2u) << label << ": one flush of the file, one of the folder";
            scene.Check(save, true, label);
        }
    }
}

TEST(SaveReplacement, FailedFlushOrRenameLeavesTheTargetByteIdentical) {
    // The replacement is handed a pointer to this table, so the table must live until the pointer
    // is reset at the end of the test.
    const platform_layer::ReplaceSystemCalls failing = {FailingFsync, FailingRename};
    platform_layer::SetReplaceSystemCalls(&failing);
    for (const SavePath& save : SavePaths()) {
        for (const bool flush : {true, false}) {
            const std::string label = std::string(save.name) + (flush ? " / fsync fails" : " / rename fails");
            // A link is used so that the failures also show that the link and its folder stay as
            // they were.
            Scene scene(save, Target::Link);
            // Set after the fixture is built, so its own writes cannot fail. Only one error is
            // active at a time: in the rename case the flushes really run, and the code returned
            // belongs to the rename.
            g_fsyncError = flush ? EIO : 0;
            g_renameError = flush ? 0 : ENOSPC;
            EXPECT_EQ(save.save(scene.path, scene.dir.path()), flush ? save.flushFailsCode : save.renameFailsCode)
                << label;
            g_fsyncError = g_renameError = 0;
            scene.Check(save, false, label);
        }
    }
    // The loop uses only checks that carry on after a failure, so this reset is reached and later
    // tests get the real calls back.
    platform_layer::SetReplaceSystemCalls(nullptr);
}
