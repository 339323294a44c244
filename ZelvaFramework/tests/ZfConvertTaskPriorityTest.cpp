/*
 * Checks how a queue of convert tasks is reordered and numbered: by the level of the destination
 * pixmap, then by overlap with the visible area, then zoom converters, then distance from its
 * centre. The tests build tasks at chosen levels and rectangles, hand them over in the wrong order
 * and compare both the new order and the priorities. No task is executed, so the converters serve
 * only as labels.
 */
#include "ZfConvertTask.h"

#include "ZfConvertTestKit.h"
#include "ZfConverterZoomImage.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zftest;

namespace {

// A task whose destination is tile `rect` of a pixmap at `level`.
struct Placed {
    Placed(int level, const XpRect& rect, const XpSharedPtr<ZfConverter>& converter)
        : pixmap(ZF_PIXMAP_DISPLAY, 1000, 1000, {rect}) {
        pixmap.pixmap->SetResolution(level);
        task = XpSharedPtr<ZfConvertTask>(
            new ZfConvertTask(XpSharedPtr<ZfDocument>(), converter, XpSharedPtr<ZfTile>(), pixmap.Tile(0)));
    }
    // Held beside the task because a tile does not keep its pixmap alive; the level set on it must
    // still be readable while the queue is sorted.
    TiledPixmap pixmap;
    XpSharedPtr<ZfConvertTask> task;
};

std::vector<int> Priorities(const ZfConvertTaskQueue& q) {
    std::vector<int> p;
    for (const XpSharedPtr<ZfConvertTask>& t : q) p.push_back(t->GetPriority());
    return p;
}

TEST(ZfPrioritizeConvertTasks, SmallLevelsFirstThenTheVisibleArea) {
    Fake plain;
    const XpRect visible(0, 0, 320, 320);
    for (int base : {0, 10000}) {
        SCOPED_TRACE(base);
        Placed outside(3, {640, 640, 960, 960}, plain.shared);
        Placed inside(3, {0, 0, 320, 320}, plain.shared);
        Placed preview(0, {8, 8, 226, 172}, plain.shared);
        ZfConvertTaskQueue q = {outside.task, inside.task, preview.task};
        ZfPrioritizeConvertTasks(q, visible, base);
        ASSERT_EQ(q.size(), 3u);
        EXPECT_TRUE(q[0] == preview.task);
        EXPECT_TRUE(q[1] == inside.task);
        EXPECT_TRUE(q[2] == outside.task);
        // Each number is the base, plus 40000 for level 0 or 10000 for level 3, plus the place
        // counted from the back: of three tasks the first gets 3 and the last 1.
        EXPECT_EQ(Priorities(q), (std::vector<int>{base + 40003, base + 10002, base + 10001}));
    }
}

TEST(ZfPrioritizeConvertTasks, ZoomFirstThenNearestToTheCentre) {
    Fake plain;
    XpSharedPtr<ZfConverter> zoom(new ZfConverterZoomImage);
    const XpRect visible(100, 100, 300, 300);  // centre (200, 200)
    Placed far(3, {500, 500, 600, 600}, plain.shared);
    Placed near(3, {320, 320, 420, 420}, plain.shared);
    // Farther from the centre than `far`, so distance alone would put it last.
    Placed zoomed(3, {640, 640, 700, 700}, zoom);
    // A composite is described by its last sub-task.
    XpSharedPtr<ZfConvertTaskComposite> chain(new ZfConvertTaskComposite(XpSharedPtr<ZfDocument>()));
    Placed first(0, {0, 0, 10, 10}, plain.shared);
    Placed last(3, {150, 150, 250, 250}, plain.shared);
    chain->AddTask(first.task);
    chain->AddTask(last.task);
    XpSharedPtr<ZfConvertTaskComposite> empty(new ZfConvertTaskComposite(XpSharedPtr<ZfDocument>()));

    ZfConvertTaskQueue q = {far.task, XpStaticPtrCast<ZfConvertTask>(empty), near.task, zoomed.task,
                            XpStaticPtrCast<ZfConvertTask>(chain)};
    ZfPrioritizeConvertTasks(q, visible, 0);
    // The empty composite: level 0, no overlap, zero rectangle.
    const std::vector<ZfConvertTask*> expected = {empty.get(), chain.get(), zoomed.task.get(), near.task.get(),
                                                  far.task.get()};
    ASSERT_EQ(q.size(), expected.size());
    for (size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i].get(), expected[i]) << i;
    EXPECT_EQ(Priorities(q), (std::vector<int>{40005, 10004, 10003, 10002, 10001}));
    EXPECT_EQ(last.task->GetPriority(), 0);  // sub-tasks keep theirs

    ZfConvertTaskQueue none;
    ZfPrioritizeConvertTasks(none, visible, 0);
    EXPECT_TRUE(none.empty());
}

}  // namespace
