#include "canoncallbacks.h"

#include "cameradata.h"
#include "canonedsinterface.h"
#include "canonedsstate.h"

#include <QDebug>
#include <QMetaObject>

// The handlers run inside SDK calls; the back end is only told on a later turn
// of the event loop, so no signal is ever emitted from inside the SDK.

EdsError handleCameraAdded(EdsVoid* context)
{
    qDebug("handleCameraAdded");
    if (context)
        QMetaObject::invokeMethod(static_cast<CanonEdsInterface*>(context), "fireNewCameraAdded",
                                  Qt::QueuedConnection);
    return EDS_ERR_OK;
}

EdsError handlePropertyEvent(EdsUInt32 inEvent, EdsUInt32 inPropertyID, EdsUInt32 inParam,
                             EdsVoid* context)
{
    qDebug("handlePropertyEvent inEvent 0x%X, inPropertyID 0x%X, inParam 0x%X", inEvent,
           inPropertyID, inParam);
    if (context)
        QMetaObject::invokeMethod(static_cast<CanonEdsInterface*>(context), "receivePropertyEvent",
                                  Qt::QueuedConnection, Q_ARG(quint32, inEvent),
                                  Q_ARG(quint32, inPropertyID), Q_ARG(quint32, inParam));
    return EDS_ERR_OK;
}

EdsError handleStateEvent(EdsUInt32 inEvent, EdsUInt32 inParam, EdsVoid* context)
{
    if (!context)
        return EDS_ERR_OK;
    qDebug("handleStateEvent inEvent 0x%X, inParam 0x%X", inEvent, inParam);
    QMetaObject::invokeMethod(static_cast<CanonEdsInterface*>(context), "receiveStateEvent",
                              Qt::QueuedConnection, Q_ARG(quint32, inEvent),
                              Q_ARG(quint32, inParam));
    return EDS_ERR_OK;
}

EdsError handleObjectEvent(EdsUInt32 inEvent, EdsBaseRef inRef, EdsVoid* context)
{
    qDebug("In handleObjectEvent 0x%X", inEvent);
    if (!context)
        return EDS_ERR_OK;
    auto* record = static_cast<CameraData*>(context);
    if (!record->open) {
        // A session whose handler the SDK kept after its end: nothing of it
        // reaches the host, and nobody else would give the object back.
        if (inRef)
            EdsRelease(inRef);
        return EDS_ERR_OK;
    }
    if (inEvent == kEdsObjectEvent_DirItemRequestTransfer) {
        // The download owns the item from here and releases it.
        quint32 token = inRef ? record->owner->state().parkedItems.insert(inRef) : 0;
        QMetaObject::invokeMethod(record->owner, "downloadImage", Qt::QueuedConnection,
                                  Q_ARG(quint32, record->handle), Q_ARG(quint32, token));
    } else if (inRef) {
        EdsRelease(inRef);
    }
    return EDS_ERR_OK;
}
