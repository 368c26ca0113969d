#ifndef KINOLOOP_CANONCALLBACKS_H
#define KINOLOOP_CANONCALLBACKS_H

#include "edsdk/edsdk.h"

// The SDK's handlers of the Canon back end. The SDK calls them from inside its
// own calls on the back end's thread. Each answers 0. The camera-added,
// property and state handlers take the back end as context and only queue a
// slot call on it; with a null context they pass nothing on.
EdsError handleCameraAdded(EdsVoid* context);
EdsError handlePropertyEvent(EdsUInt32 inEvent, EdsUInt32 inPropertyID, EdsUInt32 inParam,
                             EdsVoid* context);
EdsError handleStateEvent(EdsUInt32 inEvent, EdsUInt32 inParam, EdsVoid* context);

// Takes a session's CameraData as context (null once the session is closed).
// A file ready for transfer is queued for download; other objects are
// released. A closed record (one the SDK kept after its session ended) passes
// nothing on: its objects are released.
EdsError handleObjectEvent(EdsUInt32 inEvent, EdsBaseRef inRef, EdsVoid* context);

#endif
