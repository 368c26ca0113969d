#ifndef KINOLOOP_AUTORELEASED_H
#define KINOLOOP_AUTORELEASED_H

#include "foundation/autoreleasepool.h"

#include <type_traits>

// Runs work inside an autorelease pool of its own and answers what it answered.
// The SDK expects a pool around every call made into it.
template <class Work>
auto autoreleased(Work work) -> decltype(work())
{
    NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        pool->release();
    } else {
        auto result = work();
        pool->release();
        return result;
    }
}

#endif
