// Settings, option lists and the firmware version of the Canon back end. On
// legacy cameras each operation holds the camera's user-interface lock for
// its own duration only.
#include "canonedsinterface.h"

#include "canonedsstate.h"
#include "canonmodeltable.h"
#include "uilock.h"

#include <QDebug>

#include <cstring>
#include <unistd.h>

namespace {

constexpr int firmwareBytes = 32;

// Reads after a write before we stop waiting for the camera to show it.
constexpr int verifyRounds = 200;
constexpr useconds_t verifyPauseUs = 10000;

// Values travel as 32 bits: a property that takes more is not ours to read
// into one. Answered for such a write.
constexpr EdsError wideProperty = EDS_ERR_NOT_SUPPORTED;

bool fitsValue(EdsUInt32 size)
{
    return size <= sizeof(EdsUInt32);
}

// Holds the user-interface lock of a legacy camera for one operation.
class UILockScope {
public:
    explicit UILockScope(CameraData* r) : record(r), error(lockUI(r)) {}
    ~UILockScope()
    {
        if (record)
            unlockUI(record);
    }
    UILockScope(const UILockScope&) = delete;
    UILockScope& operator=(const UILockScope&) = delete;

    bool failed() const { return error != EDS_ERR_OK; }
    // Leaves the camera alone at the end, unlock included.
    void dismiss() { record = nullptr; }

private:
    CameraData* record;
    EdsError error;
};

}  // namespace

QString CanonEdsInterface::getFirmwareVersion(quint32 session)
{
    CameraData* record = openRecord(session);
    if (!record)
        return QString();
    char text[firmwareBytes] = {};
    {
        UILockScope lock(record);
        if (EdsGetPropertyData(record->camera, kEdsPropID_FirmwareVersion, 0, sizeof text, text)
            != EDS_ERR_OK)
            std::strcpy(text, "N/A");
    }
    return QString::fromUtf8(text, int(strnlen(text, sizeof text)));
}

QList<int> CanonEdsInterface::getSettingOptions(quint32 session, quint32 propertyId)
{
    QList<int> options;
    CameraData* record = openRecord(session);
    if (!record)
        return options;
    UILockScope lock(record);
    EdsPropertyDesc desc;
    std::memset(&desc, 0, sizeof desc);
    if (EdsGetPropertyDesc(record->camera, propertyId, &desc) == EDS_ERR_OK) {
        const int count = qBound(0, int(desc.count), int(kEdsMaxPropertyValues));
        for (int i = 0; i < count; ++i)
            options.append(desc.values[i]);
    } else if (propertyId == kEdsPropID_ImageQuality && record->legacy) {
        // Legacy cameras cannot describe their image quality: offer what they know.
        options = record->oldRebel == 1 ? digitalRebelImageQuality : legacyImageQuality;
    }
    return options;
}

quint32 CanonEdsInterface::getSetting(quint32 session, quint32 propertyId)
{
    CameraData* record = openRecord(session);
    if (!record)
        return 0;
    UILockScope lock(record);
    EdsDataType type = kEdsDataType_Unknown;
    EdsUInt32 size = 0;
    if (EdsGetPropertySize(record->camera, propertyId, 0, &type, &size) != EDS_ERR_OK)
        return 0;
    const bool readable = type == kEdsDataType_Int32 || type == kEdsDataType_UInt32
                          || propertyId == kEdsPropID_Evf_OutputDevice
                          || type == kEdsDataType_Bool;
    if (!readable || !fitsValue(size)) {
        qDebug("dataType 0x%X", type);
        return 0;
    }
    EdsUInt32 value = 0;
    if (EdsGetPropertyData(record->camera, propertyId, 0, size, &value) != EDS_ERR_OK)
        return 0;
    qDebug("Property 0x%X, value %d", propertyId, value);
    return value;
}

quint32 CanonEdsInterface::setSetting(quint32 session, quint32 propertyId, quint32 value)
{
    CameraData* record = openRecord(session);
    if (!record)
        return 0;
    UILockScope lock(record);
    // A camera whose interface we could not lock must not be changed under
    // the user's hands.
    if (lock.failed()) {
        lock.dismiss();
        return 0;
    }

    EdsDataType type = kEdsDataType_Unknown;
    EdsUInt32 size = 0;
    EdsError err = EdsGetPropertySize(record->camera, propertyId, 0, &type, &size);
    if (err != EDS_ERR_OK) {
        qDebug("ERROR GETTING SETTING 0x%X", propertyId);
        return err;
    }
    qDebug("EdsGetPropertySize dataType=%d, dataSize=%d", type, size);
    if (!fitsValue(size)) {
        qDebug("Property id=0x%X takes %d bytes, not a 32-bit value", propertyId, size);
        return wideProperty;
    }

    EdsUInt32 current = 0;
    err = EdsGetPropertyData(record->camera, propertyId, 0, size, &current);
    if (type == kEdsDataType_Bool) {
        if (err != EDS_ERR_OK)
            return err;
        EdsSetPropertyData(record->camera, propertyId, 0, size, &value);
        return EDS_ERR_OK;
    }
    qDebug("Property id=0x%X, was=%d, setting to %d", propertyId, current, value);
    if (err != EDS_ERR_OK) {
        qDebug("Error getting property id=0x%X, error=0x%X", propertyId, err);
        return err;
    }

    // The depth-of-field preview is written even when it seems set: the
    // camera drops it by itself.
    if (value != current || propertyId == kEdsPropID_Evf_DepthOfFieldPreview) {
        err = EdsSetPropertyData(record->camera, propertyId, 0, size, &value);
        if (err != EDS_ERR_OK) {
            qDebug("Error setting property id=0x%X, error=0x%X", propertyId, err);
        } else {
            // Cameras take a moment to show a new value; wait for it, within bounds.
            for (int round = 0; round < verifyRounds; ++round) {
                EdsUInt32 shown = current;
                if (EdsGetPropertyData(record->camera, propertyId, 0, size, &shown) == EDS_ERR_OK)
                    current = shown;
                if (current == value)
                    break;
                qDebug("SetProperty i=%d, id=0x%X, set to %d -> %d", round, propertyId, value,
                       current);
                usleep(verifyPauseUs);
            }
        }
    }
    if (propertyId == kEdsPropID_Tv)
        record->pendingTv = qint32(value);
    if (err == EDS_ERR_OK && propertyId == kEdsPropID_Evf_DepthOfFieldPreview)
        record->savedDofPreview = qint32(value);
    return err;
}
