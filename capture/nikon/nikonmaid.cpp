#include "nikonmaid.h"

#include "Function.h"
#include "cameradata.h"
#include "nikoncheckimagetask.h"

#include <QTimer>

#include <cstdlib>

namespace {

// A released camera's record outlives its handle this long, for code that
// still holds it.
constexpr int kReleasedRecordLifeMs = 30000;
constexpr int kIdleTickMs = 500;

// Cuts a tree that is left open in the module off the back end, so that its
// procedures, if the module still calls them, emit nothing and reach no
// camera record.
void detachTree(LPRefObj object)
{
    object->maid = nullptr;
    object->cameraData = nullptr;
    for (ULONG i = 0; i < object->childCount; ++i) {
        if (object->children && object->children[i])
            detachTree(object->children[i]);
    }
}

} // namespace

NikonMaid::NikonMaid() : QObject(nullptr), checkImageTask(new NikonCheckImageTask(this))
{
    startTimer(kIdleTickMs, Qt::CoarseTimer);
}

NikonMaid::~NikonMaid() = default;

bool NikonMaid::isRemote() { return false; }

void NikonMaid::Idle(quint32 module)
{
    if (LPRefObj record = moduleRecord(module))
        Command_Async(record);
}

void NikonMaid::timerEvent(QTimerEvent*)
{
    // Straight from the event loop: nothing is waiting on a removed record.
    ReleaseRemovedRecords();
    const QList<quint32> modules = openModules.keys();
    for (const quint32 module : modules)
        Idle(module);
}

CameraData* NikonMaid::cameraRecord(quint32 camera) const { return openCameras.value(camera, nullptr); }

LPRefObj NikonMaid::moduleRecord(quint32 module) const { return openModules.value(module, nullptr); }

quint32 NikonMaid::issueHandle()
{
    do {
        ++lastHandle;
    } while (lastHandle == 0 || openModules.contains(lastHandle) || openCameras.contains(lastHandle));
    return lastHandle;
}

void NikonMaid::retireCamera(CameraData* camera)
{
    openCameras.remove(camera->handle);
    camera->active = 0;
    if (camera->source) {
        camera->source->cameraData = nullptr;
        camera->source = nullptr;
    }
    QTimer::singleShot(kReleasedRecordLifeMs, camera, &QObject::deleteLater);
}

int NikonMaid::dropModule(LPRefObj module)
{
    // Closed or stranded, the record names no module of this back end any
    // more; a later record may get its address.
    taken.forgetModule(module);
    if (Close_Module(module)) {
        free(module->object);
        free(module);
        return 1;
    }
    detachTree(module);
    strandedModules.append(module);
    return 0;
}

void NikonMaid::fireDownloadProgress(quint32 cameraRef, quint32 percent) { emit downloadProgress(cameraRef, percent); }

void NikonMaid::fireStatusEvent(quint32 cameraRef, quint32 event) { emit statusEvent(cameraRef, event); }

void NikonMaid::fireNewCameraAdded() { emit newCameraAdded(); }

void NikonMaid::fireCheckImageFinished(quint32 camera, qint32 result) { emit checkImageFinished(camera, result); }
