// zfBatchParameters: the record of one batch run, filled by the batch dialog,
// checked and completed by ZfViewBatch::ValidateAndPrepare and copied by
// ZfViewBatch::Start. The record is never stored; the dialog keeps only the
// last export parameters per export type in its own settings files.
//
// ZfCompareSourceNames is the order of the sources of a run: the file-list
// order of the common runtime (case ignored, digit runs by value).
#pragma once

#include <vector>

#include "XpString.h"
#include "ZfDevelopmentParameters.h"
#include "ZfExportParameters.h"

struct zfBatchParameters {
    // In: the selected files (full paths) when useSelectedPathList is set.
    // Out: the source names relative to sourceFolder, in processing order.
    std::vector<XpString> sourcePathList;
    // In: the folder to convert. Out: the folder the source names are
    // relative to.
    XpString sourceFolder;
    // Out: one target name per source, relative to targetFolder.
    std::vector<XpString> targetPathList;
    // The folder that receives the converted files (a full path).
    XpString targetFolder;
    // Convert the selected files instead of a folder.
    bool useSelectedPathList = false;
    // With a folder: include its subfolders, recursively.
    bool includeSubFolders = false;
    // Output type (1 WJ2, 2 JPEG, 3 TIFF), colour space, bit count, quality.
    ZfExportParameters exportParams;
    // Apply developParams to every source before it is saved.
    bool useDevelopParams = false;
    ZfDevelopmentParameters developParams;
    // Name the targets from prefix and a running number.
    bool usePrefix = false;
    XpString prefix;
};

// True when `a` sorts before `b` in a file list (XpPathCompareNames < 0).
bool ZfCompareSourceNames(const XpString& a, const XpString& b);
