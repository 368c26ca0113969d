// SDK life, references, cameras, sessions, handlers and commands.
#include "edscommon.h"
#include "sdkcall.h"

#include <cstring>

namespace {

// Widens an unsigned 32-bit value to qint64 for the journal, so a value such as 0x80000000 is
// recorded as 2147483648 and not as a negative int.
qint64 num(quint32 v)
{
    return static_cast<qint64>(v);
}

// Shared body of the three Set*EventHandler entry points. It needs only a connected camera, not an
// open session. The handler, context and event go into the member that slot names, replacing
// whatever that slot held. A null handler is stored as null like any other.
template <typename Fn> EdsError setHandler(const char *name, EdsCameraRef ref, quint32 event, Fn fn, void *context,
                                           Handler SimCamera::*slot)
{
    // Each entry point follows the same pattern. It records its arguments, then asks call.fault
    // whether a fault applies. If one does, that code in rc is returned through call.done and the
    // call does nothing else.
    SdkCall call(name);
    // Only whether the handler and context are null is recorded, not the pointers themselves.
    call.ref("camera", ref).arg("event", num(event)).arg("handler", fn != nullptr).arg("context", context != nullptr);
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    SimCamera *cam;
    if ((rc = usableCamera(ref, Need::Connection, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    Handler &h = cam->*slot;
    // The three handler kinds have different signatures, so each is stored under the one common
    // function-pointer type Handler::AnyFn.
    h.fn = reinterpret_cast<Handler::AnyFn>(fn);
    h.context = context;
    h.mask = event;
    return call.done(EDS_ERR_OK);
}

} // namespace

extern "C" {

EdsError EdsInitializeSDK(void)
{
    SdkCall call("EdsInitializeSDK");
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    // Only the flag is set here; no camera or object is built.
    world().initialized = true;
    return call.done(EDS_ERR_OK);
}

EdsError EdsTerminateSDK(void)
{
    SdkCall call("EdsTerminateSDK");
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    SimWorld &w = world();
    w.initialized = false;
    // The camera-added handler and its context are cleared together, so a later call cannot reach
    // a stale context with a null handler or the reverse.
    w.addedHandler = nullptr;
    w.addedContext = nullptr;
    w.forgetCameraHandlers();
    return call.done(EDS_ERR_OK);
}

EdsError EdsSetCameraAddedHandler(EdsCameraAddedHandler inHandler, EdsVoid *inContext)
{
    SdkCall call("EdsSetCameraAddedHandler");
    call.arg("handler", inHandler != nullptr).arg("context", inContext != nullptr);
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    // Nothing checks initialized, so a handler set before EdsInitializeSDK is kept.
    world().addedHandler = inHandler;
    world().addedContext = inContext;
    return call.done(EDS_ERR_OK);
}

EdsError EdsGetEvent(void)
{
    SdkCall call("EdsGetEvent");
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    // deliverEvents runs inside this call, so anything it invokes runs on the thread that called
    // EdsGetEvent.
    world().deliverEvents();
    return call.done(EDS_ERR_OK);
}

EdsError EdsRelease(EdsBaseRef inRef)
{
    SdkCall call("EdsRelease");
    call.ref("ref", inRef);
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    // A reference release does not recognise gives EDS_ERR_INVALID_HANDLE, so releasing the same
    // reference twice reports that code on the second call.
    return call.done(world().release(inRef) ? EDS_ERR_OK : EDS_ERR_INVALID_HANDLE);
}

EdsError EdsGetCameraList(EdsCameraListRef *outCameraListRef)
{
    SdkCall call("EdsGetCameraList");
    EdsError rc;
    // call.refused also receives the output pointer. Its rc is returned as is, without call.done.
    if (call.refused(&rc, outCameraListRef))
        return rc;
    SimWorld &w = world();
    // The world takes ownership of the new list. It holds a copy of the IDs of the cameras
    // connected at this moment, so later connects or disconnects do not change it.
    auto *list = w.take(new SimCameraList);
    for (const SimCamera *cam : w.connected())
        list->cameraIds.push_back(cam->id);
    *outCameraListRef = list;
    // The list reference and count can only be recorded now, after the list exists.
    call.ref("list", list).out("count", static_cast<int>(list->cameraIds.size()));
    return call.done(EDS_ERR_OK);
}

EdsError EdsGetChildCount(EdsBaseRef inRef, EdsUInt32 *outCount)
{
    SdkCall call("EdsGetChildCount");
    call.ref("ref", inRef);
    EdsError rc;
    if (call.refused(&rc, outCount))
        return rc;
    SimWorld &w = world();
    __EdsObject *o = w.object(inRef);
    if (!o)
        return call.done(EDS_ERR_INVALID_HANDLE);
    // A camera list reports its snapshot size and a camera reports 0. Any other kind gives
    // EDS_ERR_NOT_SUPPORTED, and an unknown reference gives EDS_ERR_INVALID_HANDLE.
    if (o->kind == ObjKind::CameraList)
        *outCount = static_cast<EdsUInt32>(static_cast<SimCameraList *>(o)->cameraIds.size());
    else if (o->kind == ObjKind::Camera)
        *outCount = 0; // no card volumes: shots go to the host
    else
        return call.done(EDS_ERR_NOT_SUPPORTED);
    call.out("count", num(*outCount));
    return call.done(EDS_ERR_OK);
}

EdsError EdsGetChildAtIndex(EdsBaseRef inRef, EdsInt32 inIndex, EdsBaseRef *outRef)
{
    SdkCall call("EdsGetChildAtIndex");
    call.ref("ref", inRef).arg("index", inIndex);
    EdsError rc;
    if (call.refused(&rc, outRef))
        return rc;
    *outRef = nullptr;
    SimWorld &w = world();
    auto *list = w.as<SimCameraList>(inRef, ObjKind::CameraList);
    if (!list)
        return call.done(w.object(inRef) ? EDS_ERR_NOT_SUPPORTED : EDS_ERR_INVALID_HANDLE);
    // The sign is checked before the cast to size_t. With two cameras listed, indices 0 and 1
    // pass, while -1 or 2 give EDS_ERR_INVALID_PARAMETER.
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= list->cameraIds.size())
        return call.done(EDS_ERR_INVALID_PARAMETER);
    // The list holds IDs, not objects, so a camera that disconnected after the list was taken
    // gives EDS_ERR_DEVICE_NOT_FOUND here.
    SimCamera *cam = w.camera(list->cameraIds[static_cast<size_t>(inIndex)]);
    if (!cam || !cam->connected)
        return call.done(EDS_ERR_DEVICE_NOT_FOUND);
    // Every successful call counts one more client reference, so asking twice for the same index
    // gives two counted references to the same camera object.
    ++cam->clientRefs;
    *outRef = cam;
    call.ref("camera", cam);
    return call.done(EDS_ERR_OK);
}

EdsError EdsGetDeviceInfo(EdsCameraRef inCameraRef, EdsDeviceInfo *outDeviceInfo)
{
    SdkCall call("EdsGetDeviceInfo");
    call.ref("camera", inCameraRef);
    EdsError rc;
    if (call.refused(&rc, outDeviceInfo))
        return rc;
    SimCamera *cam;
    if ((rc = usableCamera(inCameraRef, Need::Connection, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    // Zeroing the whole record leaves unset fields at 0. Cutting each name to kEdsMaxNameLength -
    // 1 bytes keeps at least one 0 byte as terminator.
    std::memset(outDeviceInfo, 0, sizeof *outDeviceInfo);
    const QByteArray port = cam->port.toUtf8().left(kEdsMaxNameLength - 1);
    const QByteArray desc = cam->description.toUtf8().left(kEdsMaxNameLength - 1);
    std::memcpy(outDeviceInfo->portName, port.constData(), static_cast<size_t>(port.size()));
    std::memcpy(outDeviceInfo->deviceDescription, desc.constData(), static_cast<size_t>(desc.size()));
    outDeviceInfo->deviceSubType = cam->subType;
    call.out("description", cam->description).out("subType", num(cam->subType));
    return call.done(EDS_ERR_OK);
}

EdsError EdsOpenSession(EdsCameraRef inCameraRef)
{
    SdkCall call("EdsOpenSession");
    call.ref("camera", inCameraRef);
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    SimCamera *cam;
    if ((rc = usableCamera(inCameraRef, Need::Connection, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    // A legacy camera opens its session all the same when it answers its usual code.
    if (cam->openResult == EDS_ERR_OK || cam->subType == 0)
        cam->sessionOpen = true;
    // The scenario's openResult is returned either way. With subType 0 the session opens even when
    // that code is an error; with any other subType an error leaves it closed. Opening an already
    // open session is not refused.
    return call.done(cam->openResult);
}

EdsError EdsCloseSession(EdsCameraRef inCameraRef)
{
    SdkCall call("EdsCloseSession");
    call.ref("camera", inCameraRef);
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    SimCamera *cam;
    if ((rc = usableCamera(inCameraRef, Need::Session, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    // The UI lock and the capacity are cleared with the session, so the next session starts
    // without them.
    cam->sessionOpen = false;
    cam->uiLocked = false;
    cam->capacitySet = false;
    return call.done(EDS_ERR_OK);
}

EdsError EdsSendCommand(EdsCameraRef inCameraRef, EdsCameraCommand inCommand, EdsInt32 inParam)
{
    SdkCall call("EdsSendCommand");
    call.ref("camera", inCameraRef).arg("command", num(inCommand)).arg("param", num(static_cast<quint32>(inParam)));
    EdsError rc;
    if (call.fault(&rc, inCommand))
        return call.done(rc);
    SimCamera *cam;
    if ((rc = usableCamera(inCameraRef, Need::Session, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    // The signed parameter is reinterpreted as unsigned for the value and bit tests below.
    const auto param = static_cast<quint32>(inParam);
    switch (inCommand) {
    case kEdsCameraCommand_TakePicture:
        world().shoot(cam);
        call.out("shot", cam->shotCount);
        return call.done(EDS_ERR_OK);
    case kEdsCameraCommand_PressShutterButton:
        // The first pair of values takes a shot. The second group is accepted without shooting,
        // and any other value gives EDS_ERR_INVALID_PARAMETER.
        if (param == kEdsCameraCommand_ShutterButton_Completely_NonAF || param == 3) {
            world().shoot(cam);
            call.out("shot", cam->shotCount);
        } else if (param != kEdsCameraCommand_ShutterButton_OFF && param != kEdsCameraCommand_ShutterButton_Halfway_NonAF
                   && param != 1) {
            return call.done(EDS_ERR_INVALID_PARAMETER);
        }
        return call.done(EDS_ERR_OK);
    case kEdsCameraCommand_ExtendShutDownTimer:
        // Extensions are only counted; nothing else changes.
        ++cam->shutdownTimerExtensions;
        return call.done(EDS_ERR_OK);
    case kEdsCameraCommand_EvfStarted:
        return call.done(EDS_ERR_OK);
    case kEdsCameraCommand_DriveLensEvf: {
        // The low 15 bits give the step count, which must be 1 to 3, and only bits 0, 1 and 15 may
        // be set. For example, 0x8002 passes with 2 steps, while 0x8000 (0 steps) and 0x0004 (4
        // steps) are rejected.
        const quint32 steps = param & 0x7fff;
        if (steps < 1 || steps > 3 || (param & ~0x8003u) != 0)
            return call.done(EDS_ERR_INVALID_PARAMETER);
        // The raw parameter is kept, bit 15 included.
        cam->lastLensDrive = param;
        return call.done(EDS_ERR_OK);
    }
    default:
        return call.done(EDS_ERR_NOT_SUPPORTED);
    }
}

EdsError EdsSendStatusCommand(EdsCameraRef inCameraRef, EdsCameraStatusCommand inStatusCommand, EdsInt32 inParam)
{
    SdkCall call("EdsSendStatusCommand");
    call.ref("camera", inCameraRef).arg("command", num(inStatusCommand)).arg("param", inParam);
    EdsError rc;
    if (call.fault(&rc, inStatusCommand))
        return call.done(rc);
    SimCamera *cam;
    if ((rc = usableCamera(inCameraRef, Need::Session, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    // The lock is a flag, not a count, so two locks followed by one unlock leave the UI unlocked.
    if (inStatusCommand == kEdsCameraStatusCommand_UILock)
        cam->uiLocked = true;
    else if (inStatusCommand == kEdsCameraStatusCommand_UIUnLock)
        cam->uiLocked = false;
    else
        return call.done(EDS_ERR_NOT_SUPPORTED);
    return call.done(EDS_ERR_OK);
}

EdsError EdsSetCapacity(EdsCameraRef inCameraRef, EdsCapacity inCapacity)
{
    SdkCall call("EdsSetCapacity");
    call.ref("camera", inCameraRef)
        .arg("numberOfFreeClusters", inCapacity.numberOfFreeClusters)
        .arg("bytesPerSector", inCapacity.bytesPerSector)
        .arg("reset", inCapacity.reset);
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    SimCamera *cam;
    if ((rc = usableCamera(inCameraRef, Need::Session, &cam)) != EDS_ERR_OK)
        return call.done(rc);
    // The sector size must be positive, but zero free clusters is allowed. The reset field is not
    // checked and is stored as given, so {0, 512, 1} is accepted.
    if (inCapacity.bytesPerSector <= 0 || inCapacity.numberOfFreeClusters < 0)
        return call.done(EDS_ERR_INVALID_PARAMETER);
    cam->capacity = inCapacity;
    cam->capacitySet = true;
    return call.done(EDS_ERR_OK);
}

EdsError EdsSetObjectEventHandler(EdsCameraRef inCameraRef, EdsObjectEvent inEvent, EdsObjectEventHandler inHandler,
                                  EdsVoid *inContext)
{
    // The three handler setters differ only in the name recorded and the camera member they fill.
    return setHandler("EdsSetObjectEventHandler", inCameraRef, inEvent, inHandler, inContext, &SimCamera::objectHandler);
}

EdsError EdsSetPropertyEventHandler(EdsCameraRef inCameraRef, EdsPropertyEvent inEvent,
                                    EdsPropertyEventHandler inHandler, EdsVoid *inContext)
{
    return setHandler("EdsSetPropertyEventHandler", inCameraRef, inEvent, inHandler, inContext,
                      &SimCamera::propertyHandler);
}

EdsError EdsSetCameraStateEventHandler(EdsCameraRef inCameraRef, EdsStateEvent inEvent, EdsStateEventHandler inHandler,
                                       EdsVoid *inContext)
{
    return setHandler("EdsSetCameraStateEventHandler", inCameraRef, inEvent, inHandler, inContext,
                      &SimCamera::stateHandler);
}

} // extern "C"
