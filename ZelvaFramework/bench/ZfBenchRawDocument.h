// A raw document for a benchmark: a camera file of the given size written
// into a fresh temporary folder and opened through the controller of the
// application this makes. Null when any step fails; `path` names the file.
#pragma once

#include <cstdlib>
#include <string>

#include "WjxBuilder.h"
#include "ZfApplication.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"

namespace zfbench {

inline XpSharedPtr<ZfDocument> OpenRawDocument(int width, int height, std::string* path) {
    ZfCreateApplication();
    char folder[] = "/tmp/zf_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) return XpSharedPtr<ZfDocument>();
    *path = std::string(folder) + "/bench.wjx";
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    plan.modelIndex = 7;  // a model without a size check
    plan.width = width;
    plan.height = height;
    if (!rawtest::WriteBytes(*path, rawtest::BuildWjx(plan).bytes)) return XpSharedPtr<ZfDocument>();
    int error = 0;
    return ZfGetDocumentController()->OpenDocument(path->c_str(), &error);
}

} // namespace zfbench
