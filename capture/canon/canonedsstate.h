#ifndef KINOLOOP_CANONEDSSTATE_H
#define KINOLOOP_CANONEDSSTATE_H

#include "cameradata.h"
#include "edsdk/edsdk.h"
#include "handletable.h"

#include <memory>
#include <vector>

// What the Canon back end holds, kept out of its public header.
struct CanonEdsState {
    // One record per open session, named by its session handle.
    HandleTable<std::unique_ptr<CameraData>> sessions;
    // Closed records whose object-event handler the SDK would not take back:
    // it may still hand them to handleObjectEvent, which passes nothing on for
    // a closed record. Each stays until the SDK has let go of it: a later
    // registration on its camera has worked (the SDK keeps one context per
    // camera) or the SDK has stopped. Their camera is only a name by then,
    // never handed to the SDK again.
    std::vector<std::unique_ptr<CameraData>> heldBySdk;
    // SDK references are pointer-sized, but the queued download call carries
    // its directory item as a quint32: the object-event handler parks the
    // reference here and queues the token, so nothing is truncated. Whoever
    // takes a reference back owns it.
    HandleTable<EdsBaseRef> parkedItems;
};

#endif
