// One object of the simulated module's tree and the camera behind a source.
// The world owns every object for its whole life (until a reset), so a client
// that still holds an object the camera has dropped never reaches freed memory.
#ifndef MAIDSIM_SIMOBJECT_H
#define MAIDSIM_SIMOBJECT_H

#include <QByteArray>
#include <QList>

#include "captable.h"
#include "scenario.h"

namespace maidsim {

struct SimProc {
    LPNKFUNC proc = nullptr;
    NKREF ref = nullptr;
};

struct SimCamera;

struct SimObject {
    ULONG kind = kNkMAIDObjectType_Module;
    ULONG id = 0;
    SimObject* parent = nullptr;
    QList<SimObject*> children; // what capability 7 lists, in order
    LPNkMAIDObject client = nullptr; // the client's record while open
    bool gone = false;               // the camera no longer lists it

    SimProc progress;
    SimProc event;
    SimProc data;
    SimProc moduleProc;
    CapMap caps;

    SimCamera* camera = nullptr; // sources, items and data objects

    // Data objects: the file they deliver.
    ULONG fileType = 0;
    QByteArray bytes;
    bool acquiring = false;
    bool delivered = false;
};

struct SimCamera {
    CameraSpec plan;
    bool plugged = false;
    quint32 shots = 0;
    ULONG nextItemId = 0; // with plan.firstItemId: the camera's own count since its plug
    quint32 frames = 0;
    int countdownIndex = 0;
    int focusFramesLeft = 0;
    QByteArray heldFrame; // the frame handed out again while the scene is still
};

} // namespace maidsim

#endif
