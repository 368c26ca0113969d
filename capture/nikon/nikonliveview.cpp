// Live view, zoom and focus. For now only the handle checks are here; a held
// camera answers as one whose source offers no live view.
#include "nikonmaid.h"

#include "cameradata.h"

QByteArray NikonMaid::getLiveView(quint32, bool) { return QByteArray(); }

bool NikonMaid::setLiveView(quint32, bool) { return false; }

bool NikonMaid::isLiveView(quint32) { return false; }

qint32 NikonMaid::driveFocus(quint32 cameraHandle, qint32 steps)
{
    CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || steps == 0)
        return -1;
    return camera->source ? -3 : -2;
}

qint32 NikonMaid::setLiveViewZoom(quint32 cameraHandle, bool on)
{
    CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return -1;
    camera->lvZoomWanted = on;
    return 0;
}

bool NikonMaid::isLiveViewZoom(quint32 cameraHandle) { return GetSetting(cameraHandle, 0x823F) > 0; }

qint32 NikonMaid::setLiveViewZoomPosition(quint32 cameraHandle, qint32, qint32)
{
    CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return -1;
    return camera->source ? -3 : -2;
}

QPointF NikonMaid::getLiveViewZoomPosition(quint32 cameraHandle)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || camera->lvWholeWidth == 0 || camera->lvWholeHeight == 0)
        return QPointF(0, 0);
    return QPointF(unsigned(camera->lvWidth) * camera->lvZoomX / camera->lvWholeWidth,
                   unsigned(camera->lvHeight) * camera->lvZoomY / camera->lvWholeHeight);
}

QSize NikonMaid::getLiveViewZoomSize(quint32 cameraHandle)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || camera->lvWholeWidth == 0 || camera->lvWholeHeight == 0)
        return QSize(-1, -1);
    return QSize(int(unsigned(camera->lvWidth) * camera->lvZoomWidth / camera->lvWholeWidth),
                 int(unsigned(camera->lvHeight) * camera->lvZoomHeight / camera->lvWholeHeight));
}
