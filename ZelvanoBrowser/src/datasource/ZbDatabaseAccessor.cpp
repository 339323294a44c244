// The data-source interface's shared part: its three collaborators, the
// initialised flag and the contents factory.
#include "ZbDatabaseAccessor.h"

#include <memory>
#include <new>

#include "ZbUrl.h"

ZbDatabaseAccessor::ZbDatabaseAccessor(ZbCommandScheduler* scheduler, ZbContentsNotificationSender* sender,
                                       ZbContentsTree* tree)
    : m_pCommandScheduler(scheduler), m_pNotificationSender(sender), m_pContentsTree(tree), m_initialized(0) {}

ZbDatabaseAccessor::~ZbDatabaseAccessor() {}

int ZbDatabaseAccessor::Initialize() {
    m_initialized.store(1);
    return ZB_OK;
}

int ZbDatabaseAccessor::IsInitialized() const { return m_initialized.load(); }

XpSharedPtr<ZbContents> ZbDatabaseAccessor::CreateContents(const XpString& name, const XpSharedPtr<ZbContents>& parent) {
    try {
        std::unique_ptr<ZbContents> node;
        if (ZbUrlIsFolder(name))
            node.reset(new ZbContentsComposite(name, parent));
        else
            node.reset(new ZbContentsItem(name, parent));
        // The node stays with `node` until the shared pointer has its counter.
        XpSharedPtr<ZbContents> shared(node.get());
        node.release();
        return shared;
    } catch (const std::bad_alloc&) {
        return XpSharedPtr<ZbContents>();
    }
}
