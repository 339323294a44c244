// The thumbnail disk cache on any file contents: the loader indexes the
// private copy, then every slot's (type, path) found in the bytes is looked
// up, validated and read through its slot view.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sched.h>

#include "FuzzSupport.h"
#include "XpDiskCache.h"
#include "XpSyncObject.h"

namespace {

// The cache with a wait for its loader that does not sleep (the look-ups
// poll every 50 ms, which would make every input take that long).
class Cache : public XpDiskCache {
public:
    explicit Cache(const XpString& path) : XpDiskCache(path) {}
    void WaitLoaded()
    {
        for (;;) {
            {
                XpSingleLock lock(&m_csIndex);
                if (m_loaded) return;
            }
            sched_yield();
        }
    }
};

[[noreturn]] void Broken(const char* what, long long value)
{
    std::fprintf(stderr, "xp-fuzz: %s (%lld)\n", what, value);
    std::abort();
}

std::string Field(const uint8_t* data, size_t size, size_t at, size_t room)
{
    if (at >= size) return std::string();
    const size_t n = std::min(room, size - at);
    const void* zero = std::memchr(data + at, 0, n);
    return std::string(reinterpret_cast<const char*>(data + at),
                       zero ? static_cast<const uint8_t*>(zero) - (data + at) : n);
}

void LookUp(XpDiskCache& cache, const std::string& path, const std::string& type)
{
    (void)cache.IsValid(path.c_str(), type.c_str());
    XpSharedPtr<XpDiskCacheFile> view = cache.OpenEntry(path.c_str(), type.c_str(), true);
    if (view.get() == nullptr) return;
    const long long length = view->GetSize();
    if (length < 0 || length > XP_DISKCACHE_DATA_SIZE) Broken("slot data length", length);
    std::vector<uint8_t> buffer(XP_DISKCACHE_DATA_SIZE);
    long long got = 0;
    (void)view->Read(buffer.data(), static_cast<long long>(buffer.size()), &got);
    if (got < 0 || got > length) Broken("bytes read from a slot", got);
    XpDateTime created, modified, accessed;
    (void)view->GetTimes(&created, &modified, &accessed);
    (void)view->IsValid();
    (void)view->GetName();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpfuzz::StartGnustep();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* pool = xpfuzz::PushPool();
    {
        const std::string file = xpfuzz::WriteTemp("cache", data, size);
        Cache cache(XpString(file.c_str()));
        cache.WaitLoaded();
        for (size_t slot = 0; slot < size && slot < 16 * size_t(XP_DISKCACHE_SLOT_SIZE);
             slot += XP_DISKCACHE_SLOT_SIZE) {
            LookUp(cache, Field(data, size, slot, XP_DISKCACHE_PATH_SIZE - 1),
                   Field(data, size, slot + 552, XP_DISKCACHE_TYPE_SIZE - 1));
        }
        LookUp(cache, "/no/such/source.jpg", "thumb");
    }
    xpfuzz::PopPool(pool);
    return 0;
}
