// The accessor manager: owns the registered data sources, one per URL scheme,
// and routes every operation of the browser core to the accessor of the URL's
// scheme (a list argument by its first element), initialising an accessor
// once, on the first operation routed to it.
//
// Threads: accessors are registered on one thread before anything is routed;
// afterwards the map only is read, by the main thread and by the notification
// delivery thread (the view model's data requests). The first routed call
// initialises its accessor exactly once, whichever threads route at the same
// time; the others wait until it has finished.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "XpSharedPtr.h"
#include "XpString.h"
#include "ZbContents.h"
#include "ZbCommandType.h"
#include "ZbDatabaseAccessor.h"

class ZbDatabaseAccessorManager {
public:
    ZbDatabaseAccessorManager();
    // Deletes every registered accessor, in scheme order. Nothing may be
    // routed any more, and no command may still run on an accessor (the
    // browser core stops its command worker first).
    virtual ~ZbDatabaseAccessorManager();

    ZbDatabaseAccessorManager(const ZbDatabaseAccessorManager&) = delete;
    ZbDatabaseAccessorManager& operator=(const ZbDatabaseAccessorManager&) = delete;

    // Routing operations: the accessor's result, or ZB_E_NO_DATA_SOURCE when
    // no accessor serves the scheme (also for a URL without "://"; schemes
    // match case for case). The list forms give ZB_E_BAD_ARGUMENT for an
    // empty list (or an empty first node) and reach no accessor; the other
    // elements go to the first element's accessor whatever their scheme.
    [[nodiscard]] virtual int StartEnumeration(const XpString& url, int argument);
    [[nodiscard]] virtual int RequestData(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contents,
                                          const std::vector<ZbDataRequest>& requests);
    [[nodiscard]] virtual int CopyContents(const std::vector<XpString>& urls, const XpString& destinationUrl);
    [[nodiscard]] virtual int MoveContents(const std::vector<XpString>& urls, const XpString& destinationUrl);
    [[nodiscard]] virtual int DeleteContents(const std::vector<XpString>& urls);
    [[nodiscard]] virtual int RotateContents(const XpString& url, int rotation);
    [[nodiscard]] virtual int CopyDevelopmentParameters(const XpString& url);
    [[nodiscard]] virtual int PasteDevelopmentParameters(const XpString& url);

    // Takes over `accessor` (made with new) under `scheme`: 0.
    // ZB_E_SCHEME_REGISTERED when the scheme is taken: the accessor offered
    // is deleted at once and the first one stays. ZB_E_BAD_ARGUMENT for a
    // null scheme or accessor (nothing is taken over). XP_E_NO_MEMORY when
    // the entry cannot be made (the accessor is deleted). Not while anything
    // is routed.
    [[nodiscard]] int RegisterDatabaseAccessor(const char* scheme, ZbDatabaseAccessor* accessor);
    // The accessor of the URL's scheme, initialised (by this call when it is
    // the first); null when no accessor serves the scheme. The manager keeps
    // owning it; it lives until the manager goes.
    ZbDatabaseAccessor* GetDatabaseAccessor(const XpString& url);
    // The accessor's AddContents; 0 ("not there") when no accessor serves
    // the scheme.
    [[nodiscard]] int AddContents(const XpString& url);

private:
    struct Entry {
        std::unique_ptr<ZbDatabaseAccessor> accessor;
        std::once_flag initialized;
    };

    // The accessor of a list's first URL, or null; *code tells why not.
    ZbDatabaseAccessor* RouteFirst(const std::vector<XpString>& urls, int* code);

    // Keyed by XpString's strcmp order: schemes match exactly.
    std::map<XpString, Entry> m_databaseAccessorMap;
};
