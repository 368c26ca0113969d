#include "foundation/autoreleasepool.h"

#include <cstddef>
#include <vector>

namespace {
// The open pools of this thread, outermost first.
thread_local std::vector<NSAutoreleasePool *> openPools;
}

NSAutoreleasePool *NSAutoreleasePool::alloc()
{
    return new NSAutoreleasePool;
}

NSAutoreleasePool *NSAutoreleasePool::init()
{
    if (level == 0) {
        openPools.push_back(this);
        level = int(openPools.size());
    }
    return this;
}

void NSAutoreleasePool::release()
{
    // An outer pool ends the pools opened inside it, and frees them with it.
    if (level > 0 && int(openPools.size()) >= level && openPools[level - 1] == this) {
        for (std::size_t i = openPools.size(); i > std::size_t(level); --i)
            delete openPools[i - 1];
        openPools.resize(level - 1);
    }
    delete this;
}

extern "C" __attribute__((visibility("default"))) int NSAutoreleasePoolDepth(void)
{
    return int(openPools.size());
}
