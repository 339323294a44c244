// The file commands: the type, priority and cancelable flag each one gets,
// the node and image each keeps alive for as long as it lives, and a purge
// that leaves only the disk-cache save among them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "XpPixmap.h"
#include "ZbCommandQueue.h"
#include "ZbFileCommands.h"

namespace {

XpSharedPtr<ZbContents> Node(const char* name) {
    return XpSharedPtr<ZbContents>(new ZbContentsItem(name, XpSharedPtr<ZbContents>()));
}

XpSharedPtr<XpPixmapBase> Image() {
    // The pixmap has no pixels; it is needed only as an object whose references can be counted.
    return XpSharedPtr<XpPixmapBase>(new XpPixmapRGBA8());
}

// One row for each command class: the expected values and a factory. The factory returns a bare
// new object, so the caller must wrap it in a shared pointer at once.
struct Kind {
    const char* name;
    int type, priority, cancelable;
    // Every factory takes both the node and the image so that the tests can treat all rows alike;
    // rows that have no use for the image leave that parameter unnamed.
    std::function<ZbCommand*(const XpSharedPtr<ZbContents>&, const XpSharedPtr<XpPixmapBase>&)> make;
};

const std::vector<Kind>& Kinds() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // for every test.
    static const std::vector<Kind> kinds = {
        {"enumerate", 0x101, 5, 1,
         [](const XpSharedPtr<ZbContents>& n, const XpSharedPtr<XpPixmapBase>&) -> ZbCommand* {
             // The last argument is null here and in the other rows, which leaves the commands
             // without a data source, so the test can execute them harmlessly.
             return new ZbCommandEnumFiles(n, 1, nullptr);
         }},
        {"file info", 0x102, 3, 1,
         [](const XpSharedPtr<ZbContents>& n, const XpSharedPtr<XpPixmapBase>&) -> ZbCommand* {
             return new ZbCommandReadFileInfo(n, nullptr);
         }},
        {"thumbnail", 0x103, 3, 1,
         [](const XpSharedPtr<ZbContents>& n, const XpSharedPtr<XpPixmapBase>&) -> ZbCommand* {
             return new ZbCommandReadThumbnail(n, nullptr);
         }},
        {"tags", 0x104, 3, 1,
         [](const XpSharedPtr<ZbContents>& n, const XpSharedPtr<XpPixmapBase>&) -> ZbCommand* {
             return new ZbCommandReadTiffTag(n, nullptr);
         }},
        {"large image", 0x105, 2, 1,
         [](const XpSharedPtr<ZbContents>& n, const XpSharedPtr<XpPixmapBase>&) -> ZbCommand* {
             return new ZbCommandReadLargeImage(n, nullptr);
         }},
        {"full image", 0x106, 3, 1,
         [](const XpSharedPtr<ZbContents>& n, const XpSharedPtr<XpPixmapBase>&) -> ZbCommand* {
             return new ZbCommandReadFullImage(n, nullptr);
         }},
        {"create histogram", 0x107, 3, 1,
         [](const XpSharedPtr<ZbContents>& n, const XpSharedPtr<XpPixmapBase>& image) -> ZbCommand* {
             return new ZbCommandCreateHistogram(n, image, nullptr);
         }},
        {"cached histogram", 0x108, 3, 1,
         [](const XpSharedPtr<ZbContents>& n, const XpSharedPtr<XpPixmapBase>&) -> ZbCommand* {
             return new ZbCommandReadHistogramFromDiskCache(n, nullptr);
         }},
        {"save to cache", 0x109, 1, 0,
         [](const XpSharedPtr<ZbContents>& n, const XpSharedPtr<XpPixmapBase>& image) -> ZbCommand* {
             // This row and "create histogram" are the two that pass the image on, which the
             // reference counts in the next test rely on. It is also the only row with a
             // cancelable flag of 0.
             return new ZbCommandSaveDiskCache(n, image, XpFileStamp(), nullptr);
         }},
    };
    return kinds;
}

TEST(ZbFileCommandsTest, EachCommandCarriesItsTypePriorityAndCancelableFlag) {
    for (const Kind& kind : Kinds()) {
        const XpSharedPtr<ZbContents> node = Node("a.wjx");
        // The shared pointer takes over the bare command and frees it at the end of each round.
        XpSharedPtr<ZbCommand> command(kind.make(node, Image()));
        EXPECT_EQ(kind.type, command->GetCommandType()) << kind.name;
        EXPECT_EQ(kind.priority, command->GetPriority()) << kind.name;
        EXPECT_EQ(kind.cancelable, command->GetCancelable()) << kind.name;
        EXPECT_FALSE(command->IsQueueControl()) << kind.name;
        EXPECT_EQ(node.get(), command->GetContents().get()) << kind.name;
        command->Execute();  // without a data source: nothing happens
    }
}

TEST(ZbFileCommandsTest, ACommandKeepsItsNodeAndImageUntilItIsReleased) {
    for (const Kind& kind : Kinds()) {
        XpSharedPtr<ZbContents> node = Node("b.jpg");
        XpSharedPtr<XpPixmapBase> image = Image();
        // The counts are taken before the command exists, so the checks compare differences and do
        // not depend on the starting number.
        const int nodeRefs = node.UseCount(), imageRefs = image.UseCount();
        {
            XpSharedPtr<ZbCommand> command(kind.make(node, image));
            EXPECT_EQ(nodeRefs + 1, node.UseCount()) << kind.name;
            // Only the types 0x107 and 0x109 hold the image, so its count rises by one for them
            // and stays the same for the other seven.
            const bool keepsImage = kind.type == 0x107 || kind.type == 0x109;
            EXPECT_EQ(imageRefs + (keepsImage ? 1 : 0), image.UseCount()) << kind.name;
            // The tree (here: the test) lets go of the node; the command's
            // node is still the same, whole node.
            const ZbContents* address = node.get();
            // From here the command's reference is the only one left. Had the command kept a plain
            // pointer, the node would be destroyed at this line.
            node = XpSharedPtr<ZbContents>();
            const XpSharedPtr<ZbContents> kept = command->GetContents();
            // Stops the test on a mismatch, because the next check dereferences the node.
            ASSERT_EQ(address, kept.get()) << kind.name;
            EXPECT_STREQ("b.jpg", kept->GetUrl().c_str()) << kind.name;
            // Hands the reference back to the outer variable before the scope ends. When the
            // command and the local copy are gone, the node survives with its starting count,
            // which is what the check after the block compares.
            node = kept;
        }
        EXPECT_EQ(nodeRefs, node.UseCount()) << kind.name;
        EXPECT_EQ(imageRefs, image.UseCount()) << kind.name;
    }
}

TEST(ZbFileCommandsTest, APurgeLeavesOnlyTheDiskCacheSave) {
    ZbCommandQueue queue;
    const XpSharedPtr<ZbContents> node = Node("c.wj2");
    // Queues one command of each of the nine kinds, all sharing one node but each given its own
    // image.
    for (const Kind& kind : Kinds()) queue.Push(XpSharedPtr<ZbCommand>(kind.make(node, Image())), true);
    EXPECT_TRUE(queue.Purge());
    const XpSharedPtr<ZbCommand> left = queue.Pop();
    // Must hold before the type is read, since an empty result would be dereferenced there.
    ASSERT_NE(nullptr, left.get());
    EXPECT_EQ(zbCommandSaveDiskCache, left->GetCommandType());
    // A single Pop empties the queue, so exactly one of the nine commands outlived the purge.
    EXPECT_TRUE(queue.IsEmpty());
}

} // namespace
