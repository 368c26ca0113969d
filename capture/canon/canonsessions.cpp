// Camera list, camera lookup and sessions of the Canon back end.
#include "canonedsinterface.h"

#include "canoncallbacks.h"
#include "canonedsstate.h"
#include "canonmodeltable.h"
#include "canonresults.h"
#include "uilock.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// Walks the SDK's camera list in order, handing each camera whose reference
// and device information can be read to visit(), until it answers true. The
// list object is released at the end; the camera references are the
// visitor's to keep or release.
template <class Visit>
void walkCameras(Visit visit)
{
    EdsCameraListRef list = nullptr;
    EdsGetCameraList(&list);
    if (!list)
        return;
    EdsUInt32 count = 0;
    EdsGetChildCount(list, &count);
    for (EdsUInt32 index = 0; index < count; ++index) {
        EdsCameraRef camera = nullptr;
        if (EdsGetChildAtIndex(list, EdsInt32(index), &camera) != EDS_ERR_OK || !camera)
            continue;
        EdsDeviceInfo info;
        std::memset(&info, 0, sizeof info);
        if (EdsGetDeviceInfo(camera, &info) != EDS_ERR_OK)
            continue;
        if (visit(camera, info))
            break;
    }
    EdsRelease(list);
}

QString descriptionOf(const EdsDeviceInfo& info)
{
    // The SDK promises a NUL within the 256 bytes; a camera that breaks it
    // must not take us past the field.
    return QString::fromUtf8(info.deviceDescription,
                             int(strnlen(info.deviceDescription, sizeof info.deviceDescription)));
}

bool beginsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const EdsCapacity hostCapacity = {0x7fffffff, 4096, 1};

// Makes record (null: none) the context of camera's object events. Once that
// has worked the SDK holds no earlier record of that camera, so the closed
// ones kept for it can go.
EdsError setObjectContext(CanonEdsState& state, EdsCameraRef camera, CameraData* record) {
    EdsError err = EdsSetObjectEventHandler(camera, kEdsObjectEvent_All, handleObjectEvent, record);
    if (err == EDS_ERR_OK) {
        auto& held = state.heldBySdk;
        held.erase(std::remove_if(held.begin(), held.end(),
                                  [camera](const std::unique_ptr<CameraData>& kept) {
                                      return kept->camera == camera;
                                  }),
                   held.end());
    }
    return err;
}

// Ends a record that leaves the session table, or never entered it. When
// the SDK may still hand it to the object-event handler it is kept, closed,
// rather than freed under the SDK.
void retire(CanonEdsState& state, std::unique_ptr<CameraData> record, bool heldBySdk) {
    record->open = false;
    if (heldBySdk)
        state.heldBySdk.push_back(std::move(record));
}

}  // namespace

// The first camera in list order whose description equals name, or null.
EdsCameraRef refForName(const QString& name)
{
    EdsCameraRef found = nullptr;
    walkCameras([&](EdsCameraRef camera, const EdsDeviceInfo& info) {
        if (descriptionOf(info) == name) {
            found = camera;
            return true;
        }
        // Nothing was registered on it and nobody else holds this reference.
        EdsRelease(camera);
        return false;
    });
    return found;
}

QList<QString> CanonEdsInterface::getCameraList()
{
    QList<QString> names;
    walkCameras([&](EdsCameraRef camera, const EdsDeviceInfo& info) {
        names.append(descriptionOf(info));
        // State events of every listed camera reach the host, session or not;
        // the reference is kept so that the registration stays with it.
        EdsError err = EdsSetCameraStateEventHandler(camera, kEdsStateEvent_All, handleStateEvent, this);
        qDebug("EdsSetCameraStateEventHandler 0x%X", err);
        return false;
    });
    return names;
}

