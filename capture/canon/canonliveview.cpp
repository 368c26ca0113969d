// Live view, zoom, focus and the shutdown timer of the Canon back end. Frames
// are fetched one per request; whether live view runs is the camera's state,
// read anew by every operation that needs it.
#include "canonedsinterface.h"

#include "canonedsstate.h"
#include "canonresults.h"
#include "liveviewposition.h"
#include "propertyio.h"

#include <QDebug>

#include <cstring>
#include <limits>

namespace {

// Exposure modes above this one (movie and the like) cannot show live view.
constexpr EdsUInt32 lastLiveViewAEMode = 8;

// Live view is on and its output reaches the host computer.
bool liveViewToHost(CameraData* record)
{
    EdsUInt32 mode = 0;
    if (readProperty(record->camera, kEdsPropID_Evf_Mode, &mode) != EDS_ERR_OK || mode == 0)
        return false;
    EdsUInt32 device = 0;
    return readProperty(record->camera, kEdsPropID_Evf_OutputDevice, &device) == EDS_ERR_OK
           && (device & kEdsEvfOutputDevice_PC) != 0;
}

// The answer's storage, kept between frames so a stream of them does not
// fault in fresh pages every time. While anyone still holds the last answer
// the next frame gets new storage.
QByteArray& keptFrame()
{
    static QByteArray frame;
    return frame;
}

// The stream's bytes as the answer: null without bytes, empty for none.
QByteArray copyFrame(const void* bytes, int length)
{
    if (!bytes || length == 0)
        return QByteArray(static_cast<const char*>(bytes), 0);
    QByteArray& kept = keptFrame();
    if (!kept.isDetached())
        kept = QByteArray();
    kept.resize(length);
    memcpy(kept.data(), bytes, size_t(length));
    return kept;
}

EdsUInt32 zoomValue(bool on)
{
    return on ? kEdsEvfZoom_x5 : kEdsEvfZoom_Fit;
}

}  // namespace

quint32 CanonEdsInterface::_startLiveView(quint32 session)
{
    CameraData* record = openRecord(session);
    if (!record)
        return CanonResult::NoSession;
    EdsCameraRef camera = record->camera;

    EdsUInt32 aeMode = 0;
    if (readProperty(camera, kEdsPropID_AEMode, &aeMode) == EDS_ERR_OK
        && aeMode > lastLiveViewAEMode)
        return CanonResult::ExposureModeRefused;

    writeProperty(camera, kEdsPropID_Evf_DepthOfFieldPreview, 0);

    EdsUInt32 mode = 0;
    EdsError result = readProperty(camera, kEdsPropID_Evf_Mode, &mode);
    if (result != EDS_ERR_OK)
        qDebug("error getting evf mode 0x%X", result);
    if (mode == 0) {
        result = writeProperty(camera, kEdsPropID_Evf_Mode, 1);
        if (result != EDS_ERR_OK)
            qDebug("error setting evf mode 0x%X", result);
        EdsSendCommand(camera, kEdsCameraCommand_EvfStarted, 0);
    }

    if (result == EDS_ERR_OK) {
        result = writeProperty(camera, kEdsPropID_Evf_OutputDevice, kEdsEvfOutputDevice_PC);
        if (result != EDS_ERR_OK)
            qDebug("error setting kEdsPropID_Evf_OutputDevice 0x%X", result);
        else
            writeProperty(camera, kEdsPropID_Evf_Zoom, kEdsEvfZoom_Fit);
    }

    if (record->savedDofPreview != 0)
        writeProperty(camera, kEdsPropID_Evf_DepthOfFieldPreview,
                      EdsUInt32(record->savedDofPreview));
    return result;
}

quint32 CanonEdsInterface::_stopLiveView(quint32 session)
{
    CameraData* record = openRecord(session);
    if (!record)
        return CanonResult::NoSession;
    EdsUInt32 device = 0;
    EdsError err = readProperty(record->camera, kEdsPropID_Evf_OutputDevice, &device);
    if (err != EDS_ERR_OK)
        return err;
    // Only the host leaves; the camera's own screen keeps what it had.
    return writeProperty(record->camera, kEdsPropID_Evf_OutputDevice,
                         device & ~EdsUInt32(kEdsEvfOutputDevice_PC));
}

QByteArray CanonEdsInterface::getLiveView(quint32 session)
{
    QByteArray frame;
    readLiveView(session, [&frame](const char* bytes, int length) { frame = copyFrame(bytes, length); });
    return frame;
}

