// Capability settings: enumerated values by capability id, their display
// texts, the battery level and the bracketing state.
#include "nikonmaid.h"

#include "Function.h"
#include "cameradata.h"
#include "optionlist.h"

#include <QtDebug>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename T>
NKPARAM param(T* p)
{
    return reinterpret_cast<NKPARAM>(p);
}

struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
using ElementBuffer = std::unique_ptr<char, FreeDeleter>;

bool isReadableEnum(LPRefObj source, ULONG capId)
{
    const LPNkMAIDCapInfo info = GetCapInfo(source, capId);
    return info && info->ulType == kNkMAIDCapType_Enum && (info->ulOperations & kNkMAIDCapOperation_Get);
}

bool readEnumRecord(LPRefObj source, ULONG capId, NkMAIDEnum* record)
{
    memset(record, 0, sizeof *record);
    return Command_CapGet(source, capId, kNkMAIDDataType_EnumPtr, param(record));
}

// Reads the elements of a record that a get has filled into a new buffer of
// element count x element size bytes (the record's pData borrows it during
// the read). Null when there is nothing to read, no memory or the read
// failed; *size is the buffer's size otherwise.
ElementBuffer readEnumElements(LPRefObj source, ULONG capId, NkMAIDEnum* record, std::size_t* size)
{
    const std::size_t bytes = optionBufferSize(*record);
    if (bytes == 0)
        return nullptr;
    ElementBuffer buffer(static_cast<char*>(malloc(bytes)));
    if (!buffer)
        return nullptr;
    record->pData = buffer.get();
    const BOOL read = Command_CapGetArray(source, capId, kNkMAIDDataType_EnumPtr, param(record));
    record->pData = nullptr;
    if (!read)
        return nullptr;
    *size = bytes;
    return buffer;
}

} // namespace

QList<QString> NikonMaid::getSettingOptions(quint32 cameraHandle, quint32 capId)
{
    QList<QString> options;
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || !camera->source)
        return options;
    LPRefObj source = camera->source;
    if (!isReadableEnum(source, capId))
        return options;
    NkMAIDEnum record;
    if (!readEnumRecord(source, capId, &record) || record.ulElements == 0)
        return options;
    std::size_t size = 0;
    const ElementBuffer elements = readEnumElements(source, capId, &record, &size);
    if (!elements)
        return options;
    return optionListTexts(capId, record, elements.get(), size);
}

qint32 NikonMaid::GetSetting(quint32 cameraHandle, quint32 capId)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return 0;
    LPRefObj source = camera->source;
    if (!source)
        return -1;
    Command_Async(source->parent);
    if (!isReadableEnum(source, capId))
        return -1;
    NkMAIDEnum record;
    if (!readEnumRecord(source, capId, &record) || record.ulElements == 0)
        return -1;
    std::size_t size = 0;
    // The module may bring the current value up to date with the elements.
    if (!readEnumElements(source, capId, &record, &size))
        return -1;
    return qint32(record.ulValue);
}

qint32 NikonMaid::SetSetting(quint32 cameraHandle, quint32 capId, qint32 value)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera)
        return -1;
    LPRefObj source = camera->source;
    if (!source)
        return -2;
    Command_Async(source->parent);
    const LPNkMAIDCapInfo info = GetCapInfo(source, capId);
    if (!info)
        return -3;
    if (info->ulType != kNkMAIDCapType_Enum)
        return -4;
    if (!(info->ulOperations & kNkMAIDCapOperation_Get))
        return -5;
    NkMAIDEnum record;
    if (!readEnumRecord(source, capId, &record))
        return -6;
    record.ulValue = ULONG(value);
    // The module's answer to the value is not the host's concern here: it
    // reads the setting back when it needs to know.
    Command_CapSet(source, capId, kNkMAIDDataType_EnumPtr, param(&record));
    return 0;
}

qint32 NikonMaid::getBatteryLevel(quint32 cameraHandle)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || !camera->source)
        return -1;
    if (!CheckCapabilityOperation(camera->source, kNkMAIDCapability_BatteryLevel, kNkMAIDCapOperation_Get))
        return -1;
    SLONG level = -1;
    Command_CapGet(camera->source, kNkMAIDCapability_BatteryLevel, kNkMAIDDataType_IntegerPtr, param(&level));
    return level;
}

bool NikonMaid::getBracketing(quint32 cameraHandle)
{
    const CameraData* camera = cameraRecord(cameraHandle);
    if (!camera || !camera->source)
        return false;
    LPRefObj source = camera->source;
    SetBoolCapability(source, kNkMAIDCapability_Cap81AF, false);
    if (!CheckCapabilityOperation(source, kNkMAIDCapability_Bracketing, kNkMAIDCapOperation_Get))
        return false;
    ULONG bracketing = 0;
    Command_CapGet(source, kNkMAIDCapability_Bracketing, kNkMAIDDataType_UnsignedPtr, param(&bracketing));
    return bracketing != 0;
}
