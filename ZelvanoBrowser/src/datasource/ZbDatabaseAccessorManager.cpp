// The accessor manager: registration by scheme, routing by URL and the
// once-only initialisation of each accessor.
#include "ZbDatabaseAccessorManager.h"

#include <new>
#include <tuple>

#include "XpResult.h"
#include "ZbUrl.h"

ZbDatabaseAccessorManager::ZbDatabaseAccessorManager() {}

ZbDatabaseAccessorManager::~ZbDatabaseAccessorManager() {
    // Each accessor is destroyed while its map entry still stands; clear() then only drops entries
    // that hold nothing.
    for (auto& entry : m_databaseAccessorMap) entry.second.accessor.reset();
    m_databaseAccessorMap.clear();
}

int ZbDatabaseAccessorManager::RegisterDatabaseAccessor(const char* scheme, ZbDatabaseAccessor* accessor) {
    if (scheme == nullptr || accessor == nullptr) return ZB_E_BAD_ARGUMENT;
    // Ownership is taken before anything can fail, so every return below either stores the
    // accessor or deletes it. The null check above returns earlier, which leaves a non-null
    // accessor with the caller.
    std::unique_ptr<ZbDatabaseAccessor> offered(accessor);
    try {
        // The entry is built in place because its std::once_flag can be neither copied nor moved.
        // When the scheme is taken, emplace leaves the stored entry, its accessor and its flag
        // untouched.
        const auto inserted = m_databaseAccessorMap.emplace(std::piecewise_construct, std::forward_as_tuple(scheme),
                                                            std::forward_as_tuple());
        if (!inserted.second) return ZB_E_SCHEME_REGISTERED;  // `offered` deletes it
        inserted.first->second.accessor = std::move(offered);
        return ZB_OK;
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
}

ZbDatabaseAccessor* ZbDatabaseAccessorManager::GetDatabaseAccessor(const XpString& url) {
    const auto found = m_databaseAccessorMap.find(ZbUrlGetScheme(url));
    if (found == m_databaseAccessorMap.end()) return nullptr;
    ZbDatabaseAccessor* accessor = found->second.accessor.get();
    // Routing threads that meet here together wait for the one that
    // initialises; all of them see the finished accessor afterwards.
    std::call_once(found->second.initialized, [accessor] {
        // The result is dropped, and a normal return uses up the flag: an accessor whose
        // Initialize failed is still handed out and is not initialised again here. An exception
        // would leave the flag unset, so the next routed call would try again. The IsInitialized
        // check spares an accessor that was already initialised elsewhere.
        if (accessor->IsInitialized() == 0) (void)accessor->Initialize();
    });
    return accessor;
}

// Sets *code on every path, so callers may pass an uninitialised variable; they read it only when
// the result is null.
ZbDatabaseAccessor* ZbDatabaseAccessorManager::RouteFirst(const std::vector<XpString>& urls, int* code) {
    if (urls.empty()) {
        *code = ZB_E_BAD_ARGUMENT;
        return nullptr;
    }
    ZbDatabaseAccessor* accessor = GetDatabaseAccessor(urls.front());
    *code = accessor != nullptr ? ZB_OK : ZB_E_NO_DATA_SOURCE;
    return accessor;
}

int ZbDatabaseAccessorManager::AddContents(const XpString& url) {
    ZbDatabaseAccessor* accessor = GetDatabaseAccessor(url);
    return accessor != nullptr ? accessor->AddContents(url) : 0;
}

int ZbDatabaseAccessorManager::StartEnumeration(const XpString& url, int argument) {
    ZbDatabaseAccessor* accessor = GetDatabaseAccessor(url);
    // The argument passes through uninterpreted; the file-system accessor, for one, takes it as
    // its readTags switch.
    return accessor != nullptr ? accessor->StartEnumeration(url, argument) : ZB_E_NO_DATA_SOURCE;
}

int ZbDatabaseAccessorManager::RequestData(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contents,
                                           const std::vector<ZbDataRequest>& requests) {
    // The order matters: each test makes the next one legal, and GetUrl below needs a first node.
    // Empty nodes further back are not looked for and reach the accessor.
    if (contents.get() == nullptr || contents->empty() || contents->front().get() == nullptr)
        return ZB_E_BAD_ARGUMENT;
    ZbDatabaseAccessor* accessor = GetDatabaseAccessor(contents->front()->GetUrl());
    return accessor != nullptr ? accessor->RequestData(contents, requests) : ZB_E_NO_DATA_SOURCE;
}

int ZbDatabaseAccessorManager::CopyContents(const std::vector<XpString>& urls, const XpString& destinationUrl) {
    int code;
    ZbDatabaseAccessor* accessor = RouteFirst(urls, &code);
    return accessor != nullptr ? accessor->CopyContents(urls, destinationUrl) : code;
}

int ZbDatabaseAccessorManager::MoveContents(const std::vector<XpString>& urls, const XpString& destinationUrl) {
    int code;
    ZbDatabaseAccessor* accessor = RouteFirst(urls, &code);
    return accessor != nullptr ? accessor->MoveContents(urls, destinationUrl) : code;
}

int ZbDatabaseAccessorManager::DeleteContents(const std::vector<XpString>& urls) {
    int code;
    ZbDatabaseAccessor* accessor = RouteFirst(urls, &code);
    return accessor != nullptr ? accessor->DeleteContents(urls) : code;
}

int ZbDatabaseAccessorManager::RotateContents(const XpString& url, int rotation) {
    ZbDatabaseAccessor* accessor = GetDatabaseAccessor(url);
    return accessor != nullptr ? accessor->RotateContents(url, rotation) : ZB_E_NO_DATA_SOURCE;
}

int ZbDatabaseAccessorManager::CopyDevelopmentParameters(const XpString& url) {
    ZbDatabaseAccessor* accessor = GetDatabaseAccessor(url);
    return accessor != nullptr ? accessor->CopyDevelopmentParameters(url) : ZB_E_NO_DATA_SOURCE;
}

// Nothing is kept here between copy and paste. Each call is routed by its own URL, so a copy under
// one scheme and a paste under another reach different accessors.
int ZbDatabaseAccessorManager::PasteDevelopmentParameters(const XpString& url) {
    ZbDatabaseAccessor* accessor = GetDatabaseAccessor(url);
    return accessor != nullptr ? accessor->PasteDevelopmentParameters(url) : ZB_E_NO_DATA_SOURCE;
}
