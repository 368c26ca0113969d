// Memory streams and live-view frames.
#include "edscommon.h"
#include "imagemaker.h"
#include "sdkcall.h"

#include <QJsonArray>

#include <cstring>
#include <sys/stat.h>

namespace {

// A missing property reads as 0, so a camera without the Evf properties counts as live view off.
quint32 currentUInt(SimCamera *cam, quint32 id)
{
    const SimProperty *p = world().property(cam, id);
    return p ? p->toUInt() : 0;
}

// Paints the camera's current frame into data. The padding after the end
// marker (readers stop there) gives a frame of a chosen size without painting
// and encoding a picture that large.
void paintFrame(const SimCamera *cam, EdsUInt32 zoom, QByteArray *data)
{
    // The frame number and zoom go into the JPEG's text fields. Without the picture library the
    // picture is empty, and the frame becomes all padding.
    const QByteArray picture = imagemaker::jpeg(cam->lvWidth, cam->lvHeight, QStringLiteral("frame"),
                                                static_cast<quint32>(cam->frameCount), cam->id, QStringLiteral("zoom"),
                                                QString::number(zoom));
    // Example: a 20,000-byte picture with lvFrameBytes 65,536 gives 65,536 bytes, the last 45,536
    // of them zero. A picture larger than lvFrameBytes is kept whole.
    const int frameBytes = qMax(picture.size(), cam->lvFrameBytes);
    data->resize(frameBytes);
    std::memcpy(data->data(), picture.constData(), static_cast<size_t>(picture.size()));
    std::memset(data->data() + picture.size(), 0, static_cast<size_t>(frameBytes - picture.size()));
}

} // namespace

