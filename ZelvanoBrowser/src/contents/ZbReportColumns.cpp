// The report view's column list as the contents nodes read it. The cell
// layout writes it while holding its own lock; the lock here is a leaf,
// never held while anything else is called.
#include "ZbViewTypes.h"

#include "XpSyncObject.h"

namespace {

struct ReportColumns {
    XpCriticalSection cs;  // guards ids
    std::vector<int> ids;
};

ReportColumns& Columns() {
    static ReportColumns columns;
    return columns;
}

} // namespace

std::vector<int> ZbGetReportColumnIds() {
    ReportColumns& columns = Columns();
    XpSingleLock lock(&columns.cs);
    return columns.ids;
}

void ZbSetReportColumnIds(const std::vector<int>& ids) {
    ReportColumns& columns = Columns();
    XpSingleLock lock(&columns.cs);
    columns.ids = ids;
}
