// Processes of the simulated module: taking a shot and handing a data
// object's file to the client in chunks.
#include "world.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include "imagemaker.h"
#include "simnumbers.h"

namespace maidsim {

QByteArray World::fileBytes(ULONG cameraId, quint32 shot, int index, ULONG* fileType) const
{
    const SimCamera* camera = cameraById(cameraId);
    if (!camera || shot == 0)
        return QByteArray();
    const ShotSpec& plan = camera->plan.shots[int((shot - 1) % quint32(camera->plan.shots.size()))];
    if (index < 0 || index >= plan.files.size())
        return QByteArray();
    const FileSpec& file = plan.files[index];
    if (fileType)
        *fileType = file.fileType;
    if (!file.path.isEmpty()) {
        const QFileInfo info(file.path);
        if (file.pathBytes.isNull() || info.lastModified() != file.pathStamp || info.size() != file.pathBytes.size()) {
            QFile source(file.path);
            file.pathBytes = QByteArray();
            if (source.open(QIODevice::ReadOnly)) {
                file.pathBytes = source.readAll();
                if (file.pathBytes.isNull())
                    file.pathBytes = QByteArray("");  // an empty file is still the source
            }
            file.pathStamp = info.lastModified();
        }
        return file.pathBytes;
    }
    const QString label = QStringLiteral("camera %1 file %2 shot").arg(cameraId).arg(index);
    if (file.fileType == kNkMAIDFileDataType_JPEG)
        return ImageMaker::jpeg(file.width, file.height, label, shot);
    return ImageMaker::data(file.size, label, shot);
}

NKERROR World::capStart(SimObject* object, ULONG capId, LPMAIDCompletionProc complete, NKREF ref,
                        int steps, bool* completes)
{
    const CapMap& caps = capsOf(object);
    if (!caps.contains(capId) || caps.value(capId).type != CapTypeProcess)
        return ResultNotSupported;

    if (capId == kNkMAIDCapability_Capture) {
        const ShotSpec& plan =
            object->camera->plan.shots[int(object->camera->shots % quint32(object->camera->plan.shots.size()))];
        for (const FileSpec& file : plan.files) {
            if (!file.path.isEmpty() && !QFile::exists(file.path))
                return ResultNotReady; // nothing to deliver: the shot is refused
        }
        // The shot is taken at once; its items appear with its completion.
        *completes = false;
        const int delay = object->camera->plan.itemDelaySteps;
        auto finish = [this, object, complete, ref, delay] {
            if (complete) {
                log(QJsonObject{{"call", "completion"}, {"cmd", "CapStart"}, {"param", "0x11"}, {"result", 0}});
                complete(object->client, kNkMAIDCommand_CapStart, kNkMAIDCapability_Capture,
                         kNkMAIDDataType_Null, 0, ref, kNkMAIDResult_NoError);
            }
            shoot(object, delay);
        };
        if (steps <= 0)
            finish();
        else
            later(steps, object, finish);
        return kNkMAIDResult_NoError;
    }

    if (capId == kNkMAIDCapability_Acquire) {
        if (object->kind != kNkMAIDObjectType_DataObj)
            return ResultNotSupported;
        if (!object->data.proc)
            return ResultNotReady;
        if (object->acquiring || object->delivered)
            return ResultDeviceBusy;
        object->acquiring = true;
        *completes = false;
        // The first chunk goes out at the next step, at the earliest.
        later(qMax(1, steps), object, [this, object, complete, ref] { deliverChunk(object, 0, complete, ref); },
              {}, object);
        return kNkMAIDResult_NoError;
    }
    return ResultNotSupported;
}

void World::shoot(SimObject* source, int delaySteps)
{
    SimCamera* camera = source->camera;
    const quint32 shot = ++camera->shots;
    const ShotSpec& plan = camera->plan.shots[int((shot - 1) % quint32(camera->plan.shots.size()))];
    const ULONG singleDual = plan.singleDual >= 0 ? ULONG(plan.singleDual) : (plan.files.size() > 1 ? 1 : 0);

    QList<SimObject*> items;
    QJsonArray files;
    for (int i = 0; i < plan.files.size(); ++i) {
        const ULONG itemId = camera->plan.firstItemId ? camera->nextItemId++ : m_nextItemId++;
        SimObject* item = newObject(kNkMAIDObjectType_Item, itemId, source);
        SimObject* data = newObject(kNkMAIDObjectType_DataObj, 1, item);
        item->children.append(data);
        data->bytes = fileBytes(camera->plan.id, shot, i, &data->fileType);
        data->caps[kNkMAIDCapability_SingleDualImage].value = singleDual;
        items.append(item);
        // Hashing a large image takes about as long as writing it: only for a
        // journal that someone reads.
        if (m_journal.isOpen()) {
            files.append(QJsonObject{{"item", QStringLiteral("0x%1").arg(item->id, 0, 16)},
                                     {"type", int(data->fileType)},
                                     {"size", data->bytes.size()},
                                     {"sha1", QString::fromLatin1(QCryptographicHash::hash(
                                                      data->bytes, QCryptographicHash::Sha1).toHex())}});
        }
    }
    log(QJsonObject{{"call", "shot"}, {"camera", qint64(camera->plan.id)}, {"shot", qint64(shot)}, {"files", files}});

    auto arrive = [this, source, items] {
        for (SimObject* item : items) {
            source->children.append(item);
            postEvent(source, kNkMAIDEvent_AddChild, item->id);
        }
    };
    if (delaySteps <= 0)
        arrive();
    else
        later(delaySteps, source, arrive);
}

void World::deliverChunk(SimObject* dataObject, int offset, LPMAIDCompletionProc complete, NKREF ref)
{
    const QByteArray& bytes = dataObject->bytes;
    const int length = qMin(m_scenario.chunkSize, bytes.size() - offset);
    const bool last = offset + length >= bytes.size();

    auto finish = [this, dataObject, complete, ref](NKERROR result) {
        dataObject->acquiring = false;
        dataObject->delivered = result == kNkMAIDResult_NoError;
        SimObject* item = dataObject->parent;
        // A delivered image leaves the camera's list; the client still holds
        // the item and closes it when it likes.
        if (dataObject->delivered && item && item->parent)
            item->parent->children.removeAll(item);
        log(QJsonObject{{"call", "completion"}, {"cmd", "CapStart"}, {"param", "0x14"}, {"result", result}});
        if (complete)
            complete(dataObject->client, kNkMAIDCommand_CapStart, kNkMAIDCapability_Acquire,
                     kNkMAIDDataType_Null, 0, ref, result);
    };

    if (!dataObject->client || !dataObject->data.proc) {
        finish(ResultUnexpected); // the client closed the object or took the procedure away
        return;
    }
    NkMAIDFileInfo info{};
    info.ulFlags = kNkMAIDDataObjType_File;
    info.ulFileDataType = dataObject->fileType;
    info.ulTotalLength = ULONG(bytes.size());
    info.ulStart = ULONG(offset);
    info.ulLength = ULONG(length);
    if (last && m_scenario.removeAfterAcquire) {
        info.ulFlags |= kNkMAIDDataObjFlag_Remove;
        info.fRemoveObject = 1;
    }
    // The client may keep a pointer to neither; both live for the call only.
    QByteArray chunk = bytes.mid(offset, length);
    Fault fault;
    NKERROR result = kNkMAIDResult_NoError;
    qint64 handedUs = 0; // stays 0 when the chunk never reaches the client
    if (m_faults.take({QStringLiteral("Chunk")}, cameraIdOf(dataObject), &fault)) {
        result = fault.result; // the link broke: this chunk never reaches the client
    } else {
        // A garbled chunk: it claims the rest of the file and 16 bytes more.
        if (m_faults.take({QStringLiteral("Overrun")}, cameraIdOf(dataObject), &fault)) {
            chunk = bytes.mid(offset) + QByteArray(16, '\xEE');
            info.ulLength = ULONG(chunk.size());
        }
        char* handed = chunk.data(); // the module's own copy, made before the stamp
        handedUs = Journal::now();
        result = reinterpret_cast<LPMAIDDataProc>(dataObject->data.proc)(dataObject->data.ref, &info, handed);
    }
    // The line's own stamp is taken once the procedure has returned: the two
    // bound the client's work on the chunk (for the last one, writing the file).
    log(QJsonObject{{"call", "dataProc"}, {"obj", describe(dataObject)}, {"offset", offset},
                    {"length", length}, {"total", bytes.size()}, {"result", result}, {"handedUs", handedUs}});
    if (dataObject->progress.proc) {
        reinterpret_cast<LPMAIDProgressProc>(dataObject->progress.proc)(
            kNkMAIDCommand_CapStart, kNkMAIDCapability_Acquire, dataObject->progress.ref,
            ULONG(offset + length), ULONG(bytes.size()));
    }
    if (result != kNkMAIDResult_NoError) {
        finish(result);
    } else if (last) {
        finish(kNkMAIDResult_NoError);
    } else {
        later(1, dataObject, [this, dataObject, offset, length, complete, ref] {
            deliverChunk(dataObject, offset + length, complete, ref);
        }, {}, dataObject);
    }
}

} // namespace maidsim
