// The settings tree's property-list load on any bytes (XML, binary and the
// older text forms, as GNUstep's parser takes them), the loaded tree saved
// and loaded again, and look-ups of the paths the settings use.
#include <cstdint>

#include "FuzzSupport.h"
#include "XpIniElement.h"

namespace {

void Walk(XpIniElement* e, int depth)
{
    if (!e || depth > 64) return;
    bool b;
    int32_t i;
    double r;
    XpString s;
    XpDateTime d;
    XpMemoryFile chunk;
    (void)e->GetBool(&b);
    (void)e->GetInt(&i);
    (void)e->GetReal(&r);
    (void)e->GetString(&s);
    (void)e->GetDate(&d);
    (void)e->GetMemChunk(&chunk);
    const int n = e->GetCount();
    if (e->GetType() == XpIniElement::kArray)
        for (int k = 0; k < n && k < 64; ++k) Walk(e->GetAt(k), depth + 1);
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
    XpIniDict* root = XpIniDict::CreateRoot();
    XpIniDict* again = XpIniDict::CreateRoot();
    if (root && again && xpfuzz::LoadPlist(root, again, data, size) == 0) {
        Walk(root, 0);
        for (const char* path : {"a", "a/b", "a/0", "Settings/Window/Frame", "0", "/", "a//b"}) {
            Walk(root->Find(path), 0);
            Walk(again->Find(path), 0);
        }
    }
    XpIniDict::DeleteRoot(again);
    XpIniDict::DeleteRoot(root);
    xpfuzz::PopPool(pool);
    return 0;
}
