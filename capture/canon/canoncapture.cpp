// Shots and image downloads of the Canon back end. Until shots are served,
// every session answers as a session that cannot shoot.
#include "canonedsinterface.h"

#include "canonedsstate.h"
#include "canonresults.h"

quint32 CanonEdsInterface::_preCaptureImage(quint32, const QString&, bool)
{
    return CanonResult::NoSession;
}

quint32 CanonEdsInterface::_captureImage(quint32, const QString&)
{
    return CanonResult::NoSession;
}

void CanonEdsInterface::_downloadImage(quint32, quint32 dirRef)
{
    // The parked item is ours from here; give it back so the SDK can free it.
    if (EdsBaseRef item = d->parkedItems.take(dirRef))
        EdsRelease(item);
}
