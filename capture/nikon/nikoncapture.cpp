// Capture: remembering where a shot's images go, taking the shot, and
// starting the image check that downloads them.
#include "nikonmaid.h"

#include "CallBack.h"
#include "Function.h"
#include "cameradata.h"
#include "nikoncheckimagetask.h"

#include <QtDebug>

namespace {

// The capture's own answer when a step of the camera's source failed.
constexpr qint32 kStepFailed = -31;

// A held camera that is still selected; null otherwise.
CameraData* activeCamera(const NikonMaid* maid, quint32 handle)
{
    CameraData* camera = maid->cameraRecord(handle);
    return camera && camera->active ? camera : nullptr;
}

} // namespace

qint32 NikonMaid::preCaptureImage(quint32 cameraHandle, QString filePathBase)
{
    CameraData* camera = activeCamera(this, cameraHandle);
    if (!camera)
        return -1;
    if (!camera->source)
        return -2;
    camera->filePath = filePathBase;
    return Command_Async(camera->source) ? 0 : kStepFailed;
}

qint32 NikonMaid::captureImage(quint32 cameraHandle, QString filePathBase)
{
    CameraData* camera = activeCamera(this, cameraHandle);
    if (!camera)
        return 0; // the host reads 0 here as "nothing to do"
    if (!camera->source)
        return -1;
    camera->filePath = filePathBase;
    qDebug() << "Issue kNkMAIDCapability_Capture for" << filePathBase;

    Command_Async(camera->source->parent);
    ULONG captureState = 0;
    Command_CapGet(camera->source, kNkMAIDCapability_Cap818F, kNkMAIDDataType_UnsignedPtr,
                   reinterpret_cast<NKPARAM>(&captureState));
    // The waits run the module's procedures, which may take the source away.
    if (!camera->source)
        return kStepFailed;
    const SLONG started = IssueProcess(camera->source, kNkMAIDCapability_Capture);
    if (started != 0)
        return started;
    if (!camera->source || !Command_Async(camera->source))
        return kStepFailed;

    camera->ulSingleDualImage = 0;
    camera->filesDone = 0;
    // The host hears 0 % before the reply.
    ProgressProc(0, 0, camera->source, 0, 100);
    qDebug() << "Capture started successfully for image" << filePathBase;
    return 0;
}

qint32 NikonMaid::checkForImages(quint32 cameraHandle)
{
    if (!activeCamera(this, cameraHandle))
        return -1;
    checkImageTask->start(cameraHandle);
    return 0;
}
