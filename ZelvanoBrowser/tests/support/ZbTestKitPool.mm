// The browser test kit's autorelease pool for threads a test starts itself.
#include "ZbTestKit.h"

#include "XpAutoreleasePool.h"

namespace zbtest {

void RunInAutoreleasePool(const std::function<void()>& body) {
    XpAutoreleasePool pool;
    body();
}

} // namespace zbtest
