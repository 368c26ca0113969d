#include "progressfunc.h"

#include "cameradata.h"
#include "canonedsinterface.h"
#include "propertyio.h"

#include <QDebug>

EdsError ProgressFunc(EdsUInt32 inPercent, EdsVoid* inContext, EdsBool*)
{
    qDebug("ProgressFunc %d", inPercent);
    if (!inContext)
        return EDS_ERR_OK;
    auto* record = static_cast<CameraData*>(inContext);

    quint32 percent = inPercent;
    // 100 is kept for the end of the last expected image of the shot.
    if (percent == 100 && record->imagesDone < record->imagesExpected)
        percent = 99;
    // Two images share the range: the first 0..49, the second 50..100.
    if (record->imagesExpected == 2)
        percent = record->imagesDone > 0 ? (percent + 100) / 2 : percent / 2;

    record->owner->progressCallback(record->handle, percent);

    if (record->pendingTv != 0) {
        EdsError err = writeProperty(record->camera, kEdsPropID_Tv, EdsUInt32(record->pendingTv));
        if (err == EDS_ERR_OK) {
            qDebug("Tv set successfully");
            record->pendingTv = 0;
        } else {
            qDebug("Tv set error 0x%X", err);
        }
    }
    return EDS_ERR_OK;
}
