// Checks shared by the SDK entry points.
#ifndef KL_SIM_EDSDKSIM_EDSCOMMON_H
#define KL_SIM_EDSDKSIM_EDSCOMMON_H

#include "simworld.h"

enum class Need { Connection, Session };

// 0 with *cam set, or the error for a reference that is not a usable camera.
inline EdsError usableCamera(EdsBaseRef ref, Need need, SimCamera **cam)
{
    *cam = world().cameraRef(ref);
    if (!*cam)
        return EDS_ERR_INVALID_HANDLE;
    if (!(*cam)->connected)
        return EDS_ERR_COMM_DISCONNECTED;
    if (need == Need::Session && !(*cam)->sessionOpen)
        return EDS_ERR_SESSION_NOT_OPEN;
    return EDS_ERR_OK;
}

#endif