extern "C" {

EdsError EdsCreateMemoryStream(EdsUInt64 inBufferSize, EdsStreamRef *outStream)
{
    SdkCall call("EdsCreateMemoryStream");
    call.arg("size", static_cast<qint64>(inBufferSize));
    EdsError rc;
    if (call.refused(&rc, outStream))
        return rc;
    auto *s = world().take(new SimStream(ObjKind::MemoryStream));
    // The reservation is capped at 64 MiB. The buffer still grows past that size when it is
    // written.
    s->data.reserve(static_cast<int>(qMin<EdsUInt64>(inBufferSize, 64 * 1024 * 1024)));
    *outStream = s;
    call.ref("stream", s);
    return call.done(EDS_ERR_OK);
}

EdsError EdsCreateEvfImageRef(EdsStreamRef inStreamRef, EdsEvfImageRef *outEvfImageRef)
{
    SdkCall call("EdsCreateEvfImageRef");
    call.ref("stream", inStreamRef);
    EdsError rc;
    if (call.refused(&rc, outEvfImageRef))
        return rc;
    *outEvfImageRef = nullptr;
    SimWorld &w = world();
    SimStream *s = w.stream(inStreamRef);
    if (!s)
        return call.done(EDS_ERR_INVALID_HANDLE);
    // Each call makes a new image object that points at the given stream. EdsDownloadEvfImage
    // later writes its frames into that stream's buffer.
    auto *img = w.take(new SimEvfImage);
    img->stream = s;
    ++s->refs; // the image keeps its stream until the image goes
    *outEvfImageRef = img;
    call.ref("image", img);
    return call.done(EDS_ERR_OK);
}

EdsError EdsDownloadEvfImage(EdsCameraRef inCameraRef, EdsEvfImageRef inEvfImageRef)
{
    SdkCall call("EdsDownloadEvfImage");
    call.ref("camera", inCameraRef).ref("image", inEvfImageRef);
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    SimCamera *cam;
    if ((rc = usableCamera(inCameraRef, Need::Session, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    auto *img = world().as<SimEvfImage>(inEvfImageRef, ObjKind::EvfImage);
    if (!img)
        return call.done(EDS_ERR_INVALID_HANDLE);
    // Frames flow only while live view is on and sent to the host.
    if (currentUInt(cam, kEdsPropID_Evf_Mode) == 0
        || !(currentUInt(cam, kEdsPropID_Evf_OutputDevice) & kEdsEvfOutputDevice_PC))
        return call.done(EDS_ERR_OBJECT_NOTREADY);
    // lvNotReadyLeft lets a scenario make the next N downloads answer OBJECT_NOTREADY before
    // frames flow. Each refused call uses up one.
    if (cam->lvNotReadyLeft > 0) {
        --cam->lvNotReadyLeft;
        return call.done(EDS_ERR_OBJECT_NOTREADY);
    }
    // Zoom and position are copied into the image when the frame is taken. Properties read from
    // the image then describe this frame even if the camera's settings change later.
    img->zoom = currentUInt(cam, kEdsPropID_Evf_Zoom);
    const SimProperty *pos = world().property(cam, kEdsPropID_Evf_ZoomPosition);
    // The position is copied only when the stored value is at least an EdsPoint long. Otherwise
    // the image keeps the position it had before.
    if (pos && pos->value.size() >= static_cast<int>(sizeof(EdsPoint)))
        std::memcpy(&img->position, pos->value.constData(), sizeof(EdsPoint));
    // The frame goes into the room the caller reserved for the stream, as the
    // camera's buffer would, so a frame costs no allocation of its size.
    QByteArray &data = img->stream->data;
    // With lvRepeatFrame, the first frame painted is held. Every later download returns the same
    // bytes and does not advance frameCount.
    if (cam->lvRepeatFrame && !cam->lvHeldFrame.isEmpty()) {
        data.resize(cam->lvHeldFrame.size());
        std::memcpy(data.data(), cam->lvHeldFrame.constData(), static_cast<size_t>(data.size()));
    } else {
        ++cam->frameCount;
        paintFrame(cam, img->zoom, &data);
        if (cam->lvRepeatFrame)
            cam->lvHeldFrame = QByteArray(data.constData(), data.size());
    }
    // filled lets EdsGetPropertyData answer for this image. Before the first download, reads of
    // its properties give OBJECT_NOTREADY.
    img->filled = true;
    call.out("frame", cam->frameCount)
        .out("zoom", static_cast<qint64>(img->zoom))
        .out("position", QJsonArray{img->position.x, img->position.y})
        .out("length", img->stream->data.size());
    return call.done(EDS_ERR_OK);
}

// A memory stream reports its buffer size. A file stream reports the file's current size from
// fstat, whatever the stream has written so far.
EdsError EdsGetLength(EdsStreamRef inStreamRef, EdsUInt64 *outLength)
{
    SdkCall call("EdsGetLength");
    call.ref("stream", inStreamRef);
    EdsError rc;
    if (call.refused(&rc, outLength))
        return rc;
    SimStream *s = world().stream(inStreamRef);
    if (!s)
        return call.done(EDS_ERR_INVALID_HANDLE);
    if (s->kind == ObjKind::MemoryStream) {
        *outLength = static_cast<EdsUInt64>(s->data.size());
    } else {
        struct stat st{};
        if (::fstat(s->fd, &st) != 0)
            return call.done(EDS_ERR_FILE_IO_ERROR);
        *outLength = static_cast<EdsUInt64>(st.st_size);
    }
    call.out("length", static_cast<qint64>(*outLength));
    return call.done(EDS_ERR_OK);
}

// The pointer points into the stream's QByteArray and may change whenever that buffer is resized,
// for example by the next live-view download.
EdsError EdsGetPointer(EdsStreamRef inStreamRef, EdsVoid **outPointer)
{
    SdkCall call("EdsGetPointer");
    call.ref("stream", inStreamRef);
    EdsError rc;
    if (call.refused(&rc, outPointer))
        return rc;
    SimStream *s = world().stream(inStreamRef);
    if (!s)
        return call.done(EDS_ERR_INVALID_HANDLE);
    if (s->kind != ObjKind::MemoryStream)
        return call.done(EDS_ERR_NOT_SUPPORTED);
    *outPointer = s->data.data();
    return call.done(EDS_ERR_OK);
}

} // extern "C"
