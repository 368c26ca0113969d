// Settings, option lists and the firmware version of the Canon back end.
// Until settings are served, every session answers as one that has none.
#include "canonedsinterface.h"

QString CanonEdsInterface::getFirmwareVersion(quint32)
{
    return QString();
}

QList<int> CanonEdsInterface::getSettingOptions(quint32, quint32)
{
    return QList<int>();
}

quint32 CanonEdsInterface::getSetting(quint32, quint32)
{
    return 0;
}

quint32 CanonEdsInterface::setSetting(quint32, quint32, quint32)
{
    return 0;
}