quint32 CanonEdsInterface::_openSession(const QString& name)
{
    EdsCameraRef camera = refForName(name);
    if (!camera) {
        qDebug() << "couldn't get cameraRef for" << name;
        return 0;
    }

    auto record = std::make_unique<CameraData>();
    record->camera = camera;
    record->owner = this;
    record->open = true;
    record->evfBufferSize = 0;

    EdsDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    EdsError err = EdsGetDeviceInfo(camera, &info);
    if (err != EDS_ERR_OK) {
        // An all-zero record would read as a legacy camera and let a failed
        // session open pass; the lookup just read this camera, so a failure
        // here means it is going away. Give up before anything is registered.
        qDebug("couldn't read device info 0x%X", err);
        EdsRelease(camera);
        return 0;
    }
    record->legacy = info.deviceSubType == 0;
    qDebug("Camera type legacy=%d", record->legacy ? 1 : 0);

    record->oldRebel = beginsWith(info.deviceDescription, "EOS DIGITAL REBEL")
                               || beginsWith(info.deviceDescription, "EOS Kiss REBEL 300D")
                           ? 1
                           : 0;

    ModelTraits model = lookupModel(name);
    record->fullWidth = model.fullWidth;
    record->fullHeight = model.fullHeight;
    record->pressShutter = model.pressShutter;
    qDebug("evfFullImageDimensions for %s = %d x %d", descriptionOf(info).toUtf8().constData(),
           record->fullWidth, record->fullHeight);

    bool registered = setObjectContext(*d, camera, record.get()) == EDS_ERR_OK;
    EdsSetPropertyEventHandler(camera, kEdsPropertyEvent_All, handlePropertyEvent, this);
    EdsSetCameraStateEventHandler(camera, kEdsStateEvent_All, handleStateEvent, this);

    err = EdsOpenSession(camera);
    qDebug("EdsOpenSession 0x%X", err);
    bool opened = err == EDS_ERR_OK || (err == EDS_ERR_INTERNAL_ERROR && record->legacy);
    if (!opened) {
        // The record goes away: the SDK must not hand it to us again.
        bool withdrawn = setObjectContext(*d, camera, nullptr) == EDS_ERR_OK;
        retire(*d, std::move(record), registered && !withdrawn);
        return 0;
    }

    lockUI(record.get());

    EdsUInt32 saveTo = kEdsSaveTo_Host;
    err = EdsSetPropertyData(camera, kEdsPropID_SaveTo, 0, sizeof saveTo, &saveTo);
    qDebug("set kEdsPropID_SaveTo to %d = 0x%X", saveTo, err);
    err = EdsGetPropertyData(camera, kEdsPropID_SaveTo, 0, sizeof saveTo, &saveTo);
    qDebug("get kEdsPropID_SaveTo to %d = 0x%X", saveTo, err);

    EdsUInt32 driveMode = 0;
    err = EdsSetPropertyData(camera, kEdsPropID_DriveMode, 0, sizeof driveMode, &driveMode);
    qDebug("set kEdsPropID_DriveMode to %d = 0x%X", driveMode, err);

    err = EdsSetCapacity(camera, hostCapacity);
    qDebug("EdsSetCapacity 0x%X", err);

    EdsUInt32 afMode = 1;
    err = EdsSetPropertyData(camera, kEdsPropID_Evf_AFMode, 0, sizeof afMode, &afMode);
    qDebug("set kEdsPropID_Evf_AFMode to %d = 0x%X", afMode, err);

    unlockUI(record.get());

    CameraData* entered = record.get();
    entered->handle = d->sessions.insert(std::move(record));
    return entered->handle;
}

quint32 CanonEdsInterface::_closeSession(quint32 session)
{
    std::unique_ptr<CameraData>* found = d->sessions.find(session);
    if (!found)
        return CanonResult::NoSession;
    CameraData* record = found->get();
    record->open = false;

    // The property and state handlers carry the back end, which outlives
    // every session; only the object handler carries the record.
    EdsCameraRef camera = record->camera;
    bool withdrawn = setObjectContext(*d, camera, nullptr) == EDS_ERR_OK;
    EdsSetPropertyEventHandler(camera, kEdsPropertyEvent_All, handlePropertyEvent, nullptr);
    EdsSetCameraStateEventHandler(camera, kEdsStateEvent_All, handleStateEvent, nullptr);

    quint32 result = EDS_ERR_OK;
    if (!record->legacy) {
        result = EdsCloseSession(camera);
        EdsRelease(camera);
    }
    retire(*d, d->sessions.take(session), !withdrawn);
    return result;
}
