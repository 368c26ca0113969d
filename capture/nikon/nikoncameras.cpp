// The cameras a module offers: listing, selection and release.
#include "nikonmaid.h"

#include "Function.h"
#include "cameradata.h"
#include "nikonnames.h"

#include <QDebug>

#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kListSteps = 10;
// The value a source's type starts from, kept from source to source.
constexpr ULONG kNoCameraType = 0xFFFF;

// Reads the ids of the module's sources (capability 7). False when the module
// does not describe it readably or a read fails; a module that lists nothing
// gives true and no ids, since that read too says which sources are gone.
// *count receives the element count once the module has told it.
bool readSourceIds(LPRefObj module, std::vector<ULONG>* ids, ULONG* count)
{
    ids->clear();
    const LPNkMAIDCapInfo info = GetCapInfo(module, kNkMAIDCapability_Children);
    if (!info || info->ulType != kNkMAIDCapType_Enum ||
        !CheckCapabilityOperation(module, kNkMAIDCapability_Children, kNkMAIDCapOperation_Get))
        return false;
    NkMAIDEnum list{};
    if (!Command_CapGet(module, kNkMAIDCapability_Children, kNkMAIDDataType_EnumPtr,
                        reinterpret_cast<NKPARAM>(&list)))
        return false;
    if (count)
        *count = list.ulElements;
    if (list.ulElements == 0)
        return true;
    if (list.wPhysicalBytes != sizeof(ULONG))
        return false;
    std::unique_ptr<ULONG[]> buffer(new (std::nothrow) ULONG[list.ulElements]);
    if (!buffer)
        return false;
    const ULONG elements = list.ulElements;
    list.pData = buffer.get();
    if (!Command_CapGetArray(module, kNkMAIDCapability_Children, kNkMAIDDataType_EnumPtr,
                             reinterpret_cast<NKPARAM>(&list)))
        return false;
    // The module may list fewer on the second read; never more than the room.
    ids->assign(buffer.get(), buffer.get() + qMin(elements, list.ulElements));
    return true;
}

// The module's open child with that id, opened now if it is not yet.
LPRefObj openSource(LPRefObj module, ULONG id)
{
    if (LPRefObj source = GetRefChildPtr_ID(module, SLONG(id)))
        return source;
    if (!AddChild(module, SLONG(id))) {
        qDebug() << "Source object can't be opened.";
        return nullptr;
    }
    qDebug() << "Source object is opened.";
    return GetRefChildPtr_ID(module, SLONG(id));
}

} // namespace

QList<QString> NikonMaid::getCameraList(quint32 moduleType, quint32 module)
{
    QList<QString> names;
    LPRefObj record = moduleRecord(module);
    if (!record)
        return names;
    // Steps in which the module announces what changed; ModEventProc opens
    // arriving sources on the way.
    for (int i = 0; i < kListSteps; ++i)
        Command_Async(record);

    std::vector<ULONG> ids;
    ULONG count = 0;
    const bool listed = readSourceIds(record, &ids, &count);
    qDebug() << "stEnum.ulElements" << count;
    if (!listed)
        return names;
    // A module may drop a camera without its removal event: a list that no
    // longer holds the id is all that says so.
    takenItems().keepListed(record, ids);

    ULONG cameraType = kNoCameraType;
    for (const ULONG id : ids) {
        LPRefObj source = openSource(record, id);
        if (!source)
            continue;
        // A failed read leaves the previous source's value: that is its name.
        Command_CapGet(source, kNkMAIDCapability_CameraType, kNkMAIDDataType_UnsignedPtr,
                       reinterpret_cast<NKPARAM>(&cameraType));
        names.append(nikonCameraName(moduleType, cameraType));
    }
    return names;
}

quint32 NikonMaid::selectCameraAtIndex(quint32 module, quint32 index)
{
    LPRefObj record = moduleRecord(module);
    if (!record)
        return 0;
    std::vector<ULONG> ids;
    if (!readSourceIds(record, &ids, nullptr))
        return 0;
    takenItems().keepListed(record, ids);
    if (index >= ids.size())
        return 0;
    const SLONG id = SLONG(ids[index]);
    // A listed record whose removal is wanted (the module withdrew it, or a
    // release could not close it) would be closed under the camera by the
    // next call that settles it: it is removed now and the source opened
    // afresh. One that still will not close is not bound.
    LPRefObj leaving = GetRefChildPtr_ID(record, id);
    if (leaving && IsLeaving(leaving))
        RemoveChild(record, id);
    LPRefObj source = openSource(record, ids[index]);
    if (!source || IsLeaving(source))
        return 0;
    // One record per source: a second selection gets the first one's handle,
    // so no record is left bound to a source that a release closed.
    if (source->cameraData)
        return source->cameraData->handle;

    // A Qt child of the back end only so that a record still selected, or
    // waiting for its delayed deletion, goes with the back end at exit.
    auto* camera = new CameraData;
    camera->setParent(this);
    camera->source = source;
    camera->moduleHandle = module;
    source->maid = this;
    source->cameraData = camera;
    // Held before the writes: the module may report the camera's departure
    // while they wait, and that event names the handle.
    camera->handle = issueHandle();
    openCameras.insert(camera->handle, camera);

    SetUnsignedCapability(source, kNkMAIDCapability_Cap823D, 0);
    SetUnsignedCapability(source, kNkMAIDCapability_Cap823C, 1);
    return camera->handle;
}

qint32 NikonMaid::releaseCamera(quint32 cameraHandle)
{
    qDebug() << "In release camera";
    CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return 0;
    LPRefObj source = camera->source;
    retireCamera(camera);
    if (source)
        RemoveChild(source->parent, source->id);
    return 0;
}
