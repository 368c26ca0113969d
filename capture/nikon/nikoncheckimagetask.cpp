#include "nikoncheckimagetask.h"

#include "CallBack.h"
#include "Function.h"
#include "cameradata.h"
#include "nikonmaid.h"

#include <QTimerEvent>
#include <QtDebug>

#include <algorithm>

namespace {

constexpr int kPollMs = 100;
// The id under which an item lists its image data.
constexpr SLONG kImageDataId = 1;

template <typename T> NKPARAM ptr(T* p) { return reinterpret_cast<NKPARAM>(p); }

} // namespace

NikonCheckImageTask::NikonCheckImageTask(NikonMaid* backEnd) : QObject(backEnd), maid(backEnd) {}

NikonCheckImageTask::~NikonCheckImageTask() = default;

CameraData* NikonCheckImageTask::servedCamera() const
{
    CameraData* camera = cameraData.data();
    // A held, active camera without a source (the module replaced it) can
    // never deliver, so it counts as gone as well.
    if (!camera || maid->cameraRecord(cameraHandle) != camera || !camera->active || !camera->source)
        return nullptr;
    return camera;
}

LPRefObj NikonCheckImageTask::moduleObject() const
{
    CameraData* camera = servedCamera();
    return camera ? camera->source->parent : nullptr;
}

void NikonCheckImageTask::stopTimer()
{
    if (timerId) {
        killTimer(timerId);
        timerId = 0;
    }
}

void NikonCheckImageTask::finish(qint32 result)
{
    emit maid->checkImageFinished(cameraHandle, result);
    stopTimer();
}

void NikonCheckImageTask::setRunningTransferAside()
{
    if (acquireDone && *acquireDone == 0)
        strayTransfers.push_back(Transfer{std::move(acquireDone), cameraData, ulItemID});
    acquireDone.reset();
}

bool NikonCheckImageTask::cameraHasStrayTransfer()
{
    strayTransfers.erase(std::remove_if(strayTransfers.begin(), strayTransfers.end(),
                                        [](const Transfer& t) { return *t.done != 0; }),
                         strayTransfers.end());
    CameraData* camera = cameraData.data();
    return std::any_of(strayTransfers.begin(), strayTransfers.end(),
                       [camera](const Transfer& t) { return t.camera && t.camera == camera; });
}

void NikonCheckImageTask::start(quint32 camera)
{
    setRunningTransferAside();
    cameraHandle = camera;
    cameraData = maid->cameraRecord(camera);
    imageCount = 0;
    ulItemID = 0;
    passOversLogged.clear();
    dataObject = nullptr;
    stopTimer();

    CameraData* served = servedCamera();
    if (!served) {
        emit maid->checkImageFinished(camera, -1);
        return;
    }
    served->ulSingleDualImage = 0;
    served->filesDone = 0;
    Command_Async(moduleObject());
    timerId = startTimer(kPollMs, Qt::CoarseTimer);
}

void NikonCheckImageTask::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId)
        return;
    CameraData* camera = servedCamera();
    if (!camera) {
        finish(-1);
        return;
    }
    if (imageCount > camera->ulSingleDualImage) {
        finish(qint32(imageCount));
        return;
    }
    Command_Async(moduleObject());
    // The step runs the module's procedures, which may take the source away.
    if (!servedCamera())
        return; // ends with -1 at the next tick

    if (ulItemID != 0) {
        if (!acquireDone || *acquireDone == 0)
            return;
        finishImage();
        return;
    }
    // A transfer that a replaced check left running still owns the item the
    // camera lists first; a second acquire would take its chunks over.
    if (cameraHasStrayTransfer())
        return;
    const qint32 result = selectItem();
    if (result != 0)
        finish(result);
}

