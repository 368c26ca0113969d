// Capture and image download. For now only the handle checks and the image
// check's start are here; a camera that is held answers as one whose capture
// could not be started.
#include "nikonmaid.h"

#include "cameradata.h"
#include "nikoncheckimagetask.h"

qint32 NikonMaid::preCaptureImage(quint32 cameraHandle, QString filePathBase)
{
    CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return -1;
    if (!camera->source)
        return -2;
    camera->filePath = filePathBase;
    return -31;
}

qint32 NikonMaid::captureImage(quint32 cameraHandle, QString filePathBase)
{
    CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return 0;
    if (!camera->source)
        return -1;
    camera->filePath = filePathBase;
    return -31;
}

qint32 NikonMaid::checkForImages(quint32 cameraHandle)
{
    CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return -1;
    checkImageTask->start(camera);
    return 0;
}
