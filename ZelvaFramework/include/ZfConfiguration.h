// ZfConfiguration: the framework settings that survive a restart, kept in
// "config.xml" of the application's preferences folder: the registered
// send-to applications, the parameter pool (named development parameter
// sets), the working colour space, the monitor-profile settings and the
// palettes' transparency.
//
// Loading is all or nothing for the counts and the scalars; a damaged entry
// of either list is dropped and the others move up. The object is changed
// on the main thread only; the monitor-profile settings, which the views
// read on the notification threads when they request a display, are read
// and written under a lock of their own.
#pragma once

#include <mutex>
#include <vector>

#include "XpSerialize.h"
#include "XpString.h"
#include "ZfDevelopmentParameters.h"
#include "ZfExportParameters.h"

class ZfConfiguration : public XpSerialize {
public:
    // Empty lists, no working colour space (0), colour management off with
    // the system's display profile as path (when it has a description and a
    // path), opaque palettes at 100 % active and 70 % inactive.
    ZfConfiguration();
    ~ZfConfiguration() override;

    int GetRegisteredApplicationCount() const { return static_cast<int>(m_registeredApplications.size()); }
    // The entry inside the list; null for an index outside it.
    ZfExportParameters* GetRegisteredApplication(int index);
    // Replaces the entry; nothing for an index outside the list.
    void SetRegisteredApplication(int index, const ZfExportParameters& application);
    // Appends a copy; its index.
    int AddRegisteredApplication(const ZfExportParameters& application);
    // Erases the entry; nothing for an index outside the list.
    void RemoveRegisteredApplication(int index);
    void ClearRegisteredApplications() { m_registeredApplications.clear(); }

    int GetParameterPoolCount() const { return static_cast<int>(m_parameterPool.size()); }
    // The entry inside the pool; null for an index outside it.
    ZfDevelopmentParameters* GetParameterPoolEntry(int index);
    int AddParameterPoolEntry(const ZfDevelopmentParameters& parameters);
    void RemoveParameterPoolEntry(int index);

    // 0 none chosen, 1 sRGB, 2 Adobe RGB (1998). The setters store without a
    // check.
    int GetWorkingColorSpace() const { return m_workingColorSpace; }
    void SetWorkingColorSpace(int colorSpace) { m_workingColorSpace = colorSpace; }
    bool GetUseMonitorProfile() const;
    void SetUseMonitorProfile(bool use);
    // A copy, taken under the lock: a path changed meanwhile on the main
    // thread is never read half replaced.
    XpString GetMonitorProfilePath() const;
    void SetMonitorProfilePath(const XpString& path);
    bool GetUseTransparentPalette() const { return m_useTransparentPalette != 0; }
    void SetUseTransparentPalette(bool use) { m_useTransparentPalette = use ? 1 : 0; }
    int GetActivePaletteAlpha() const { return m_activePaletteAlpha; }
    void SetActivePaletteAlpha(int alpha) { m_activePaletteAlpha = alpha; }
    int GetInactivePaletteAlpha() const { return m_inactivePaletteAlpha; }
    void SetInactivePaletteAlpha(int alpha) { m_inactivePaletteAlpha = alpha; }

    // Reads the child "Configuration": 0, or 0x8000 with nothing changed
    // when it, a count or a scalar is missing or mistyped.
    int Read(XpIniElement* node) override;
    // Adds "Configuration" with everything: 0, or 0x8000 at the first
    // failure (what was written stays; the caller then saves nothing).
    int Write(XpIniElement* node) override;

private:
    std::vector<ZfExportParameters> m_registeredApplications;
    std::vector<ZfDevelopmentParameters> m_parameterPool;
    int m_workingColorSpace;
    int m_useMonitorProfile;        // guarded by m_monitorLock
    XpString m_monitorProfilePath;  // guarded by m_monitorLock
    mutable std::mutex m_monitorLock;
    int m_useTransparentPalette;
    int m_activePaletteAlpha;
    int m_inactivePaletteAlpha;
};
