#ifndef KINOLOOP_CANONEDSSTATE_H
#define KINOLOOP_CANONEDSSTATE_H

#include "cameradata.h"
#include "edsdk/edsdk.h"
#include "handletable.h"

#include <memory>

// What the Canon back end holds, kept out of its public header.
struct CanonEdsState {
    // One record per open session, named by its session handle.
    HandleTable<std::unique_ptr<CameraData>> sessions;
    // SDK references are pointer-sized, but the queued download call carries
    // its directory item as a quint32: the object-event handler parks the
    // reference here and queues the token, so nothing is truncated. Whoever
    // takes a reference back owns it.
    HandleTable<EdsBaseRef> parkedItems;
};

#endif
