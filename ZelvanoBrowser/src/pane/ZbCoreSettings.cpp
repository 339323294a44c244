// The browser's persistent settings over the "FileBrowser" sub-key of the
// application's registry, and the scoped sub-key they open for each call.
#include "ZbCoreSettings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZbRegistryKey.h"
#include "ZbViewTypes.h"
#include "ZfApplication.h"

// ---- ZbRegistryKey ----

ZbRegistryKey::ZbRegistryKey(const char* name, Access access)
    : m_pKey(access == kReadWrite ? ZfOpenRegistryKeyReadWrite(name) : ZfOpenRegistryKeyReadOnly(name)) {}

ZbRegistryKey::~ZbRegistryKey() { XpRegCloseKey(m_pKey); }

// ---- ZbCoreSettings ----

namespace {

const char kSubKey[] = "FileBrowser";

const char kPath[] = "Path";
const char kViewMode[] = "ViewMode";
const char kSliderPos[] = "SliderPos";
const char kShowOnlyRaw[] = "ShowOnlyRaw";
const char kHistory[] = "History";
const char kOrder[] = "Order";
// Its presence, not its value, tells a stored column list from none, so a stored empty list is not
// taken for a missing one.
const char kColumnExist[] = "ColumnExist";
// One flat array of texts, with id and width alternating: id 0, width 0, id 1, width 1 and so on.
const char kColumn[] = "Column";

constexpr int kDefaultViewMode = zbViewModeDetail;
constexpr int kDefaultSliderPos = 0;
constexpr bool kDefaultShowOnlyRaw = true;
constexpr int kDefaultOrder = zbColumnFileName;

// The report view's columns until the user has stored others.
const int kDefaultReportColumns[] = {
    zbColumnImage,          zbColumnFileName,     zbColumnFileType,      zbColumnDateTimeOriginal,
    zbColumnModificationDate, zbColumnFNumber,    zbColumnShutterSpeed,  zbColumnIsoSpeed,
    zbColumnLightSource,    zbColumnExposureBias, zbColumnFlash,         zbColumnColorSpace,
    zbColumnMake,           zbColumnModel,
};
constexpr int kDefaultColumnWidth = 140;
// The two date columns are wider: a date and time in the platform's short
// format ("28 May, 2024 20:48") does not fit the 120 points of text that a
// 140-pixel column leaves between its margins, and would be cut in the middle.
constexpr int kDefaultDateColumnWidth = 160;

int DefaultColumnWidth(int id) {
    return id == zbColumnDateTimeOriginal || id == zbColumnModificationDate ? kDefaultDateColumnWidth
                                                                             : kDefaultColumnWidth;
}

// Each view mode keeps its own slider position; mode 2, for instance, is stored under
// "SliderPos_2".
XpString SliderPosName(int viewMode) {
    XpString name;
    name.Format("%s_%d", kSliderPos, viewMode);
    return name;
}

// The fallback covers both a registry that cannot be opened and a value not stored yet. A stored
// number is returned as it is, without a range check, so callers must cope with any int.
int ReadInt(const char* name, int fallback) {
    ZbRegistryKey key(kSubKey, ZbRegistryKey::kRead);
    if (!key.IsOpen() || !key->Exists(name)) return fallback;
    return key->GetInt(name);
}

// A failed open or write is dropped silently, and the caller is not told. The key closes on
// return, so each call is a complete write of its own.
void WriteInt(const char* name, int value) {
    ZbRegistryKey key(kSubKey, ZbRegistryKey::kReadWrite);
    if (key.IsOpen()) (void)key->SetInt(name, value);
}

// The decimal number the whole text spells (leading blanks allowed); 0 for
// any other text and for numbers outside int.
int DecimalOrZero(const XpString& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would otherwise reject a good number.
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    // In order: no digits at all, text left after the number ("140px" gives 0, not 140), a number
    // outside long, and one that fits a 64-bit long but not an int.
    if (end == start || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

// The default folder as a POSIX path: Pictures when it is a folder, else
// home. Nothing is created.
XpString DefaultFolder() {
    XpString folder = XpGetSpecialFolder(kXpFolderPictures, false);
    // Home is not tested here, so the result may still not be a folder; GetDefaultPath tests it
    // again for that reason.
    if (!XpIsDirectory(folder)) folder = XpGetSpecialFolder(kXpFolderHome, false);
    return folder;
}

} // namespace

ZbCoreSettings* ZbCoreSettings::GetInstance() {
    static ZbCoreSettings instance;
    return &instance;
}

// Empty when neither Pictures nor home is a folder. Otherwise the folder goes through the same
// conversion that GetHistory applies to its entries, so the two can be compared.
XpString ZbCoreSettings::GetDefaultPath() const {
    const XpString folder = DefaultFolder();
    return XpIsDirectory(folder) ? XpPathFromUserPath(folder) : XpString();
}

XpString ZbCoreSettings::GetPath() const {
    XpString path;
    {
        // The inner scope closes the key before the file system is asked about the folder.
        ZbRegistryKey key(kSubKey, ZbRegistryKey::kRead);
        if (key.IsOpen() && key->Exists(kPath)) path = key->GetString(kPath);
    }
    // A stored folder that is gone gives way to the default for this call only. The stored value
    // is not overwritten, so it counts again once the folder is back.
    if (path.IsEmpty() || !XpIsDirectory(path)) path = DefaultFolder();
    return path;
}

void ZbCoreSettings::SetPath(const XpString& posixPath) {
    ZbRegistryKey key(kSubKey, ZbRegistryKey::kReadWrite);
    if (key.IsOpen()) (void)key->SetString(kPath, posixPath);
}

int ZbCoreSettings::GetViewMode() const { return ReadInt(kViewMode, kDefaultViewMode); }

void ZbCoreSettings::SetViewMode(int viewMode) { WriteInt(kViewMode, viewMode); }

int ZbCoreSettings::GetSliderPos(int viewMode) const { return ReadInt(SliderPosName(viewMode), kDefaultSliderPos); }

void ZbCoreSettings::SetSliderPos(int viewMode, int position) { WriteInt(SliderPosName(viewMode), position); }

bool ZbCoreSettings::GetShowOnlyRaw() const {
    ZbRegistryKey key(kSubKey, ZbRegistryKey::kRead);
    if (!key.IsOpen() || !key->Exists(kShowOnlyRaw)) return kDefaultShowOnlyRaw;
    return key->GetBool(kShowOnlyRaw);
}

void ZbCoreSettings::SetShowOnlyRaw(bool showOnlyRaw) {
    ZbRegistryKey key(kSubKey, ZbRegistryKey::kReadWrite);
    if (key.IsOpen()) (void)key->SetBool(kShowOnlyRaw, showOnlyRaw);
}

// Filters on reading, not on writing: the stored list keeps its entries, and a folder that is
// missing now reappears in the result when it exists again.
std::vector<XpString> ZbCoreSettings::GetHistory() const {
    std::vector<XpString> stored;
    {
        ZbRegistryKey key(kSubKey, ZbRegistryKey::kRead);
        if (key.IsOpen()) stored = key->GetStringArray(kHistory);
    }
    std::vector<XpString> history;
    for (const XpString& entry : stored) {
        const XpString folder = XpPathFromUserPath(entry);
        if (!XpIsDirectory(folder)) continue;
        // Compared after the conversion, so two spellings that convert to one path count once. The
        // first occurrence keeps its place: A, B, A gives A, B.
        if (std::find(history.begin(), history.end(), folder) == history.end()) history.push_back(folder);
    }
    // The result has at least one entry, but that entry is an empty string when GetDefaultPath
    // finds no folder.
    if (history.empty()) history.push_back(GetDefaultPath());
    return history;
}

void ZbCoreSettings::SetHistory(const std::vector<XpString>& paths) {
    ZbRegistryKey key(kSubKey, ZbRegistryKey::kReadWrite);
    if (key.IsOpen()) (void)key->SetStringArray(kHistory, paths);
}

int ZbCoreSettings::GetOrder() const { return ReadInt(kOrder, kDefaultOrder); }

void ZbCoreSettings::SetOrder(int columnId) { WriteInt(kOrder, columnId); }

// Both lists are replaced and come back with equal lengths, so callers may index them together.
void ZbCoreSettings::GetReportColumns(std::vector<int>& ids, std::vector<int>& widths) const {
    ZbRegistryKey key(kSubKey, ZbRegistryKey::kRead);
    if (key.IsOpen() && key->Exists(kColumnExist)) {
        const std::vector<XpString> texts = key->GetStringArray(kColumn);
        // Rounds down, so an id without its width is ignored: five texts give two columns.
        const size_t count = texts.size() / 2;
        ids.resize(count);
        widths.resize(count);
        for (size_t i = 0; i < count; ++i) {
            // A text that is no number becomes 0 instead of being skipped, which keeps ids and
            // widths in step.
            ids[i] = DecimalOrZero(texts[2 * i]);
            widths[i] = DecimalOrZero(texts[2 * i + 1]);
        }
        // Also reached with no pairs stored: both lists are then empty and the defaults are not
        // used.
        return;
    }
    ids.assign(std::begin(kDefaultReportColumns), std::end(kDefaultReportColumns));
    widths.clear();
    // Built from the ids just assigned, so the widths follow their order: 160 for the two date
    // columns, 140 for the others.
    for (int id : ids) widths.push_back(DefaultColumnWidth(id));
}

// Writes the pairs first and the marker after them. The marker is set even when there are no
// pairs, so GetReportColumns then returns empty lists and not the defaults.
void ZbCoreSettings::SetReportColumns(const std::vector<int>& ids, const std::vector<int>& widths) {
    ZbRegistryKey key(kSubKey, ZbRegistryKey::kReadWrite);
    if (!key.IsOpen()) return;
    // Only complete pairs are stored; three ids with two widths give four texts, and the third id
    // is dropped.
    const size_t count = ids.size() < widths.size() ? ids.size() : widths.size();
    std::vector<XpString> texts;
    texts.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        XpString id, width;
        id.Format("%d", ids[i]);
        width.Format("%d", widths[i]);
        texts.push_back(id);
        texts.push_back(width);
    }
    (void)key->SetStringArray(kColumn, texts);
    (void)key->SetBool(kColumnExist, true);
}
