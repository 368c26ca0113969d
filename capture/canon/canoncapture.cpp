// Shots of the Canon back end: pre-capture and capture. The files of a shot
// come later, one object event and one download each (canondownload.cpp).
#include "canonedsinterface.h"

#include "canonedsstate.h"
#include "canonresults.h"
#include "propertyio.h"

#include <QDebug>

#include <cstring>

namespace {

// Host storage as announced for shots saved to the host: practically unlimited.
const EdsCapacity hostCapacity = {0x7fffffff, 4096, 1};

// The base path is kept with room for a four-character extension and the NUL.
constexpr int maxPathBytes = int(sizeof CameraData::filePath) - 11;

// Bits of the image-quality value that name a second (raw) image of a shot.
constexpr EdsUInt32 secondImageMask = 0xF0;

void announceCapacity(CameraData* record)
{
    if (record->capacitySet)
        return;
    EdsSetCapacity(record->camera, hostCapacity);
    record->capacitySet = true;
}

// Stores path as the shot's base path; false (and nothing stored) when it is
// empty or does not fit.
bool storePath(CameraData* record, const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray utf8 = path.toUtf8();
    if (utf8.size() > maxPathBytes)
        return false;
    std::memcpy(record->filePath, utf8.constData(), size_t(utf8.size()));
    record->filePath[utf8.size()] = '\0';
    qDebug("FILE NAME : '%s'", record->filePath);
    return true;
}

bool liveViewOn(CameraData* record)
{
    EdsUInt32 mode = 0;
    readProperty(record->camera, kEdsPropID_Evf_Mode, &mode);
    return mode != 0;
}

}  // namespace

quint32 CanonEdsInterface::_preCaptureImage(quint32 session, const QString& path, bool halfPress)
{
    CameraData* record = openRecord(session);
    if (!record)
        return CanonResult::NoSession;
    announceCapacity(record);

    record->imagesDone = 0;
    record->imagesExpected = 1;
    EdsUInt32 quality = 0;
    EdsError err = readProperty(record->camera, kEdsPropID_ImageQuality, &quality);
    if (err == EDS_ERR_OK)
        record->imagesExpected = (quality & secondImageMask) ? 2 : 1;
    qDebug("read imagequality = 0x%X, error=0x%X, imageCount=%d", quality, err,
           record->imagesExpected);

    // The depth-of-field preview would darken the shot; capture puts it back.
    if (liveViewOn(record)) {
        EdsUInt32 dof = 0;
        readProperty(record->camera, kEdsPropID_Evf_DepthOfFieldPreview, &dof);
        if (dof != 0)
            writeProperty(record->camera, kEdsPropID_Evf_DepthOfFieldPreview, 0);
    }

    if (!storePath(record, path))
        return CanonResult::NoUsablePath;

    if (halfPress && record->pressShutter) {
        err = EdsSendCommand(record->camera, kEdsCameraCommand_PressShutterButton,
                             kEdsCameraCommand_ShutterButton_Halfway_NonAF);
        if (err != EDS_ERR_OK) {
            qDebug("pressHalfway error 0x%X", err);
            return err;
        }
    }
    return EDS_ERR_OK;
}

quint32 CanonEdsInterface::_captureImage(quint32 session, const QString& path)
{
    CameraData* record = openRecord(session);
    if (!record)
        return CanonResult::NoSession;
    announceCapacity(record);
    record->imagesDone = 0;
    if (!storePath(record, path))
        return CanonResult::NoUsablePath;

    EdsError shot;
    if (record->pressShutter) {
        shot = EdsSendCommand(record->camera, kEdsCameraCommand_PressShutterButton,
                              kEdsCameraCommand_ShutterButton_Completely_NonAF);
        if (shot == EDS_ERR_OK)
            EdsSendCommand(record->camera, kEdsCameraCommand_PressShutterButton,
                           kEdsCameraCommand_ShutterButton_OFF);
    } else {
        shot = EdsSendCommand(record->camera, kEdsCameraCommand_TakePicture, 0);
    }
    qDebug("picture 0x%X", shot);

    if (liveViewOn(record) && record->savedDofPreview != 0)
        writeProperty(record->camera, kEdsPropID_Evf_DepthOfFieldPreview,
                      EdsUInt32(record->savedDofPreview));

    if (shot != EDS_ERR_OK)
        // The camera may have dropped what we announced; say it again next time.
        record->capacitySet = false;
    else
        // Let the SDK hand over the shot's files now rather than at the next pump.
        EdsGetEvent();
    return shot;
}
