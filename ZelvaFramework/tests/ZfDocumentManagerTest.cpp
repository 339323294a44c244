// The document manager: types by extension, export paths, the list's front,
// lookups by path, removal that frees the document, and the list used from
// several threads at once.
#include <gtest/gtest.h>

#include <atomic>

#include "XpSharedPtr.h"
#include "XpStress.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentReaderWJX.h"

namespace {

// Checks the static path and type helpers against tables, then takes a manager of its own through
// creation, lookup, reordering and removal. CreateDocument picks the type from the path, attaches
// a reader and puts the document at one end of the list, whose front entry is the active document.
// Because a reader and its document hold each other, RemoveDocument has to part them, which the
// list test observes through a weak pointer. The stress test repeats the same calls from several
// threads and expects an empty list at the end.
TEST(ZfDocumentManager, TypesFollowTheExtensionInAnyCase) {
    struct Case {
        const char* path;
        int type;
    } const cases[] = {
        {"/a/b/IMG.wjx", 1}, {"/a/b/IMG.Wj2", 1}, {"x.jpe", 2},  {"x.JPEG", 2}, {"/p/x.jpg", 2},
        {"x.tif", 3},        {"x.TIFF", 3},       {"x.raw", 0},  {"/p/name", 0}, {"/a.b/x", 0},
        {"/a.jpg/x", 0},     {"x.txt", 0},        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.type, ZfDocumentManager::GetDocumentTypeFromPath(c.path)) << c.path;

    // dynamic_cast gives null both for an empty pointer and for a reader of another class, so one
    // check covers both.
    EXPECT_NE(nullptr, dynamic_cast<ZfDocumentReaderWJX*>(ZfDocumentManager::CreateReader(1).get()));
    EXPECT_NE(nullptr, dynamic_cast<ZfDocumentReaderJPEG*>(ZfDocumentManager::CreateReader(2).get()));
    EXPECT_NE(nullptr, dynamic_cast<ZfDocumentReaderTIFF*>(ZfDocumentManager::CreateReader(3).get()));
    // 0 is what the table above expects for an unknown extension; 4 and -1 lie just outside the
    // known types.
    for (int type : {0, 4, -1}) EXPECT_EQ(nullptr, ZfDocumentManager::CreateReader(type).get()) << type;
}

// The extension starts at the last dot of the file name, so the dot in the folder /p.d stays and
// a.b.tif becomes a.b.JPG. Type 0 has no extension to add: the old one is just cut off.
TEST(ZfDocumentManager, ExportPathsTakeTheTypesExtension) {
    struct Case {
        const char* path;
        int type;
        const char* exportPath;
    } const cases[] = {
        {"/p/q/IMG.WJX", 1, "/p/q/IMG.WJ2"}, {"/p/q/IMG.WJX", 2, "/p/q/IMG.JPG"},
        {"/p/q/IMG.WJX", 3, "/p/q/IMG.TIF"}, {"/p/q/IMG.WJX", 0, "/p/q/IMG"},
        {"/p.d/q/IMG", 2, "/p.d/q/IMG.JPG"}, {"/p/q/a.b.tif", 2, "/p/q/a.b.JPG"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.exportPath, ZfDocumentManager::GetExportPath(c.path, c.type).c_str()) << c.path << " " << c.type;
}

TEST(ZfDocumentManager, ListOrderLookupsAndRemoval) {
    ZfDocumentManager manager;
    EXPECT_EQ(0, manager.GetDocumentCount());
    EXPECT_EQ(nullptr, manager.GetActiveDocument().get());
    EXPECT_EQ(nullptr, manager.GetDocumentAt(0).get());
    // The extension .txt gives type 0, so nothing is created; the count below shows that a refused
    // call leaves no entry behind.
    EXPECT_EQ(nullptr, manager.CreateDocument("/tmp/notes.txt", true).get());
    EXPECT_EQ(nullptr, manager.CreateDocumentOfType(0, true).get());
    EXPECT_EQ(0, manager.GetDocumentCount());

    // With true the newcomer goes to the front, so B ends up before A.
    XpSharedPtr<ZfDocument> a = manager.CreateDocument("/x/A.jpg", true);
    XpSharedPtr<ZfDocument> b = manager.CreateDocument("/x/B.tif", true);
    XpSharedPtr<ZfDocument> c = manager.CreateDocument("/x/C.wjx", false);  // batch-style: at the back
    ASSERT_NE(nullptr, a.get());
    EXPECT_EQ(zfDocumentTypeTiff, b->GetType());
    EXPECT_STREQ("/x/C.wjx", c->GetPath().c_str());
    EXPECT_NE(nullptr, c->GetReader().get());
    // b, a, c
    EXPECT_EQ(b, manager.GetActiveDocument());
    EXPECT_EQ(a, manager.GetDocumentAt(1));
    EXPECT_EQ(c, manager.GetDocumentAt(2));
    EXPECT_EQ(nullptr, manager.GetDocumentAt(3).get());
    EXPECT_EQ(nullptr, manager.GetDocumentAt(-1).get());

    EXPECT_EQ(a, manager.FindDocumentByPath("/X/a.JPG"));  // case-only difference
    // Both .jpg and .jpeg mean type 2, but the lookup compares whole paths and ignores just the
    // case.
    EXPECT_EQ(nullptr, manager.FindDocumentByPath("/x/A.jpeg").get());

    // Moving the front one or one not in the list changes nothing.
    XpSharedPtr<ZfDocument> stranger(new ZfDocument(zfDocumentTypeJpeg));
    manager.MoveToFront(b);
    manager.MoveToFront(stranger);
    EXPECT_EQ(b, manager.GetDocumentAt(0));
    EXPECT_EQ(a, manager.GetDocumentAt(1));
    // Taking the last one to the front turns b, a, c into c, b, a; the others keep their order.
    manager.MoveToFront(c);
    EXPECT_EQ(c, manager.GetActiveDocument());
    EXPECT_EQ(b, manager.GetDocumentAt(1));
    EXPECT_EQ(a, manager.GetDocumentAt(2));

    // Removal empties the reader (it holds the document), so the document is
    // freed with its last outside reference.
    XpWeakPtr<ZfDocument> weak(c);
    // The result is 1 for a document taken out and 0 for one not in the list, so a second removal
    // gives 0.
    EXPECT_EQ(0, manager.RemoveDocument(stranger));
    EXPECT_EQ(1, manager.RemoveDocument(c));
    EXPECT_EQ(0, manager.RemoveDocument(c));
    EXPECT_EQ(nullptr, c->GetReader().get());
    EXPECT_EQ(2, manager.GetDocumentCount());
    // If the list or the reader still held a reference, Promote would return the document here.
    c = XpSharedPtr<ZfDocument>();
    EXPECT_EQ(nullptr, weak.Promote().get());
    EXPECT_EQ(1, manager.RemoveDocument(a));
    EXPECT_EQ(1, manager.RemoveDocument(b));
}

// Two threads create, look up, move and remove documents of their own
// while a third reads the list; every document must come and go whole.
TEST(ZfDocumentManagerStress, TwoThreadsChangeTheListWhileAThirdReadsIt) {
    ZfDocumentManager manager;
    std::atomic<int> failures{0};
    // The returned lambda outlives this call, so it keeps its own copy of the folder. Separate
    // folders keep paths such as /one/7.jpg and /two/7.jpg apart, so a lookup can match just the
    // thread's own document.
    auto changer = [&](const std::string folder) {
        return [&manager, &failures, folder](long round) {
            const std::string path = folder + std::to_string(round) + ".jpg";
            // Even rounds insert at the front and odd ones at the back, so both ends change while
            // the other threads work.
            XpSharedPtr<ZfDocument> d = manager.CreateDocument(path.c_str(), round % 2 == 0);
            if (manager.FindDocumentByPath(path.c_str()) != d) ++failures;
            manager.MoveToFront(d);
            if (manager.RemoveDocument(d) != 1) ++failures;
        };
    };
    xptest::StressRunner runner;
    runner.Add(changer("/one/"));
    runner.Add(changer("/two/"));
    runner.Add([&](long) {
        // Each changer has at most one document listed at a time, so index 2 is past the end. An
        // empty pointer is a valid answer, and d keeps a document alive that its changer removes
        // meanwhile.
        for (int i = 0; i < 3; ++i) {
            XpSharedPtr<ZfDocument> d = manager.GetDocumentAt(i);
            if (d.get() != nullptr && d->GetPath().IsEmpty()) ++failures;
        }
        (void)manager.GetActiveDocument();
        (void)manager.GetDocumentCount();
    });
    // Created before Run, so that its 120 seconds cover the whole run.
    xptest::Watchdog watchdog(std::chrono::seconds(120), "document manager stress");
    runner.Run();
    EXPECT_EQ(0, failures.load());
    // Each round removes what it created, so an entry left here would mean a lost or doubled
    // change to the list.
    EXPECT_EQ(0, manager.GetDocumentCount());
}

} // namespace
