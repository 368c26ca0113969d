// Live view, zoom and focus: switching live view, fetching frames and keeping
// their header in the camera record, the zoom and its area, and driving the
// lens while live view runs.
#include "nikonmaid.h"

#include "Function.h"
#include "cameradata.h"
#include "liveviewheader.h"

#include <QtDebug>

#include <cstring>
#include <limits>

namespace {

template <typename T>
NKPARAM param(T* p)
{
    return reinterpret_cast<NKPARAM>(p);
}

// The camera's reasons for refusing live view, as the status code the host
// shows; the first matching row wins.
struct ProhibitRow {
    ULONG bits;
    quint32 status;
};
const ProhibitRow kProhibitStatus[] = {
    {0x20000, 1},
    {0x100, 13},
    {0x200040, 12},
    {0x402080, 11},
};
constexpr quint32 kOtherProhibitStatus = 10;
constexpr quint32 kOverheatStatus = 1;

quint32 prohibitStatus(ULONG conditions)
{
    for (const ProhibitRow& row : kProhibitStatus) {
        if (conditions & row.bits)
            return row.status;
    }
    return kOtherProhibitStatus;
}

// Zoom rates tried in turn when a rate does not turn zoom on.
constexpr quint16 kZoomRateFirst = 5;
constexpr quint16 kZoomRateSecond = 4;

// The lens is polled through live-view frames at most this often per drive.
constexpr int kFocusDriveReads = 100;

void storeHeader(CameraData* camera, const LiveViewHeaderFields& f)
{
    camera->lvWidth = f.width;
    camera->lvHeight = f.height;
    camera->lvWholeWidth = f.wholeWidth;
    camera->lvWholeHeight = f.wholeHeight;
    camera->lvHeaderWord4 = f.word4;
    camera->lvHeaderWord5 = f.word5;
    camera->lvHeaderWord6 = f.word6;
    camera->lvHeaderWord7 = f.word7;
    camera->lvZoomWidth = f.zoomWidth;
    camera->lvZoomHeight = f.zoomHeight;
    camera->lvZoomX = f.zoomX;
    camera->lvZoomY = f.zoomY;
    camera->lvFocusDriving = f.focusDriving;
}

// Host coordinates may be anything; the point sent to the camera saturates
// instead of overflowing.
// The buffer frames are read into, kept between frames so a stream of them
// does not fault in fresh pages every time. A picture handed out shares it;
// while anyone still holds that picture the next frame gets a new buffer.
QByteArray& frameBuffer()
{
    static QByteArray buffer;
    return buffer;
}

SLONG scaleToWhole(qint32 value, quint16 whole, quint16 image)
{
    const qint64 scaled = qint64(value) * whole / image;
    return SLONG(qBound<qint64>(std::numeric_limits<SLONG>::min(), scaled, std::numeric_limits<SLONG>::max()));
}

} // namespace

bool NikonMaid::setLiveView(quint32 cameraHandle, bool on)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || !camera->source)
        return false;
    LPRefObj source = camera->source;
    if (on) {
        Command_Async(source->parent);
        ULONG conditions = 0;
        if (Command_CapGet(source, kNkMAIDCapability_LiveViewProhibit, kNkMAIDDataType_UnsignedPtr,
                           param(&conditions)) &&
            conditions != 0) {
            qDebug("kNkMAIDCapability_LiveViewProhibit 0x%X", unsigned(conditions));
            if (source->maid)
                emit statusEvent(cameraHandle, prohibitStatus(conditions));
            return false;
        }
    }
    Command_Async(source->parent);
    return SetUnsignedCapability(source, kNkMAIDCapability_LiveViewStatus, on ? 1 : 0);
}

bool NikonMaid::isLiveView(quint32 cameraHandle)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || !camera->source)
        return false;
    Command_Async(camera->source->parent);
    ULONG status = 0;
    return Command_CapGet(camera->source, kNkMAIDCapability_LiveViewStatus, kNkMAIDDataType_UnsignedPtr,
                          param(&status)) &&
           status != 0;
}

QByteArray NikonMaid::getLiveView(quint32 cameraHandle, bool wantImage)
{
    CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || !camera->source)
        return QByteArray();
    LPRefObj source = camera->source;
    NkMAIDArray frame;
    memset(&frame, 0, sizeof frame);
    QByteArray& buffer = frameBuffer();
    if (!buffer.isDetached())
        buffer = QByteArray();
    if (!GetArrayCapability(source, kNkMAIDCapability_GetLiveViewImage, &frame, &buffer))
        return QByteArray();
    uchar* bytes = static_cast<uchar*>(frame.pData);
    const LiveViewFrameInfo info = parseLiveViewFrame(bytes, frame.ulElements, camera->lvOverheatCountdown);
    if (info.headerParsed) {
        storeHeader(camera, info.fields);
        if (info.overheatWarning) {
            qDebug("live view OVERHEAT! %d", int(info.fields.countdown));
            if (source->maid)
                emit statusEvent(cameraHandle, kOverheatStatus);
        }
        camera->lvOverheatCountdown = info.fields.countdown;
    }
    if (!wantImage || !info.hasImage)
        return QByteArray();
    // The picture moves to the front of the buffer and the reply shares it:
    // one copy within memory already touched. An image of length 0 is empty
    // but not null.
    QByteArray image("", 0);
    if (info.imageLength > 0) {
        memmove(bytes, bytes + info.imageOffset, info.imageLength);
        buffer.resize(int(info.imageLength));
        image = buffer;
    }
    if (camera->lvZoomWanted && !isLiveViewZoom(cameraHandle)) {
        qDebug("Trying to turn on zoom");
        setLiveViewZoom(cameraHandle, true);
    }
    return image;
}

