// Properties of cameras and of live-view images.
#include "edscommon.h"
#include "sdkcall.h"

#include <cstring>

namespace {

qint64 num(quint32 v)
{
    return static_cast<qint64>(v);
}

// The value a live-view image carries, as bytes; empty when it has no such property.
QByteArray evfValue(const SimEvfImage *img, quint32 id)
{
    // Only zoom and zoom position exist on an image. The bytes are the field's in-memory form:
    // sizeof zoom for zoom and sizeof(EdsPoint) for the position.
    if (id == kEdsPropID_Evf_Zoom)
        return QByteArray(reinterpret_cast<const char *>(&img->zoom), sizeof img->zoom);
    if (id == kEdsPropID_Evf_ZoomPosition)
        return QByteArray(reinterpret_cast<const char *>(&img->position), sizeof img->position);
    return {};
}

// Text is cut at its first NUL or at the end of the buffer. Any other 4-byte value is logged as an
// unsigned number in host byte order, and everything else as hex.
QJsonValue journalValue(EdsDataType type, const QByteArray &bytes)
{
    if (type == kEdsDataType_String)
        return QString::fromUtf8(bytes.constData(), static_cast<int>(qstrnlen(bytes.constData(), static_cast<uint>(bytes.size()))));
    if (bytes.size() == 4) {
        quint32 v;
        std::memcpy(&v, bytes.constData(), 4);
        return static_cast<qint64>(v);
    }
    return QString::fromLatin1(bytes.toHex());
}

// Keeps a written value within what the camera accepts; false refuses it.
bool acceptValue(const SimCamera *cam, quint32 id, QByteArray *value)
{
    // Zoom accepts only Fit and x5; any other value refuses the write.
    if (id == kEdsPropID_Evf_Zoom) {
        quint32 z;
        std::memcpy(&z, value->constData(), 4);
        return z == kEdsEvfZoom_Fit || z == kEdsEvfZoom_x5;
    }
    // The position is clamped, not refused. Example: with coordWidth 1000, an x of -10 becomes 0
    // and an x of 1200 becomes 1000. y is clamped against coordHeight the same way.
    if (id == kEdsPropID_Evf_ZoomPosition) {
        EdsPoint p;
        std::memcpy(&p, value->constData(), sizeof p);
        p.x = qBound(0, p.x, cam->coordWidth);
        p.y = qBound(0, p.y, cam->coordHeight);
        *value = QByteArray(reinterpret_cast<const char *>(&p), sizeof p);
    }
    return true;
}

} // namespace

