// XpAutoreleasePool: an autorelease pool for the lifetime of a C++ scope.
// The pool is made by the constructor and released by the destructor, so
// what the scope autoreleases is given back on every way out of it (early
// returns, exceptions, pthread_exit's unwinding). Pools nest: one made inside
// the scope of another must end first, which scoping gives for free.
// Objective-C++ only.
#ifndef XP_AUTORELEASE_POOL_H
#define XP_AUTORELEASE_POOL_H

#ifndef __OBJC__
#error "XpAutoreleasePool.h is for Objective-C++ sources"
#endif

#import <Foundation/NSAutoreleasePool.h>

class XpAutoreleasePool {
public:
    XpAutoreleasePool() : m_pool([[NSAutoreleasePool alloc] init]) {}
    ~XpAutoreleasePool() { [m_pool release]; }

    // Releases what was autoreleased into the pool so far (pools made
    // inside it and still open go too) and keeps the pool for what follows.
    // On the pool's own thread. For a loop that wants each round's objects
    // gone at the end of the round: far cheaper than a new pool per round.
    void Drain() { [m_pool emptyPool]; }
    XpAutoreleasePool(const XpAutoreleasePool&) = delete;
    XpAutoreleasePool& operator=(const XpAutoreleasePool&) = delete;

private:
    NSAutoreleasePool* m_pool;
};

#endif
