/*
 * Implements the Canon back end's public calls by running each private worker inside its own
 * autorelease pool, pumping native events for the SDK, and re-emitting queued handler
 * notifications as signals. Sessions live in the state's table, and openRecord hands workers only
 * records still open. The camera-added handler gets this object as context, so it must outlive the
 * SDK's use of it.
 */
#include "canonedsinterface.h"

#include "autoreleased.h"
#include "canoncallbacks.h"
#include "canonedsstate.h"
#include "carbon/carbon.h"

#include <QDebug>

CanonEdsInterface::CanonEdsInterface() : d(std::make_unique<CanonEdsState>()) {}

CanonEdsInterface::~CanonEdsInterface() = default;

bool CanonEdsInterface::isRemote()
{
    return false;
}

quint32 CanonEdsInterface::initializeSDK()
{
    qDebug("CanonEdsInterface::initializeSDK()");
    EdsError err = EdsInitializeSDK();
    // Registering only after a successful start, with this as context, lets handleCameraAdded
    // queue fireNewCameraAdded on this object.
    if (err == EDS_ERR_OK)
        EdsSetCameraAddedHandler(handleCameraAdded, this);
    return err;
}

quint32 CanonEdsInterface::terminateSDK()
{
    qDebug("In terminateSDK");
    EdsError err = EdsTerminateSDK();
    // A stopped SDK calls no handler again: the closed records it held can go.
    if (err == EDS_ERR_OK)
        d->heldBySdk.clear();
    qDebug("leave terminateSDK %u", err);
    return err;
}

quint32 CanonEdsInterface::getEvents()
{
    return autoreleased([] {
        // One native event at most, and never a wait: the pump runs on the
        // thread that serves the host's requests.
        EventTargetRef target = GetEventDispatcherTarget();
        EventRef event = nullptr;
        // A timeout of 0 returns at once when no event is pending; passing true pulls the event
        // off the queue, so it is released after dispatch.
        if (ReceiveNextEvent(0, nullptr, 0, true, &event) == noErr) {
            SendEventToEventTarget(event, target);
            ReleaseEvent(event);
        }
        // The SDK's pending callbacks run here, inside the pool, and its error code becomes the
        // method's result.
        return EdsGetEvent();
    });
}

CameraData* CanonEdsInterface::openRecord(quint32 session)
{
    std::unique_ptr<CameraData>* record = d->sessions.find(session);
    // A missing handle and a record whose closing has begun both give null, so workers never act
    // on a closing session.
    if (!record || !(*record)->open)
        return nullptr;
    return record->get();
}

quint32 CanonEdsInterface::openSession(QString name)
{
    return autoreleased([&] { return _openSession(name); });
}

quint32 CanonEdsInterface::closeSession(quint32 session)
{
    return autoreleased([&] { return _closeSession(session); });
}

quint32 CanonEdsInterface::preCaptureImage(quint32 session, QString path, bool halfPress)
{
    return autoreleased([&] { return _preCaptureImage(session, path, halfPress); });
}

quint32 CanonEdsInterface::captureImage(quint32 session, QString path)
{
    return autoreleased([&] { return _captureImage(session, path); });
}

quint32 CanonEdsInterface::startLiveView(quint32 session)
{
    return autoreleased([&] { return _startLiveView(session); });
}

quint32 CanonEdsInterface::stopLiveView(quint32 session)
{
    return autoreleased([&] { return _stopLiveView(session); });
}

void CanonEdsInterface::readLiveView(quint32 session, const FrameReader& take)
{
    // There is no result to pass back: each frame goes to take.
    autoreleased([&] { _getLiveView(session, take); });
}

void CanonEdsInterface::downloadImage(quint32 cameraRef, quint32 dirRef)
{
    autoreleased([&] { _downloadImage(cameraRef, dirRef); });
}

// Reached by queued calls from handleCameraAdded, so the signal is emitted outside SDK calls.
void CanonEdsInterface::fireNewCameraAdded()
{
    emit newCameraAdded();
}

void CanonEdsInterface::progressCallback(quint32 camera, quint32 percentComplete)
{
    emit downloadProgress(camera, percentComplete);
}

void CanonEdsInterface::receiveStateEvent(quint32 inEvent, quint32 inParam)
{
    emit stateEvent(inEvent, inParam);
}

void CanonEdsInterface::receivePropertyEvent(quint32 inEvent, quint32 inPropertyID, quint32 inParam)
{
    emit propertyEvent(inEvent, inPropertyID, inParam);
}
