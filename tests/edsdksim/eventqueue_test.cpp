/*
 * Exercises a simulated Carbon event queue: events posted with CarbonPostEvent are pulled one at a
 * time by ReceiveNextEvent and dispatched to the one handler set with CarbonSetDispatchHandler.
 * Each fixture resets the queue and points the handler at its own Seen, which records the kind of
 * each dispatched event. The tests then check the queue's counters for queued, dispatched and live
 * events, and its error codes for empty queues, filters, missing handlers and null arguments.
 */
#include "carbon/carbon.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UInt32 kTestClass = 0x74657374;
constexpr UInt32 kClassA = 0x61616161;
constexpr UInt32 kClassB = 0x62626262;
constexpr UInt32 kClassC = 0x63636363;

struct Seen {
    std::vector<UInt32> kinds;
};

// Returning noErr is what makes the dispatch count as handled.
OSStatus record(EventRef e, void *context)
{
    static_cast<Seen *>(context)->kinds.push_back(GetEventKind(e));
    return noErr;
}

class EventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CarbonResetEventQueue();
        CarbonSetDispatchHandler(record, &seen);
    }
    void TearDown() override
    {
        // The handler is cleared before the reset, so no later dispatch writes into the Seen of a
        // destroyed fixture.
        CarbonSetDispatchHandler(nullptr, nullptr);
        CarbonResetEventQueue();
    }

    // One pump step as the Canon back end does it: pull one event without waiting.
    OSStatus pumpOnce()
    {
        EventRef e = nullptr;
        // Timeout 0 answers at once on an empty queue; true removes the event, so the caller must
        // release it.
        OSStatus rc = ReceiveNextEvent(0, nullptr, 0, true, &e);
        if (rc == noErr) {
            SendEventToEventTarget(e, GetEventDispatcherTarget());
            ReleaseEvent(e);
        }
        return rc;
    }

    Seen seen;
};

TEST_F(EventQueueTest, EmptyQueueAnswersTimedOutAtOnce)
{
    // A non-null start shows that a timeout writes nullptr back.
    EventRef e = reinterpret_cast<EventRef>(1);
    EXPECT_EQ(eventLoopTimedOutErr, ReceiveNextEvent(0, nullptr, 0, true, &e));
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(0u, CarbonDispatchedEventCount());
}

TEST_F(EventQueueTest, OneEventPerStepInPostingOrderAndAllFreed)
{
    CarbonPostEvent(kTestClass, 1);
    CarbonPostEvent(kTestClass, 2);
    EXPECT_EQ(noErr, pumpOnce());
    EXPECT_EQ(std::vector<UInt32>{1}, seen.kinds);
    EXPECT_EQ(1u, CarbonQueuedEventCount());
    EXPECT_EQ(noErr, pumpOnce());
    EXPECT_EQ(eventLoopTimedOutErr, pumpOnce());
    EXPECT_EQ((std::vector<UInt32>{1, 2}), seen.kinds);
    EXPECT_EQ(2u, CarbonDispatchedEventCount());
    EXPECT_EQ(0u, CarbonLiveEventCount());
}

TEST_F(EventQueueTest, PeekLeavesTheEventQueuedAndTypeListFilters)
{
    CarbonPostEvent(kClassA, 1);
    CarbonPostEvent(kClassB, 2);
    EventTypeSpec only{kClassB, 2};
    EventRef e = nullptr;
    // Passing false peeks: kind 2 is found past the earlier class A event, and both events stay
    // queued.
    ASSERT_EQ(noErr, ReceiveNextEvent(1, &only, 0, false, &e));
    EXPECT_EQ(2u, GetEventKind(e));
    EXPECT_EQ(2u, CarbonQueuedEventCount());
    EventTypeSpec none{kClassC, 3};
    EXPECT_EQ(eventLoopTimedOutErr, ReceiveNextEvent(1, &none, 0, true, &e));
}

TEST_F(EventQueueTest, SendWithoutHandlerIsNotHandled)
{
    CarbonSetDispatchHandler(nullptr, nullptr);
    CarbonPostEvent(kTestClass, 7);
    EventRef e = nullptr;
    ASSERT_EQ(noErr, ReceiveNextEvent(0, nullptr, 0, true, &e));
    // With no handler, the event still has to be released, as the live count checks.
    EXPECT_EQ(eventNotHandledErr, SendEventToEventTarget(e, GetEventDispatcherTarget()));
    EXPECT_EQ(paramErr, SendEventToEventTarget(nullptr, GetEventDispatcherTarget()));
    EXPECT_EQ(paramErr, ReceiveNextEvent(0, nullptr, 0, true, nullptr));
    ReleaseEvent(e);
    EXPECT_EQ(0u, CarbonLiveEventCount());
}

} // namespace
