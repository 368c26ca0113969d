#ifndef KINOLOOP_UILOCK_H
#define KINOLOOP_UILOCK_H

#include "edsdk/edsdk.h"

struct CameraData;

// The user-interface lock of a legacy camera around SDK work; nothing is sent
// to other cameras. lockUI answers the lock command's error, 0 when nothing was
// sent; a failure is logged and leaves uiLocked as it was. unlockUI acts only
// while uiLocked is set; a failed unlock is logged and keeps the flag.
EdsError lockUI(CameraData* record);
void unlockUI(CameraData* record);

#endif
