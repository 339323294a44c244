// ZbCoreSettings: the browser's choices kept between runs (view mode, the
// size slider of each view mode, the raw-only filter, the folder history,
// the sort key and the report view's columns). They live in the sub-key
// "FileBrowser" of the application's registry, that is in the user defaults
// under "1.0/FileBrowser/<name>".
//
// The object holds nothing itself: each getter opens the sub-key for reading
// and each setter for writing, and closes it again at once, so every change
// is stored when the setter returns. Without an application or registry
// (the sub-key cannot be opened) getters give the defaults and setters do
// nothing; that is not reported. Called on the main thread.
#pragma once

#include <vector>

#include "XpString.h"

class ZbCoreSettings {
public:
    // The process's one instance, made on first use and kept until exit.
    static ZbCoreSettings* GetInstance();

    ZbCoreSettings() = default;
    virtual ~ZbCoreSettings() = default;
    ZbCoreSettings(const ZbCoreSettings&) = delete;
    ZbCoreSettings& operator=(const ZbCoreSettings&) = delete;

    // The user's Pictures folder when it exists as a folder, else the home
    // folder, as the path this platform shows ("/home/me/Pictures",
    // XpPathFromUserPath's form). Nothing is created; empty only when the
    // home folder does not exist either.
    XpString GetDefaultPath() const;

    // "Path": a folder as a POSIX path. A stored path that is empty or is
    // not an existing folder gives the default folder, as a POSIX path too.
    XpString GetPath() const;
    void SetPath(const XpString& posixPath);

    // "ViewMode" (ZbViewMode); 1 (detail) by default.
    int GetViewMode() const;
    void SetViewMode(int viewMode);

    // "SliderPos_<view mode>": the size slider's position in that view
    // mode; 0 by default.
    int GetSliderPos(int viewMode) const;
    void SetSliderPos(int viewMode, int position);

    // "ShowOnlyRaw": show WJX and WJ2 files only; true by default.
    bool GetShowOnlyRaw() const;
    void SetShowOnlyRaw(bool showOnlyRaw);

    // "History": the folders of the browser window's folder list as the
    // paths this platform shows (XpPathFromUserPath's form), the one shown
    // last first. Entries stored in the colon form of older settings are
    // read as that form; entries that are no longer folders are left out,
    // and a folder stored twice (in both forms, say) is listed once, where
    // it came first; the others keep their order. When none is left the list
    // is the default folder alone, so it is never empty. The stored list is
    // not changed by reading it. SetHistory stores the list as given.
    std::vector<XpString> GetHistory() const;
    void SetHistory(const std::vector<XpString>& paths);

    // "Order": the sort key (ZbColumnId); 3 (file name) by default.
    int GetOrder() const;
    void SetOrder(int columnId);

    // The report view's columns: ids (ZbColumnId) and widths in pixels, one
    // each per column, replacing the vectors' contents. Until columns have
    // been stored ("ColumnExist" absent) these are the 14 default columns of
    // 140 pixels, the two date columns 160; afterwards what "Column" holds ("%d" texts, id and width
    // per column; a text that is not a number reads 0, an odd last text is
    // dropped; no "Column" at all gives no columns).
    void GetReportColumns(std::vector<int>& ids, std::vector<int>& widths) const;
    // Stores one column per id that has a width (extra ids or widths are
    // left out) and marks the columns as stored.
    void SetReportColumns(const std::vector<int>& ids, const std::vector<int>& widths);
};
