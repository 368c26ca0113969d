// Live view, zoom, focus and the shutdown timer of the Canon back end. Until
// live view is served, every session answers as one whose live view is off.
#include "canonedsinterface.h"

#include "canonresults.h"

quint32 CanonEdsInterface::_startLiveView(quint32)
{
    return CanonResult::NoSession;
}

quint32 CanonEdsInterface::_stopLiveView(quint32)
{
    return CanonResult::NoSession;
}

QByteArray CanonEdsInterface::_getLiveView(quint32)
{
    return QByteArray();
}

bool CanonEdsInterface::isLiveViewZoom(quint32)
{
    return false;
}

void CanonEdsInterface::setLiveViewZoom(quint32, bool) {}

void CanonEdsInterface::setLiveViewPosition(quint32, float, float) {}

QPointF CanonEdsInterface::getLiveViewPosition(quint32)
{
    return QPointF(0, 0);
}

void CanonEdsInterface::extendShutdownTimer(quint32) {}

void CanonEdsInterface::driveFocus(quint32, int) {}
