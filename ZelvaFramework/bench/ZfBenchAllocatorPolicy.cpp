// The framework's benchmarks run under the application's allocator policy,
// decided before main (and so before any benchmark starts a thread), as the
// application's own start-up decides it.
#include "ZfApplication.h"

namespace {

[[maybe_unused]] const bool s_allocatorPolicyApplied = (ZfApplyAllocatorPolicy(), true);

} // namespace
