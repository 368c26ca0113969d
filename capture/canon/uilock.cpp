/*
 * Sends the SDK's UI lock and unlock commands only for legacy cameras, recording a successful lock
 * in uiLocked so unlocking acts only after a lock took effect.
 */
#include "uilock.h"

#include "cameradata.h"

#include <QDebug>

EdsError lockUI(CameraData* record)
{
    if (!record->legacy)
        return EDS_ERR_OK;
    EdsError err = EdsSendStatusCommand(record->camera, kEdsCameraStatusCommand_UILock, 0);
    if (err == EDS_ERR_OK)
        record->uiLocked = true;
    else
        qDebug("NO LOCK 0x%X", err);
    return err;
}

void unlockUI(CameraData* record)
{
    if (!record->legacy || !record->uiLocked)
        return;
    EdsError err = EdsSendStatusCommand(record->camera, kEdsCameraStatusCommand_UIUnLock, 0);
    if (err == EDS_ERR_OK)
        record->uiLocked = false;
    else
        qDebug("NO UNLOCK 0x%X", err);
}
