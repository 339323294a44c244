// The framework configuration and its "config.xml" form.
#include "ZfConfiguration.h"

#include "XpFileOperation.h"
#include "XpIccProfile.h"
#include "XpResult.h"

namespace {

const char kNodeName[] = "Configuration";
const char kApplicationCount[] = "RegisteredApplicationCount";
const char kApplicationEntry[] = "RegisteredApplication_%d";
const char kPoolCount[] = "ParameterPoolCount";
const char kPoolEntry[] = "ParameterPool_%d";
constexpr int kDefaultActiveAlpha = 100;
constexpr int kDefaultInactiveAlpha = 70;

// The format must hold exactly one %d: "ParameterPool_%d" with index 2 gives "ParameterPool_2".
// Reading and writing both build their keys here, so the names agree.
XpString EntryKey(const char* format, int index) {
    XpString key;
    key.Format(format, index);
    return key;
}

// The sign is tested before the cast, so a negative index is never converted to a huge unsigned
// one. An empty list refuses every index.
bool InRange(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

// Reads the entries 0 to count - 1 that are present and readable, in order.
template <class T>
std::vector<T> ReadEntries(XpIniElement* dict, const char* format, int count) {
    // Gaps close up: with a count of 3 and entry 1 missing, entries 0 and 2 land at indices 0 and
    // 1. A count of zero or less gives an empty list.
    std::vector<T> entries;
    for (int i = 0; i < count; ++i) {
        XpIniElement* entry = dict->Find(EntryKey(format, i));
        if (entry == nullptr || entry->GetType() != XpIniElement::kDict) continue;
        T value;
        // An entry that fails to read is dropped alone; the rest of the list still loads.
        if (value.Read(entry) == 0) entries.push_back(value);
    }
    return entries;
}

// Adds a dictionary per entry, into which the entry writes itself.
template <class T>
bool WriteEntries(XpSerialize& writer, XpIniElement* dict, const char* countKey, const char* format,
                  std::vector<T>& entries) {
    // The count goes first and must equal the number of entries, because ReadEntries looks for no
    // key beyond it.
    if (!writer.WriteInt(dict, countKey, static_cast<int32_t>(entries.size()))) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const XpString key = EntryKey(format, static_cast<int>(i));
        if (dict->Add(key, XpIniElement::kDict, 0) != 0) return false;
        // Add is used only for its status, so the new dictionary is looked up by its key before
        // the entry fills it.
        XpIniElement* entry = dict->Find(key);
        if (entry == nullptr || entries[i].Write(entry) != 0) return false;
    }
    return true;
}

} // namespace

ZfConfiguration::ZfConfiguration()
    : m_workingColorSpace(0), m_useMonitorProfile(0), m_useTransparentPalette(0),
      m_activePaletteAlpha(kDefaultActiveAlpha), m_inactivePaletteAlpha(kDefaultInactiveAlpha) {
    XpProfileInfo display = XpGetDefaultDisplayProfile();
    // The path is taken only when the display profile has both a description and a path; otherwise
    // it stays empty. The use flag starts at 0 either way.
    if (!display.description.IsEmpty() && !display.path.IsEmpty()) m_monitorProfilePath = display.path;
}

ZfConfiguration::~ZfConfiguration() = default;

// The pointer leads into the vector itself, so adding or removing an application, or a successful
// Read, can leave it dangling. Fetch it again after such a call.
ZfExportParameters* ZfConfiguration::GetRegisteredApplication(int index) {
    return InRange(index, m_registeredApplications.size()) ? &m_registeredApplications[index] : nullptr;
}

void ZfConfiguration::SetRegisteredApplication(int index, const ZfExportParameters& application) {
    if (InRange(index, m_registeredApplications.size())) m_registeredApplications[index] = application;
}

// Returns the new entry's index, which holds until an entry before it is removed or the list is
// replaced.
int ZfConfiguration::AddRegisteredApplication(const ZfExportParameters& application) {
    m_registeredApplications.push_back(application);
    return static_cast<int>(m_registeredApplications.size()) - 1;
}

// Later entries move down by one: after removing index 1 of three, the former index 2 is index 1.
// An index out of range changes nothing.
void ZfConfiguration::RemoveRegisteredApplication(int index) {
    if (InRange(index, m_registeredApplications.size()))
        m_registeredApplications.erase(m_registeredApplications.begin() + index);
}

// The same lifetime rule holds as for GetRegisteredApplication: changes to the pool can invalidate
// the pointer.
ZfDevelopmentParameters* ZfConfiguration::GetParameterPoolEntry(int index) {
    return InRange(index, m_parameterPool.size()) ? &m_parameterPool[index] : nullptr;
}

int ZfConfiguration::AddParameterPoolEntry(const ZfDevelopmentParameters& parameters) {
    m_parameterPool.push_back(parameters);
    return static_cast<int>(m_parameterPool.size()) - 1;
}

void ZfConfiguration::RemoveParameterPoolEntry(int index) {
    if (InRange(index, m_parameterPool.size())) m_parameterPool.erase(m_parameterPool.begin() + index);
}

