// Autorelease pool stand-in with the allocate / initialise / release shape:
//
//     NSAutoreleasePool *pool = NSAutoreleasePool::alloc()->init();
//     ... work ...
//     pool->release();
//
// Pools nest per thread. The nesting depth is what matters here: the simulated
// SDK asks for it on every call to find work done with no pool open.
#ifndef KL_PLATFORM_FOUNDATION_AUTORELEASEPOOL_H
#define KL_PLATFORM_FOUNDATION_AUTORELEASEPOOL_H

class NSAutoreleasePool
{
public:
    // A new, not yet initialised pool; it does not count until init().
    static NSAutoreleasePool *alloc();

    // Opens the pool on the calling thread and answers this. A second init() of the
    // same pool answers it again without opening it twice.
    NSAutoreleasePool *init();

    // Closes the pool (if init() opened it) and frees it; the pointer is dead after.
    // Releasing a pool that is not the innermost open one also closes and frees
    // the pools opened after it, as those cannot outlive their outer pool; their
    // pointers are dead too.
    void release();
    void drain() { release(); }

    NSAutoreleasePool(const NSAutoreleasePool &) = delete;
    NSAutoreleasePool &operator=(const NSAutoreleasePool &) = delete;

private:
    NSAutoreleasePool() = default;
    ~NSAutoreleasePool() = default;

    int level = 0; // 1-based nesting level once open, 0 before init()
};

extern "C" {
// Number of pools open on the calling thread (0 = none). Exported with C linkage
// and default visibility so that a loaded library can ask the program's copy.
int NSAutoreleasePoolDepth(void);
}

#endif