bool NikonMaid::isLiveViewZoom(quint32 cameraHandle)
{
    return GetSetting(cameraHandle, kNkMAIDCapability_LiveViewImageZoomRate) > 0;
}

qint32 NikonMaid::setLiveViewZoom(quint32 cameraHandle, bool on)
{
    CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return -1;
    camera->lvZoomWanted = on ? 1 : 0;
    if (!on) {
        SetSetting(cameraHandle, kNkMAIDCapability_LiveViewImageZoomRate, 0);
        return 0;
    }
    SetSetting(cameraHandle, kNkMAIDCapability_LiveViewImageZoomRate, camera->lvZoomRate);
    if (isLiveViewZoom(cameraHandle))
        return 0;
    // Not every body takes the same rate: the other one is tried at once, and
    // stays the first one tried next time.
    camera->lvZoomRate = camera->lvZoomRate == kZoomRateFirst ? kZoomRateSecond : kZoomRateFirst;
    SetSetting(cameraHandle, kNkMAIDCapability_LiveViewImageZoomRate, camera->lvZoomRate);
    return 0;
}

QPointF NikonMaid::getLiveViewZoomPosition(quint32 cameraHandle)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || camera->lvWholeWidth == 0 || camera->lvWholeHeight == 0)
        return QPointF(0, 0);
    return QPointF(unsigned(camera->lvWidth) * camera->lvZoomX / camera->lvWholeWidth,
                   unsigned(camera->lvHeight) * camera->lvZoomY / camera->lvWholeHeight);
}

qint32 NikonMaid::setLiveViewZoomPosition(quint32 cameraHandle, qint32 x, qint32 y)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return -1;
    LPRefObj source = camera->source;
    if (!source)
        return -2;
    if (!CheckCapabilityOperation(source, kNkMAIDCapability_LiveViewZoomPosition, kNkMAIDCapOperation_Set))
        return -3;
    if (camera->lvWidth == 0 || camera->lvHeight == 0)
        return 0;
    NkMAIDPoint point;
    point.x = scaleToWhole(x, camera->lvWholeWidth, camera->lvWidth);
    point.y = scaleToWhole(y, camera->lvWholeHeight, camera->lvHeight);
    Command_CapSet(source, kNkMAIDCapability_LiveViewZoomPosition, kNkMAIDDataType_PointPtr, param(&point));
    return 0;
}

QSize NikonMaid::getLiveViewZoomSize(quint32 cameraHandle)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || camera->lvWholeWidth == 0 || camera->lvWholeHeight == 0)
        return QSize(-1, -1);
    return QSize(int(unsigned(camera->lvWidth) * camera->lvZoomWidth / camera->lvWholeWidth),
                 int(unsigned(camera->lvHeight) * camera->lvZoomHeight / camera->lvWholeHeight));
}

qint32 NikonMaid::driveFocus(quint32 cameraHandle, qint32 steps)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || steps == 0)
        return -1;
    LPRefObj source = camera->source;
    if (!source)
        return -2;
    if (!CheckCapabilityOperation(source, kNkMAIDCapability_LensDriveAmount, kNkMAIDCapOperation_Get))
        return -3;
    NkMAIDRange amount;
    memset(&amount, 0, sizeof amount);
    if (!Command_CapGet(source, kNkMAIDCapability_LensDriveAmount, kNkMAIDDataType_RangePtr, param(&amount)))
        return -4;
    // Widened first: the magnitude of the most negative step count does not
    // fit its own type.
    amount.lfValue = double(qAbs(qint64(steps)));
    if (!Command_CapSet(source, kNkMAIDCapability_LensDriveAmount, kNkMAIDDataType_RangePtr, param(&amount)))
        return 0;
    const ULONG direction = steps < 0 ? 1 : 0;
    if (!Command_CapSet(source, kNkMAIDCapability_DriveDirection, kNkMAIDDataType_Unsigned, NKPARAM(direction)))
        return 0;
    for (int counter = 0; counter < kFocusDriveReads; ++counter) {
        getLiveView(cameraHandle, false);
        qDebug("driveFocus, counter=%d, focus=%d", counter, int(camera->lvFocusDriving));
        if (!camera->lvFocusDriving)
            break;
    }
    return 0;
}
