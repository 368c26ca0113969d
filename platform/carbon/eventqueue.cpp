/*
 * Implements the event queue from carbon.h as one process-wide structure guarded by a single
 * mutex. Posting creates an event that holds one reference, owned by the queue, and wakes every
 * waiter. Receiving scans from the oldest event for a type match and may wait on the condition
 * variable. A pull hands the queue's reference to the caller, who frees it with ReleaseEvent.
 * Dispatch reads the handler under the lock and runs it outside.
 */
#include "carbon/carbon.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// refCount starts at 1 when posted and nothing here raises it, so the single reference moves from
// the queue to whoever pulls the event.
struct OpaqueEventRef {
    UInt32 eventClass;
    UInt32 eventKind;
    int refCount;
};

struct OpaqueEventTargetRef {
    CarbonDispatchHandler handler = nullptr;
    void *context = nullptr;
};

namespace {

// Every field is read and written only under mutex. live counts events created and not yet freed,
// and dispatched counts sends to the dispatcher target.
struct EventQueue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<EventRef> events;
    OpaqueEventTargetRef dispatcher;
    ItemCount dispatched = 0;
    ItemCount live = 0;
};

EventQueue &queue()
{
    static EventQueue q;
    return q;
}

// A zero count or a null list matches every event. Otherwise class and kind must both equal one
// entry, so {class 1, kind 2} does not match an event of class 1, kind 3.
bool matches(EventRef e, ItemCount numTypes, const EventTypeSpec *list)
{
    if (numTypes == 0 || !list)
        return true;
    for (ItemCount i = 0; i < numTypes; ++i) {
        if (list[i].eventClass == e->eventClass && list[i].eventKind == e->eventKind)
            return true;
    }
    return false;
}

// Caller holds the mutex.
void dropReference(EventQueue &q, EventRef e)
{
    if (--e->refCount == 0) {
        delete e;
        --q.live;
    }
}

} // namespace

EventTargetRef GetEventDispatcherTarget(void)
{
    return &queue().dispatcher;
}

OSStatus ReceiveNextEvent(ItemCount inNumTypes, const EventTypeSpec *inList, EventTimeout inTimeout,
                          Boolean inPullEvent, EventRef *outEvent)
{
    if (!outEvent)
        return paramErr;
    *outEvent = nullptr;
    EventQueue &q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    auto find = [&]() {
        for (auto it = q.events.begin(); it != q.events.end(); ++it) {
            if (matches(*it, inNumTypes, inList))
                return it;
        }
        return q.events.end();
    };
    auto it = find();
    // A zero timeout never waits. Otherwise the predicate re-runs the scan under the lock after
    // each wakeup and updates it, so a post of a non-matching type just resumes the wait. A
    // negative timeout waits without limit; a positive one waits that many seconds, so 0.25 waits
    // 250 ms.
    if (it == q.events.end() && inTimeout != 0) {
        auto ready = [&]() { return (it = find()) != q.events.end(); };
        if (inTimeout < 0)
            q.posted.wait(lock, ready);
        else
            q.posted.wait_for(lock, std::chrono::duration<double>(inTimeout), ready);
    }
    if (it == q.events.end())
        return eventLoopTimedOutErr;
    *outEvent = *it;
    if (inPullEvent)
        q.events.erase(it); // the queue's reference passes to the caller
    return noErr;
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget)
{
    if (!inEvent || !inTarget)
        return paramErr;
    CarbonDispatchHandler handler;
    void *context;
    {
        std::lock_guard<std::mutex> lock(queue().mutex);
        if (inTarget == &queue().dispatcher)
            ++queue().dispatched;
        handler = inTarget->handler;
        context = inTarget->context;
    }
    // Run outside the lock: a handler may post or receive events itself.
    return handler ? handler(inEvent, context) : eventNotHandledErr;
}

void ReleaseEvent(EventRef inEvent)
{
    if (!inEvent)
        return;
    std::lock_guard<std::mutex> lock(queue().mutex);
    dropReference(queue(), inEvent);
}

UInt32 GetEventClass(EventRef inEvent)
{
    return inEvent ? inEvent->eventClass : 0;
}

UInt32 GetEventKind(EventRef inEvent)
{
    return inEvent ? inEvent->eventKind : 0;
}

ItemCount CarbonPostEvent(UInt32 eventClass, UInt32 eventKind)
{
    EventQueue &q = queue();
    ItemCount count;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.events.push_back(new OpaqueEventRef{eventClass, eventKind, 1});
        ++q.live;
        count = q.events.size();
    }
    // Notified after the lock is released, and to all waiters, since each may be waiting for
    // different types.
    q.posted.notify_all();
    return count;
}

void CarbonSetDispatchHandler(CarbonDispatchHandler handler, void *context)
{
    std::lock_guard<std::mutex> lock(queue().mutex);
    queue().dispatcher.handler = handler;
    queue().dispatcher.context = context;
}

ItemCount CarbonQueuedEventCount(void)
{
    std::lock_guard<std::mutex> lock(queue().mutex);
    return queue().events.size();
}

ItemCount CarbonDispatchedEventCount(void)
{
    std::lock_guard<std::mutex> lock(queue().mutex);
    return queue().dispatched;
}

ItemCount CarbonLiveEventCount(void)
{
    std::lock_guard<std::mutex> lock(queue().mutex);
    return queue().live;
}

// Dropping the queue's reference frees each still-queued event. Events already pulled stay alive
// and stay counted in live; only dispatched is set to zero.
void CarbonResetEventQueue(void)
{
    EventQueue &q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    for (EventRef e : q.events)
        dropReference(q, e);
    q.events.clear();
    q.dispatched = 0;
}