// Everything is read into locals first and stored only once all required keys were found, so a
// failed Read leaves the configuration as it was. A missing count is an error, while a missing or
// unreadable list entry is merely skipped.
int ZfConfiguration::Read(XpIniElement* node) {
    XpIniElement* dict = node ? node->Find(kNodeName) : nullptr;
    if (dict == nullptr) return XP_E_GENERIC;

    int32_t applicationCount = 0;
    if (!ReadInt(dict, kApplicationCount, &applicationCount)) return XP_E_GENERIC;
    std::vector<ZfExportParameters> applications =
        ReadEntries<ZfExportParameters>(dict, kApplicationEntry, applicationCount);

    int32_t poolCount = 0;
    if (!ReadInt(dict, kPoolCount, &poolCount)) return XP_E_GENERIC;
    std::vector<ZfDevelopmentParameters> pool = ReadEntries<ZfDevelopmentParameters>(dict, kPoolEntry, poolCount);

    int32_t workingColorSpace = 0, useMonitorProfile = 0, useTransparentPalette = 0;
    int32_t activeAlpha = 0, inactiveAlpha = 0;
    XpString profilePath;
    // All six keys are required; the chain stops at the first that cannot be read.
    const bool scalars = ReadInt(dict, "WorkingColorSpace", &workingColorSpace) &&
                         ReadInt(dict, "UseMonitorProfile", &useMonitorProfile) &&
                         ReadString(dict, "MonitorProfilePath", &profilePath) &&
                         ReadInt(dict, "UseTransparentPalette", &useTransparentPalette) &&
                         ReadInt(dict, "ActivePaletteAlpha", &activeAlpha) &&
                         ReadInt(dict, "InactivePaletteAlpha", &inactiveAlpha);
    if (!scalars) return XP_E_GENERIC;

    // The swap hands the old entries to the locals, which destroy them on return.
    m_registeredApplications.swap(applications);
    m_parameterPool.swap(pool);
    m_workingColorSpace = workingColorSpace;
    // Held until return, so the locked getters cannot see the new path before the matching flag is
    // set. The file check below therefore also runs under this lock.
    std::lock_guard<std::mutex> monitor(m_monitorLock);
    m_monitorProfilePath = profilePath;
    m_activePaletteAlpha = activeAlpha;
    m_inactivePaletteAlpha = inactiveAlpha;
    m_useTransparentPalette = useTransparentPalette != 0 ? 1 : 0;
    // A profile that has gone switches colour management off; the path stays.
    m_useMonitorProfile = useMonitorProfile != 0 && XpFileExists(profilePath) ? 1 : 0;
    return 0;
}

bool ZfConfiguration::GetUseMonitorProfile() const {
    std::lock_guard<std::mutex> monitor(m_monitorLock);
    return m_useMonitorProfile != 0;
}

void ZfConfiguration::SetUseMonitorProfile(bool use) {
    std::lock_guard<std::mutex> monitor(m_monitorLock);
    m_useMonitorProfile = use ? 1 : 0;
}

// The returned string is built while the lock is still held, so a concurrent SetMonitorProfilePath
// cannot change it halfway.
XpString ZfConfiguration::GetMonitorProfilePath() const {
    std::lock_guard<std::mutex> monitor(m_monitorLock);
    return m_monitorProfilePath;
}

void ZfConfiguration::SetMonitorProfilePath(const XpString& path) {
    std::lock_guard<std::mutex> monitor(m_monitorLock);
    m_monitorProfilePath = path;
}

// Mirrors Read key by key under one new dictionary. A failure part way removes nothing, so the
// node may be left with an incomplete dictionary.
int ZfConfiguration::Write(XpIniElement* node) {
    if (node == nullptr || node->Add(kNodeName, XpIniElement::kDict, 0) != 0) return XP_E_GENERIC;
    XpIniElement* dict = node->Find(kNodeName);
    if (dict == nullptr) return XP_E_GENERIC;
    // The two monitor values come through their getters, which each take m_monitorLock. Do not
    // hold that lock around this chain: std::mutex is not recursive, and the getters would block.
    const bool written =
        WriteEntries(*this, dict, kApplicationCount, kApplicationEntry, m_registeredApplications) &&
        WriteEntries(*this, dict, kPoolCount, kPoolEntry, m_parameterPool) &&
        WriteInt(dict, "WorkingColorSpace", m_workingColorSpace) &&
        WriteInt(dict, "UseMonitorProfile", GetUseMonitorProfile() ? 1 : 0) &&
        WriteString(dict, "MonitorProfilePath", GetMonitorProfilePath()) &&
        WriteInt(dict, "UseTransparentPalette", m_useTransparentPalette != 0 ? 1 : 0) &&
        WriteInt(dict, "ActivePaletteAlpha", m_activePaletteAlpha) &&
        WriteInt(dict, "InactivePaletteAlpha", m_inactivePaletteAlpha);
    return written ? 0 : XP_E_GENERIC;
}
