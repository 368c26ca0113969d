#include "foundation/autoreleasepool.h"

namespace {
thread_local int openPools = 0;
}

NSAutoreleasePool *NSAutoreleasePool::alloc()
{
    return new NSAutoreleasePool;
}

NSAutoreleasePool *NSAutoreleasePool::init()
{
    if (level == 0)
        level = ++openPools;
    return this;
}

void NSAutoreleasePool::release()
{
    if (level > 0 && openPools >= level)
        openPools = level - 1;
    delete this;
}

extern "C" __attribute__((visibility("default"))) int NSAutoreleasePoolDepth(void)
{
    return openPools;
}