void CanonEdsInterface::_getLiveView(quint32 session, const FrameReader& take)
{
    CameraData* record = openRecord(session);
    if (!record || !liveViewToHost(record))
        return;

    EdsStreamRef stream = nullptr;
    EdsEvfImageRef image = nullptr;
    EdsError err = EdsCreateMemoryStream(EdsUInt64(record->evfBufferSize), &stream);
    if (err != EDS_ERR_OK) {
        qDebug("Could not create stream 0x%X", err);
    } else if ((err = EdsCreateEvfImageRef(stream, &image)) != EDS_ERR_OK) {
        qDebug("Could not create image ref 0x%X", err);
    } else if ((err = EdsDownloadEvfImage(record->camera, image)) != EDS_ERR_OK) {
        // No frame ready yet is the normal answer while live view warms up.
        if (err != EDS_ERR_OBJECT_NOTREADY)
            qDebug("Could not download image 0x%X", err);
    } else {
        EdsUInt32 zoom = EdsUInt32(record->evfZoom);
        readProperty(image, kEdsPropID_Evf_Zoom, &zoom);
        record->evfZoom = qint32(zoom);
        EdsGetPropertyData(image, kEdsPropID_Evf_ZoomPosition, 0, sizeof record->zoomPosition,
                           &record->zoomPosition);
        EdsUInt64 length = 0;
        EdsVoid* bytes = nullptr;
        EdsGetLength(stream, &length);
        EdsGetPointer(stream, &bytes);
        // A frame the answer cannot hold, or one without bytes, is no frame.
        constexpr EdsUInt64 largestFrame = std::numeric_limits<int>::max();
        if (length > largestFrame || (length > 0 && !bytes))
            length = 0;
        if (length > EdsUInt64(record->evfBufferSize))
            record->evfBufferSize = qint32(length);

        if (record->zoomWanted == isLiveViewZoom(session)) {
            take(static_cast<const char*>(bytes), int(length));
        } else {
            // The camera shows the other zoom: ask for the wished one and let
            // the next frames show it.
            qDebug("Trying to set live view zoom to %d", record->zoomWanted ? 1 : 0);
            writeProperty(record->camera, kEdsPropID_Evf_Zoom, zoomValue(record->zoomWanted));
        }
    }

    if (stream)
        EdsRelease(stream);
    if (image)
        EdsRelease(image);
}

bool CanonEdsInterface::isLiveViewZoom(quint32 session)
{
    CameraData* record = openRecord(session);
    return record && record->evfZoom == kEdsEvfZoom_x5;
}

void CanonEdsInterface::setLiveViewZoom(quint32 session, bool on)
{
    CameraData* record = openRecord(session);
    if (!record)
        return;
    record->zoomWanted = on;
    if (liveViewToHost(record))
        writeProperty(record->camera, kEdsPropID_Evf_Zoom, zoomValue(on));
}

void CanonEdsInterface::setLiveViewPosition(quint32 session, float x, float y)
{
    CameraData* record = openRecord(session);
    if (!record || !liveViewToHost(record))
        return;
    EdsPoint position = zoomPositionFor(x, y, record->fullWidth, record->fullHeight);
    EdsError err = EdsSetPropertyData(record->camera, kEdsPropID_Evf_ZoomPosition, 0,
                                      sizeof position, &position);
    if (err != EDS_ERR_OK)
        qDebug("Could not set live view zoom 0x%X", err);
}

QPointF CanonEdsInterface::getLiveViewPosition(quint32 session)
{
    CameraData* record = openRecord(session);
    if (!record)
        return QPointF(0, 0);
    return fractionsFor(record->zoomPosition, record->fullWidth, record->fullHeight);
}

void CanonEdsInterface::extendShutdownTimer(quint32 session)
{
    CameraData* record = openRecord(session);
    if (!record)
        return;
    EdsError err = EdsSendCommand(record->camera, kEdsCameraCommand_ExtendShutDownTimer, 0);
    qDebug("kEdsCameraCommand_ExtendShutDownTimer 0x%X", err);
}

void CanonEdsInterface::driveFocus(quint32 session, int step)
{
    CameraData* record = openRecord(session);
    if (!record)
        return;
    EdsSendCommand(record->camera, kEdsCameraCommand_DriveLensEvf,
                   EdsInt32(focusDriveValue(step)));
}
