// The order of a conversion's tasks: small previews first, then the tiles in
// and near the visible area, so that the window fills from a rough picture
// to the sharp one where the user looks.
#include "ZfConvertTask.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ZfConverterZoomImage.h"
#include "ZfPixmap.h"

namespace {

// The step lets the level outweigh the running number a between conversions: a level 0 task gets
// 30000 more than a level 3 task, so a moderately higher base does not put a full-size tile ahead
// of a preview.
constexpr int kLevelStep = 10000;
constexpr int kTopLevelSteps = 4;

struct SortRecord {
    XpSharedPtr<ZfConvertTask> task;
    int level;
    int overlap;
    int zoom;
    XpRect rect;
};

// The task must not be null. An empty composite describes itself and, having neither converter nor
// tile, keeps level 0, no overlap and no zoom.
SortRecord Describe(const XpSharedPtr<ZfConvertTask>& task, const XpRect& visible) {
    SortRecord record{task, 0, 0, 0, XpRect()};
    XpSharedPtr<ZfConvertTask> described = task;
    ZfConvertTaskComposite* composite = dynamic_cast<ZfConvertTaskComposite*>(task.get());
    if (composite != nullptr && !composite->IsEmpty()) described = composite->GetTask(composite->GetTaskCount() - 1);

    record.zoom = dynamic_cast<ZfConverterZoomImage*>(described->GetConverter().get()) != nullptr ? 1 : 0;
    XpSharedPtr<ZfTile> tile = described->GetDestinationTile();
    if (tile.get() != nullptr) {
        record.rect = tile->GetRect();
        record.overlap = record.rect.Intersects(visible) ? 1 : 0;
        // The tile does not keep its pixmap alive; when the pixmap has gone, the level stays 0 and
        // the task sorts among the first.
        XpSharedPtr<ZfPixmap> pixmap = tile->GetPixmap().Promote();
        if (pixmap.get() != nullptr) record.level = pixmap->GetResolution();
    }
    return record;
}

}  // namespace

void ZfPrioritizeConvertTasks(ZfConvertTaskQueue& tasks, const XpRect& visible, int base) {
    std::vector<SortRecord> records;
    records.reserve(tasks.size());
    for (const XpSharedPtr<ZfConvertTask>& task : tasks) records.push_back(Describe(task, visible));

    // Sums of opposite edges are twice the centre, so nothing is halved or rounded: edges 0 and
    // 101 give 101, not 50. The wider type keeps the sums from overflowing.
    const long long X = static_cast<long long>(visible.left) + visible.right;
    const long long Y = static_cast<long long>(visible.top) + visible.bottom;
    auto distance = [X, Y](const XpRect& r) {
        return std::llabs(static_cast<long long>(r.left) + r.right - X) +
               std::llabs(static_cast<long long>(r.top) + r.bottom - Y);
    };
    // std::sort is not stable, so tasks equal in all four keys may end up in either order.
    std::sort(records.begin(), records.end(), [&](const SortRecord& a, const SortRecord& b) {
        if (a.level != b.level) return a.level < b.level;
        if (a.overlap != b.overlap) return a.overlap > b.overlap;
        if (a.zoom != b.zoom) return a.zoom > b.zoom;
        return distance(a.rect) < distance(b.rect);
    });

    // With base 100 and two tasks of levels 0 and 3, a starts at 102 and the priorities are 40102
    // and 10101.
    int a = base + static_cast<int>(records.size());
    tasks.clear();
    for (const SortRecord& record : records) {
        tasks.push_back(record.task);
        record.task->SetPriority(a + (kTopLevelSteps - record.level) * kLevelStep);
        --a;
    }
}
