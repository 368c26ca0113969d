#include "CallBack.h"

#include "Function.h"
#include "cameradata.h"
#include "nikonmaid.h"

#include <QDebug>
#include <QFile>

#include <cstdlib>
#include <cstring>

namespace {

LPRefObj recordOf(NKREF reference) { return static_cast<LPRefObj>(reference); }

// The module says the object's capabilities changed: fetch them afresh.
BOOL reloadCapabilities(LPRefObj object)
{
    if (object->capArray) {
        free(object->capArray);
        object->capCount = 0;
        object->capArray = nullptr;
    }
    return EnumCapabilities(object, &object->capCount, &object->capArray);
}

void logValueChanged(ULONG capId)
{
    qDebug("The value of Capability(CapID=0x%lX) was changed.", static_cast<unsigned long>(capId));
}

// The module announces a source under an id that is still listed. One opened
// by the camera list or a selection before the announcement is the same
// camera and stays: true. One that the module withdrew while its camera was
// selected is stale: the camera record lets go of it (the handle stays held
// until released, without a source) and it is closed, so the new object can
// be opened under its id. One already on its way out is no obstacle.
bool takeOverListedSource(LPRefObj module, ULONG id)
{
    LPRefObj listed = GetRefChildPtr_ID(module, SLONG(id));
    if (!listed || IsLeaving(listed))
        return false;
    if (!listed->cameraData || !listed->cameraData->sourceGone)
        return true;
    listed->cameraData->source = nullptr;
    listed->cameraData = nullptr;
    RemoveChild(module, SLONG(id));
    return false;
}

// What the module and item procedures do alike with the events that do not
// add or remove a child.
void otherEvent(LPRefObj object, ULONG event, ULONG param, const char* unknownText)
{
    switch (event) {
    case kNkMAIDEvent_CapChange:
        reloadCapabilities(object);
        return;
    case kNkMAIDEvent_CapValueChange:
        logValueChanged(param);
        return;
    case kNkMAIDEvent_Reserved2:
    case kNkMAIDEvent_Reserved3:
    case kNkMAIDEvent_OrphanedChildren:
        return;
    default:
        qDebug() << unknownText;
        return;
    }
}

void announceCameras(NikonMaid* maid)
{
    qDebug() << "calling fireNewCameraAdded";
    emit maid->newCameraAdded();
}

} // namespace

void ModEventProc(NKREF reference, ULONG event, ULONG param)
{
    LPRefObj module = recordOf(reference);
    qDebug("ModEventProc %X", static_cast<unsigned>(event));
    // A module whose handle ended but that would not close keeps calling
    // with a tree that belongs to no back end any more.
    if (!module->maid)
        return;
    switch (event) {
    case kNkMAIDEvent_AddChild: {
        if (takeOverListedSource(module, param)) {
            announceCameras(module->maid);
            return;
        }
        if (!AddChild(module, SLONG(param)))
            return;
        LPRefObj source = GetRefChildPtr_ID(module, SLONG(param));
        // A camera that left again during the enumeration was announced by
        // its removal; it is not announced once more as arriving.
        if (!source || !EnumChildren(source) || IsLeaving(source))
            return;
        announceCameras(module->maid);
        return;
    }
    case kNkMAIDEvent_RemoveChild: {
        // Whatever the module lists under this id from now on is another
        // camera, whose items may carry the ids of this one's.
        module->maid->takenItems().forgetSource(module, SLONG(param));
        // A source whose removal is already under way is still found (the
        // host hears of the departure as usual); the call at work closes it.
        LPRefObj source = GetRefChildPtr_ID(module, SLONG(param));
        if (!source)
            return;
        // A selected camera that left stays open and bound until the host
        // releases it.
        if (CameraData* camera = source->cameraData) {
            camera->sourceGone = true;
            emit module->maid->statusEvent(camera->handle, 0);
            return;
        }
        qDebug() << "calling fireNewCameraAdded even though camera remove. to remove from list.";
        emit module->maid->newCameraAdded();
        RemoveChild(module, SLONG(param));
        return;
    }
    default:
        otherEvent(module, event, param, "Detected unknown Event to the Module object.");
        return;
    }
}

void SrcEventProc(NKREF reference, ULONG event, ULONG param)
{
    LPRefObj source = recordOf(reference);
    if (!source->maid)
        return;
    switch (event) {
    case kNkMAIDEvent_AddChild:
        if (AddChild(source, SLONG(param))) {
            if (LPRefObj item = GetRefChildPtr_ID(source, SLONG(param)))
                EnumChildren(item);
        }
        return;
    case kNkMAIDEvent_RemoveChild:
        RemoveChild(source, SLONG(param));
        return;
    case kNkMAIDEvent_CapChange:
        reloadCapabilities(source);
        return;
    case kNkMAIDEvent_CapValueChange:
        if (param == kNkMAIDCapability_LiveViewStatus) {
            qDebug() << "LiveViewStatus changed!";
            if (source->cameraData)
                emit source->maid->statusEvent(source->cameraData->handle, 2);
        }
        return;
    case kNkMAIDEvent_AddPreviewImage:
        qDebug("Received AddPreviewImage - [0x%08lX] was prepared.", static_cast<unsigned long>(param));
        return;
    case kNkMAIDEvent_Reserved2:
    case kNkMAIDEvent_Reserved3:
    case kNkMAIDEvent_OrphanedChildren:
        return;
    default:
        qDebug("Detected unknown Event to the Source object [%0lX].", static_cast<unsigned long>(event));
        return;
    }
}

