// Capability settings. For now only the handle checks are here; a held
// camera answers as one whose read or write failed.
#include "nikonmaid.h"

#include "cameradata.h"

QList<QString> NikonMaid::getSettingOptions(quint32, quint32) { return QList<QString>(); }

qint32 NikonMaid::GetSetting(quint32 cameraHandle, quint32)
{
    return cameraRecord(cameraHandle) ? -1 : 0;
}

qint32 NikonMaid::SetSetting(quint32, quint32, qint32) { return -1; }

qint32 NikonMaid::getBatteryLevel(quint32) { return -1; }

bool NikonMaid::getBracketing(quint32) { return false; }
