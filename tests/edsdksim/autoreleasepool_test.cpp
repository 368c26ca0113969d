/*
 * Checks the pool depth reported by NSAutoreleasePoolDepth: it rises only on init, falls on
 * release, drops to 0 when an outer pool ends above inner ones, and is counted separately on each
 * thread.
 */
#include "foundation/autoreleasepool.h"

#include <gtest/gtest.h>

#include <thread>

TEST(AutoreleasePoolTest, DepthFollowsNesting)
{
    ASSERT_EQ(0, NSAutoreleasePoolDepth());
    NSAutoreleasePool *outer = NSAutoreleasePool::alloc()->init();
    EXPECT_EQ(1, NSAutoreleasePoolDepth());
    NSAutoreleasePool *inner = NSAutoreleasePool::alloc()->init();
    EXPECT_EQ(2, NSAutoreleasePoolDepth());
    inner->release();
    EXPECT_EQ(1, NSAutoreleasePoolDepth());
    outer->release();
    EXPECT_EQ(0, NSAutoreleasePoolDepth());
}

TEST(AutoreleasePoolTest, AllocatedButNotInitialisedDoesNotCount)
{
    // Without init the pool never joins the stack, so its release leaves the depth at 0.
    NSAutoreleasePool *pool = NSAutoreleasePool::alloc();
    EXPECT_EQ(0, NSAutoreleasePoolDepth());
    pool->release();
    EXPECT_EQ(0, NSAutoreleasePoolDepth());
}

TEST(AutoreleasePoolTest, ReleasingAnOuterPoolClosesTheInnerOnes)
{
    NSAutoreleasePool *outer = NSAutoreleasePool::alloc()->init();
    NSAutoreleasePool::alloc()->init(); // its outer pool ends and frees it
    EXPECT_EQ(2, NSAutoreleasePoolDepth());
    outer->release();
    EXPECT_EQ(0, NSAutoreleasePoolDepth());
}

TEST(AutoreleasePoolTest, DepthIsPerThread)
{
    NSAutoreleasePool *pool = NSAutoreleasePool::alloc()->init();
    int otherDepth = -1;
    // A new thread reads 0 while this thread still holds one pool.
    std::thread([&] { otherDepth = NSAutoreleasePoolDepth(); }).join();
    EXPECT_EQ(0, otherDepth);
    pool->release();
}