void ItmEventProc(NKREF reference, ULONG event, ULONG param)
{
    LPRefObj item = recordOf(reference);
    if (!item->maid)
        return;
    switch (event) {
    case kNkMAIDEvent_AddChild:
        AddChild(item, SLONG(param));
        return;
    case kNkMAIDEvent_RemoveChild:
        RemoveChild(item, SLONG(param));
        return;
    default:
        otherEvent(item, event, param, "Detected unknown Event to the Item object.");
        return;
    }
}

void DatEventProc(NKREF reference, ULONG event, ULONG param)
{
    LPRefObj data = recordOf(reference);
    if (!data->maid)
        return;
    switch (event) {
    case kNkMAIDEvent_CapChange:
        if (reloadCapabilities(data))
            logValueChanged(param);
        return;
    case kNkMAIDEvent_OrphanedChildren:
        qDebug() << "Event_OrphanedChildren to Data object is not supported.";
        return;
    case kNkMAIDEvent_CapValueChange:
        logValueChanged(param);
        return;
    case kNkMAIDEvent_AddChild:
    case kNkMAIDEvent_RemoveChild:
    case kNkMAIDEvent_Reserved2:
    case kNkMAIDEvent_Reserved3:
        return;
    default:
        qDebug() << "Detected unknown Event to the Data object.";
        return;
    }
}

namespace {
const char* extensionFor(ULONG fileDataType)
{
    switch (fileDataType) {
    case kNkMAIDFileDataType_JPEG: return ".jpg";
    case kNkMAIDFileDataType_TIFF: return ".tif";
    case kNkMAIDFileDataType_NEF: return ".nef";
    case kNkMAIDFileDataType_NDF: return ".ndf";
    default: return ".dat";
    }
}

void noteRemoval(CameraData* camera, const NkMAIDFileInfo* chunk)
{
    if (chunk->fRemoveObject && (chunk->ulFlags & kNkMAIDDataObjFlag_Remove) && camera)
        camera->fileRemoved = true;
}
}  // namespace

NKERROR DataProc(NKREF reference, LPVOID info, LPVOID data)
{
    // Answer to a delivery that would run past the buffer: nothing of it is
    // taken, and neither is any later chunk of that transfer, since the file
    // would have a gap.
    constexpr NKERROR kChunkOverrun = -119;
    auto* transfer = static_cast<DataProcRecord*>(reference);
    const auto* chunk = static_cast<const NkMAIDFileInfo*>(info);
    if (!transfer || !chunk)
        return kChunkOverrun;
    CameraData* camera = transfer->camera;

    if (chunk->ulFlags & kNkMAIDDataObjType_File) {
        if (transfer->refused)
            return kChunkOverrun;
        // A whole file in one chunk goes to disk straight from the module's
        // memory; gathering it first would only copy it. A file that cannot
        // be opened takes the gathering road, which keeps the bytes.
        if (transfer->received == 0 && !transfer->buffer && camera && data &&
            chunk->ulLength == chunk->ulTotalLength) {
            QFile file(camera->filePath + QLatin1String(extensionFor(chunk->ulFileDataType)));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(static_cast<const char*>(data), qint64(chunk->ulLength));
                file.close();
                noteRemoval(camera, chunk);
                camera->acquiring = 0;
                return kNkMAIDResult_NoError;
            }
        }
        if (transfer->received == 0 && !transfer->buffer) {
            transfer->total = chunk->ulTotalLength;
            transfer->buffer = static_cast<char*>(malloc(transfer->total ? transfer->total : 1));
        }
        if (!transfer->buffer) {
            qDebug("There is not enough memory.");
            if (camera)
                camera->acquiring = 0;
            return kNkMAIDResult_OutOfMemory;
        }
        const quint64 end = quint64(transfer->received) + chunk->ulLength;
        if (end > transfer->total || (chunk->ulLength && !data)) {
            qDebug("Image data runs past the length of %u bytes it announced.",
                   unsigned(transfer->total));
            free(transfer->buffer);
            transfer->buffer = nullptr;
            transfer->received = 0;
            transfer->refused = true;
            return kChunkOverrun;
        }
        if (chunk->ulLength)
            memcpy(transfer->buffer + transfer->received, data, chunk->ulLength);
        if (end < transfer->total) {
            transfer->received = ULONG(end);
        } else {
            // With its camera gone there is no base path to write to; the bytes
            // stay gathered like those of a file that cannot be opened.
            if (!camera)
                return kNkMAIDResult_FileWriteError;
            QFile file(camera->filePath + QLatin1String(extensionFor(chunk->ulFileDataType)));
            // Kept gathered: a repeated last chunk can still complete the file.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return kNkMAIDResult_FileWriteError;
            file.write(transfer->buffer, qint64(transfer->total));
            file.close();
            free(transfer->buffer);
            transfer->buffer = nullptr;
            transfer->received = 0;
            transfer->total = 0;
            noteRemoval(camera, chunk);
        }
    }
    if (camera)
        camera->acquiring = 0;
    return kNkMAIDResult_NoError;
}

void ProgressProc(ULONG, ULONG, NKREF reference, ULONG done, ULONG total)
{
    const LPRefObj object = recordOf(reference);
    if (!object)
        return;
    // Installed on every object of the tree: the camera sits on the source,
    // one or two levels up from an item or its data.
    CameraData* camera = object->cameraData;
    if (!camera && object->parent)
        camera = object->parent->cameraData;
    if (!camera && object->parent && object->parent->parent)
        camera = object->parent->parent->cameraData;
    if (!camera)
        return;
    // A module that reports more done than there is counts as finished, not
    // as a percentage no event can carry.
    const double share = total ? qMin(100.0, double(done) * 100.0 / double(total)) : 0.0;
    quint32 percent = quint32(share);
    if (camera->filesDone)
        percent += 100;
    if (camera->ulSingleDualImage)
        percent /= 2;
    if (object->maid)
        emit object->maid->downloadProgress(camera->handle, percent);
}
