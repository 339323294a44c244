// GNUstep's part of the fuzz support, compiled by g++ like every other
// Objective-C++ file (and so not instrumented).
#import <Foundation/Foundation.h>

#include "FuzzSupport.h"
#include "XpAutoreleasePool.h"
#include "XpIniElement.h"

namespace xpfuzz {

void StartGnustep()
{
    // The outermost pool lives as long as the process.
    static XpAutoreleasePool* pool = new XpAutoreleasePool;
    (void)pool;
    [NSThread currentThread];
}

void* PushPool()
{
    return new XpAutoreleasePool;
}

void PopPool(void* pool)
{
    delete static_cast<XpAutoreleasePool*>(pool);
}

int LoadPlist(XpIniDict* dict, XpIniDict* again, const uint8_t* data, size_t size)
{
    NSData* bytes = [[NSData alloc] initWithBytesNoCopy:const_cast<uint8_t*>(data) length:size freeWhenDone:NO];
    const int rc = dict->LoadFromData(bytes);
    [bytes release];
    if (rc == 0) {
        NSData* saved = nil;
        if (dict->SaveToData(&saved) == 0 && saved) again->LoadFromData(saved);
    }
    return rc;
}

} // namespace xpfuzz