void NikonCheckImageTask::finishImage()
{
    CameraData* camera = servedCamera();
    LPRefObj item = GetRefChildPtr_ID(camera->source, SLONG(ulItemID));
    // Looked up afresh: the module's events may have closed it meanwhile.
    dataObject = item ? GetRefChildPtr_ID(item, kImageDataId) : nullptr;
    if (dataObject)
        Command_CapSet(dataObject, kNkMAIDCapability_DataProc, kNkMAIDDataType_Null, 0);
    camera->acquiring = 0;
    qDebug(" cameraData->fileRemoved, %d", camera->fileRemoved ? 1 : 0);
    if (camera->source)
        RemoveChild(camera->source, SLONG(ulItemID));
    ++camera->filesDone;
    ++imageCount;
    qDebug("Finished capture, imageCount=%d, ulSingleDualImage=%d", int(imageCount),
           int(camera->ulSingleDualImage));
    ulItemID = 0;
    dataObject = nullptr;
    acquireDone.reset();
}

qint32 NikonCheckImageTask::selectItem()
{
    if (!servedCamera())
        return -1;
    Command_Async(moduleObject());
    CameraData* camera = servedCamera();
    if (!camera)
        return 0; // the next tick ends the check
    LPRefObj source = camera->source;

    // Id 0 cannot be told from "no transfer", so it is waited past. An item
    // that a check of this camera took before may still be listed (its
    // transfer failed, or the check gave up on it); taking it again would
    // put that image under this shot's name.
    // The memory is read into a copy: the module may withdraw the source
    // during the read's waits, which ends that memory.
    const LPRefObj module = source->parent;
    const SLONG sourceId = source->id;
    QSet<ULONG> taken = maid->takenItems().of(module, sourceId);
    ULONG itemId = 0;
    QList<ULONG> passedOver;
    const BOOL listed = SelectItem(source, &itemId, &taken, &passedOver);
    QSet<ULONG>* remembered = maid->takenItems().find(module, sourceId);
    // Withdrawn meanwhile: what it listed belongs to no camera of ours.
    if (!remembered)
        return 0;
    *remembered = taken;
    for (ULONG id : passedOver) {
        if (!passOversLogged.contains(id)) {
            passOversLogged.insert(id);
            qDebug("Item object already taken, passed over, ulItemID=%d", int(id));
        }
    }
    if (!listed || itemId == 0)
        return 0;
    ulItemID = itemId;
    remembered->insert(itemId);
    Command_Async(moduleObject());
    if (!servedCamera())
        return 0;
    ProgressProc(0, 0, source, 0, 100);
    qDebug("Downloading image, imageCount=%d, ulSingleDualImage=%d, ulItemID=%d", int(imageCount),
           int(camera->ulSingleDualImage), int(ulItemID));

    if (!GetRefChildPtr_ID(source, SLONG(ulItemID))) {
        if (!AddChild(source, SLONG(ulItemID))) {
            qDebug("Item object can't be opened.");
            return -4;
        }
        qDebug("Item object is opened.");
    }
    LPRefObj item = GetRefChildPtr_ID(source, SLONG(ulItemID));
    if (!item)
        return -4;
    camera->fileRemoved = false;

    if (!GetRefChildPtr_ID(item, kImageDataId)) {
        if (!AddChild(item, kImageDataId)) {
            qDebug("Image object can't be opened.");
            return -5;
        }
        qDebug("Image object is opened.");
    }
    dataObject = GetRefChildPtr_ID(item, kImageDataId);
    if (!dataObject)
        return -51;

    // A failed read leaves the value as it was.
    ULONG singleDual = camera->ulSingleDualImage;
    Command_CapGet(dataObject, kNkMAIDCapability_SingleDualImage, kNkMAIDDataType_UnsignedPtr,
                   ptr(&singleDual));
    camera->ulSingleDualImage = singleDual > 1 ? 1 : singleDual;

    camera->acquiring = 1;
    qDebug("IssueAcquire for image, imageCount=%d, ulSingleDualImage=%d", int(imageCount),
           int(camera->ulSingleDualImage));
    acquireDone = std::make_unique<ULONG>(0);
    if (!IssueAcquire(camera, dataObject, acquireDone.get())) {
        // A refused start may still complete and write the counter; it is
        // kept, but no check waits for it.
        strayTransfers.push_back(Transfer{std::move(acquireDone), nullptr, ulItemID});
        return -60;
    }
    return 0;
}
