// Event Manager stand-in: a process-wide native event queue with one dispatcher
// target. The Canon back end drains it one event per pump step without waiting;
// tests (and anything else that plays the window system) post to it.
#ifndef KL_PLATFORM_CARBON_H
#define KL_PLATFORM_CARBON_H

#include <cstdint>

extern "C" {

typedef int32_t OSStatus;
typedef uint32_t UInt32;
typedef unsigned long ItemCount;
typedef unsigned char Boolean;
typedef double EventTimeout; // seconds; 0 = do not wait, negative = wait until an event comes

typedef struct OpaqueEventRef *EventRef;
typedef struct OpaqueEventTargetRef *EventTargetRef;

struct EventTypeSpec {
    UInt32 eventClass;
    UInt32 eventKind;
};

enum : OSStatus {
    noErr = 0,
    eventLoopTimedOutErr = -9875,
    eventNotHandledErr = -9874,
    paramErr = -50,
};

// The one dispatcher target; never null, never freed.
EventTargetRef GetEventDispatcherTarget(void);

// Looks for the oldest queued event matching one of inList's types (any event when
// inNumTypes is 0). With inPullEvent the event leaves the queue and the caller owns
// one reference (give it back with ReleaseEvent); otherwise the queue keeps it and
// *outEvent only borrows it. Returns noErr with *outEvent set, or
// eventLoopTimedOutErr when nothing matched within inTimeout (a zero timeout never
// waits). A null outEvent answers paramErr.
OSStatus ReceiveNextEvent(ItemCount inNumTypes, const EventTypeSpec *inList, EventTimeout inTimeout,
                          Boolean inPullEvent, EventRef *outEvent);

// Hands the event to the target's handler (see CarbonSetDispatchHandler). Returns the
// handler's answer, eventNotHandledErr when no handler is installed, paramErr for a
// null event or target. The caller keeps its reference.
OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);

// Drops one reference; the event is freed with its last one. Null is ignored.
void ReleaseEvent(EventRef inEvent);

UInt32 GetEventClass(EventRef inEvent);
UInt32 GetEventKind(EventRef inEvent);

// --- Test and embedding hooks (not part of the platform's own surface) ---

// Queues a new event of the given class and kind; safe from any thread. Returns
// the number of events queued after it.
ItemCount CarbonPostEvent(UInt32 eventClass, UInt32 eventKind);

// Handler run by SendEventToEventTarget for the dispatcher target. Null removes it.
typedef OSStatus (*CarbonDispatchHandler)(EventRef inEvent, void *context);
void CarbonSetDispatchHandler(CarbonDispatchHandler handler, void *context);

ItemCount CarbonQueuedEventCount(void);     // events still in the queue
ItemCount CarbonDispatchedEventCount(void); // SendEventToEventTarget calls to the dispatcher
ItemCount CarbonLiveEventCount(void);       // events created and not yet freed
void CarbonResetEventQueue(void);           // drops queued events and zeroes the counters
}

#endif
