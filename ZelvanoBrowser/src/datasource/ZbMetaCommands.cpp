// The queue-control commands: data requests into file commands, cancel and
// hurry-up.
#include "ZbMetaCommands.h"

#include <memory>
#include <new>

#include "ZbCommandScheduler.h"
#include "ZbFileCommands.h"

namespace {

// The Exif DateTimeOriginal: a node that has it has its tags read.
const int kDateTakenTag = 36867;

// The command that reads what the request asks for, or null when the node
// has it already or the code asks for nothing a request can.
ZbCommand* MakeCommand(int commandType, const XpSharedPtr<ZbContents>& node, ZbDatabaseAccessorFileSystem* accessor) {
    switch (commandType) {
        case zbCommandReadThumbnail:
            // A thumbnail already in the node yields null, which the caller skips, so repeated
            // requests do not queue the same read again once the data has arrived.
            return node->GetThumbnail().get() == nullptr ? new ZbCommandReadThumbnail(node, accessor) : nullptr;
        case zbCommandReadTiffTag:
            return node->GetProperty(kDateTakenTag).get() == nullptr ? new ZbCommandReadTiffTag(node, accessor)
                                                                     : nullptr;
        case zbCommandReadLargeImage:
            return node->GetLargeImage().get() == nullptr ? new ZbCommandReadLargeImage(node, accessor) : nullptr;
        // Neither histogram case looks at the node first, so each such request makes a new
        // command.
        case zbCommandCreateHistogram:
            return new ZbCommandCreateHistogram(node, XpSharedPtr<XpPixmapBase>(), accessor);
        case zbCommandReadHistogramFromDiskCache:
            return new ZbCommandReadHistogramFromDiskCache(node, accessor);
        default:
            return nullptr;
    }
}

}  // namespace

ZbCommnadCreateCommands::ZbCommnadCreateCommands(
    const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contentsList, const std::vector<ZbDataRequest>& requests,
    ZbCommandScheduler* scheduler, ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommand(zbCommandCreateCommands, 5, 1),
      m_pContentsList(contentsList),
      m_requests(requests),
      m_pScheduler(scheduler),
      m_pAccessor(accessor) {}

ZbCommnadCreateCommands::~ZbCommnadCreateCommands() {}

void ZbCommnadCreateCommands::Execute() {
    // m_pAccessor is not tested here: file commands made with a null data source return at once
    // from their own Execute.
    if (m_pContentsList.get() == nullptr || m_pScheduler == nullptr) return;
    for (const XpSharedPtr<ZbContents>& node : *m_pContentsList) {
        // A node with a child list is passed over, even if that list is empty, because only the
        // pointer is tested.
        if (node.get() == nullptr || node->GetChildren().get() != nullptr) continue;
        for (const ZbDataRequest& request : m_requests) {
            try {
                // The unique_ptr owns the new command until a shared pointer has taken it, so an
                // exception on the way frees it.
                std::unique_ptr<ZbCommand> made(MakeCommand(request.commandType, node, m_pAccessor));
                if (!made) continue;
                // This replaces the priority set by the command's constructor; a thumbnail
                // requested with 4 is queued with 4, not 3.
                made->SetPriority(request.priority);
                XpSharedPtr<ZbCommand> command(made.get());
                // The release must follow the construction of the shared pointer. Done earlier, a
                // failed allocation there could leak the command; left out, both owners would
                // delete it.
                made.release();
                (void)m_pScheduler->Schedule(command, false);
            } catch (const std::bad_alloc&) {
                // This datum is not read now; the view asks again.
            }
        }
    }
    // The queue is sorted once after both loops, not per command: 100 nodes with 2 requests each
    // add up to 200 commands but cost one sort.
    m_pScheduler->SortQueue();
}

ZbCommnadCancelCommands::ZbCommnadCancelCommands(const XpSharedPtr<ZbContents>& contents,
                                                 const std::vector<int>& types, ZbCommandScheduler* scheduler)
    : ZbCommand(zbCommandCancelCommands, 5, 1), m_pContents(contents), m_types(types), m_pScheduler(scheduler) {}

ZbCommnadCancelCommands::~ZbCommnadCancelCommands() {}

void ZbCommnadCancelCommands::Execute() {
    if (m_pScheduler == nullptr) return;
    // Each type is cancelled by a call of its own for the same node, so an empty type list cancels
    // nothing.
    for (int type : m_types) m_pScheduler->Cancel(m_pContents, type);
}

ZbCommnadHurryUpCommands::ZbCommnadHurryUpCommands(
    const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contentsList, ZbCommandScheduler* scheduler)
    : ZbCommand(zbCommandHurryUpCommands, 5, 1), m_pContentsList(contentsList), m_pScheduler(scheduler) {}

ZbCommnadHurryUpCommands::~ZbCommnadHurryUpCommands() {}

// The list is handed to the scheduler whole, without a look at its nodes here.
void ZbCommnadHurryUpCommands::Execute() {
    if (m_pScheduler == nullptr) return;
    (void)m_pScheduler->HurryUp(m_pContentsList);
}