extern "C" {

// Live-view images are tried first. Any other reference must be a camera with an open session, or
// usableCamera's error is returned.
EdsError EdsGetPropertySize(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam, EdsDataType *outDataType,
                            EdsUInt32 *outSize)
{
    SdkCall call("EdsGetPropertySize");
    call.ref("ref", inRef).arg("property", num(inPropertyID)).arg("param", inParam);
    EdsError rc;
    // The fault check is keyed by the property id as well as by the call name.
    if (call.fault(&rc, inPropertyID))
        return call.done(rc);
    if (!outDataType || !outSize)
        return call.done(EDS_ERR_INVALID_POINTER);
    SimWorld &w = world();
    if (auto *img = w.as<SimEvfImage>(inRef, ObjKind::EvfImage)) {
        const QByteArray v = evfValue(img, inPropertyID);
        if (v.isEmpty())
            return call.done(EDS_ERR_PROPERTIES_UNAVAILABLE);
        *outDataType = inPropertyID == kEdsPropID_Evf_Zoom ? kEdsDataType_UInt32 : kEdsDataType_Point;
        *outSize = static_cast<EdsUInt32>(v.size());
    } else {
        SimCamera *cam;
        if ((rc = usableCamera(inRef, Need::Session, &cam)) != EDS_ERR_OK)
            return call.done(rc);
        const SimProperty *p = w.property(cam, inPropertyID);
        if (!p)
            return call.done(EDS_ERR_PROPERTIES_UNAVAILABLE);
        *outDataType = p->type;
        // Text is offered in a buffer of at least 32 bytes, room for the longest firmware text.
        *outSize = static_cast<EdsUInt32>(p->type == kEdsDataType_String ? qMax(32, p->value.size()) : p->value.size());
    }
    call.out("dataType", static_cast<int>(*outDataType)).out("size", num(*outSize));
    return call.done(EDS_ERR_OK);
}

EdsError EdsGetPropertyData(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam, EdsUInt32 inPropertySize,
                            EdsVoid *outPropertyData)
{
    SdkCall call("EdsGetPropertyData");
    call.ref("ref", inRef).arg("property", num(inPropertyID)).arg("param", inParam).arg("size", num(inPropertySize));
    EdsError rc;
    if (call.fault(&rc, inPropertyID))
        return call.done(rc);
    if (!outPropertyData)
        return call.done(EDS_ERR_INVALID_POINTER);
    SimWorld &w = world();
    QByteArray value;
    // UInt32 is the default for image values, so the position also goes through the non-text size
    // check below.
    EdsDataType type = kEdsDataType_UInt32;
    if (auto *img = w.as<SimEvfImage>(inRef, ObjKind::EvfImage)) {
        if (!img->filled)
            return call.done(EDS_ERR_OBJECT_NOTREADY);
        value = evfValue(img, inPropertyID);
        if (value.isEmpty())
            return call.done(EDS_ERR_PROPERTIES_UNAVAILABLE);
    } else {
        SimCamera *cam;
        if ((rc = usableCamera(inRef, Need::Session, &cam)) != EDS_ERR_OK)
            return call.done(rc);
        const SimProperty *p = w.property(cam, inPropertyID);
        if (!p)
            return call.done(EDS_ERR_PROPERTIES_UNAVAILABLE);
        type = p->type;
        value = w.readValue(cam, inPropertyID);
    }
    if (type == kEdsDataType_String) {
        // Text is cut to fit and always ends with its NUL.
        if (inPropertySize == 0)
            return call.done(EDS_ERR_INVALID_PARAMETER);
        // The copy is at most inPropertySize - 1 bytes, and a NUL follows it. Example: with the
        // value "abcdefgh", size 4 copies "abc" plus a NUL, and size 20 copies all 8 characters
        // plus a NUL.
        const auto n = static_cast<size_t>(qMin<qint64>(inPropertySize - 1, qstrlen(value.constData())));
        std::memcpy(outPropertyData, value.constData(), n);
        static_cast<char *>(outPropertyData)[n] = '\0';
    } else {
        // Non-text values need room for the whole value. A larger buffer receives only
        // value.size() bytes, and its remaining bytes are left as they were.
        if (inPropertySize < static_cast<EdsUInt32>(value.size()))
            return call.done(EDS_ERR_INVALID_PARAMETER);
        std::memcpy(outPropertyData, value.constData(), static_cast<size_t>(value.size()));
    }
    call.out("value", journalValue(type, value));
    return call.done(EDS_ERR_OK);
}

// The value is journaled before the fault and validity checks, so a refused write still shows what
// was attempted. It is read only when both the data pointer and the property exist.
EdsError EdsSetPropertyData(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam, EdsUInt32 inPropertySize,
                            const EdsVoid *inPropertyData)
{
    SdkCall call("EdsSetPropertyData");
    call.ref("ref", inRef).arg("property", num(inPropertyID)).arg("param", inParam).arg("size", num(inPropertySize));
    SimWorld &w = world();
    SimCamera *cam = w.cameraRef(inRef);
    const SimProperty *p = cam ? w.property(cam, inPropertyID) : nullptr;
    if (inPropertyData && p) {
        // The journaled copy is bounded. Text ends at its NUL within min(size, 256) bytes; other
        // types are cut to the stored value's size.
        const int n = p->type == kEdsDataType_String ? static_cast<int>(qstrnlen(static_cast<const char *>(inPropertyData), qMin(inPropertySize, 256u)))
                                                     : static_cast<int>(qMin<EdsUInt32>(inPropertySize, static_cast<EdsUInt32>(p->value.size())));
        call.arg("value", journalValue(p->type, QByteArray(static_cast<const char *>(inPropertyData), n)));
    }
    EdsError rc;
    if (call.fault(&rc, inPropertyID))
        return call.done(rc);
    if (!inPropertyData)
        return call.done(EDS_ERR_INVALID_POINTER);
    // Image properties cannot be written through this call.
    if (w.as<SimEvfImage>(inRef, ObjKind::EvfImage))
        return call.done(EDS_ERR_NOT_SUPPORTED);
    if ((rc = usableCamera(inRef, Need::Session, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    if (!p)
        return call.done(EDS_ERR_PROPERTIES_UNAVAILABLE);
    if (p->readOnly)
        return call.done(EDS_ERR_NOT_SUPPORTED);
    QByteArray value;
    if (p->type == kEdsDataType_String) {
        // Text must be 1 to 256 bytes long. The stored copy stops at the first NUL within the
        // given size, and a NUL is always appended to it.
        if (inPropertySize == 0 || inPropertySize > 256)
            return call.done(EDS_ERR_INVALID_PARAMETER);
        value = QByteArray(static_cast<const char *>(inPropertyData),
                           static_cast<int>(qstrnlen(static_cast<const char *>(inPropertyData), inPropertySize)));
        value.append('\0');
    } else {
        // Other types must match the stored value's size exactly before acceptValue may clamp or
        // refuse them.
        if (inPropertySize != static_cast<EdsUInt32>(p->value.size()))
            return call.done(EDS_ERR_INVALID_PARAMETER);
        value = QByteArray(static_cast<const char *>(inPropertyData), static_cast<int>(inPropertySize));
        if (!acceptValue(cam, inPropertyID, &value))
            return call.done(EDS_ERR_INVALID_PARAMETER);
    }
    // Only a value that passed every check reaches writeValue.
    w.writeValue(cam, inPropertyID, value);
    return call.done(EDS_ERR_OK);
}

// Lists the property's allowed values from p->options, keeping at most kEdsMaxPropertyValues.
// Values beyond that are dropped, and count tells how many were copied. The zeroing leaves the
// unused slots at 0.
EdsError EdsGetPropertyDesc(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsPropertyDesc *outPropertyDesc)
{
    SdkCall call("EdsGetPropertyDesc");
    call.ref("ref", inRef).arg("property", num(inPropertyID));
    EdsError rc;
    if (call.fault(&rc, inPropertyID))
        return call.done(rc);
    if (!outPropertyDesc)
        return call.done(EDS_ERR_INVALID_POINTER);
    SimCamera *cam;
    if ((rc = usableCamera(inRef, Need::Session, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    const SimProperty *p = world().property(cam, inPropertyID);
    if (!p)
        return call.done(EDS_ERR_PROPERTIES_UNAVAILABLE);
    std::memset(outPropertyDesc, 0, sizeof *outPropertyDesc);
    const int n = qMin(p->options.size(), static_cast<int>(kEdsMaxPropertyValues));
    outPropertyDesc->count = n;
    for (int i = 0; i < n; ++i)
        outPropertyDesc->values[i] = p->options.at(i);
    call.out("count", n);
    return call.done(EDS_ERR_OK);
}

} // extern "C"
