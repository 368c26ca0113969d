/*
 * Serves the Nikon program's request connection. Each complete frame starts with a method name,
 * which is looked up in a fixed table. The table entry reads that method's arguments from the rest
 * of the frame, calls the back end and appends the result to a reply frame. Every complete frame
 * is drained each time the handler is woken, with one reply per request except for methods marked
 * as not replying. The back end's signals are forwarded as named event packets on the callback
 * connection, and replies name that connection as eventsFirst so queued events leave before a
 * large reply sent at once.
 */
#include "nikonmaidhandler.h"

#include "datapacket.h"
#include "nikonmaid.h"

#include <QDebug>
#include <QLocalSocket>


namespace {

// Value-initialized first, so an argument missing from the body gives 0, false or an empty string
// rather than an indeterminate value.
template <typename T>
T take(DataInPacket& in)
{
    T value{};
    in >> value;
    return value;
}

// Arguments that travel as qint32 and reach the back end as quint32 with the
// same 32 bits.
quint32 takeSignedAsUnsigned(DataInPacket& in) { return quint32(take<qint32>(in)); }

// Reads the method's arguments, calls the back end and puts the result into
// the reply.
using Serve = void (*)(NikonMaid* maid, DataInPacket& in, DataOutPacket& reply);

// replies is false only for Idle, so no frame is written back for that request.
struct Method {
    const char* name;
    bool replies;
    Serve serve;
};

// In the order in which names are compared.
const Method kMethods[] = {
    {"InitializeSDK", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         // Each argument read before the call is bound to a local first, because C++ leaves the
         // evaluation order of function arguments unspecified and the stream must be read in wire
         // order: here the directory, then the number.
         const QString directory = take<QString>(in);
         out << m->InitializeSDK(directory, takeSignedAsUnsigned(in));
     }},
    {"TerminateSDK", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) { out << m->TerminateSDK(take<quint32>(in)); }},
    {"Idle", false, [](NikonMaid* m, DataInPacket& in, DataOutPacket&) { m->Idle(take<quint32>(in)); }},
    {"getCameraList", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 moduleType = take<quint32>(in);
         out << m->getCameraList(moduleType, take<quint32>(in));
     }},
    {"selectCameraAtIndex", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 module = take<quint32>(in);
         out << m->selectCameraAtIndex(module, take<quint32>(in));
     }},
    {"releaseCamera", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) { out << m->releaseCamera(take<quint32>(in)); }},
    {"getSettingOptions", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         out << m->getSettingOptions(camera, takeSignedAsUnsigned(in));
     }},
    {"GetSetting", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         out << m->GetSetting(camera, takeSignedAsUnsigned(in));
     }},
    {"SetSetting", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         const quint32 capId = takeSignedAsUnsigned(in);
         out << m->SetSetting(camera, capId, take<qint32>(in));
     }},
    {"getBatteryLevel", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) { out << m->getBatteryLevel(take<quint32>(in)); }},
    {"getBracketing", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) { out << m->getBracketing(take<quint32>(in)); }},
    {"getLiveView", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         // The live-view image is shared rather than copied into the frame, so write() can send it
         // from where the back end left it.
         out.appendShared(m->getLiveView(camera, take<bool>(in)));
     }},
    {"setLiveView", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         out << m->setLiveView(camera, take<bool>(in));
     }},
    {"isLiveView", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) { out << m->isLiveView(take<quint32>(in)); }},
    {"driveFocus", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         out << m->driveFocus(camera, take<qint32>(in));
     }},
    {"setLiveViewZoom", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         out << m->setLiveViewZoom(camera, take<bool>(in));
     }},
    {"isLiveViewZoom", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) { out << m->isLiveViewZoom(take<quint32>(in)); }},
    {"setLiveViewZoomPosition", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         const qint32 x = take<qint32>(in);
         out << m->setLiveViewZoomPosition(camera, x, take<qint32>(in));
     }},
    {"getLiveViewZoomPosition", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         out << m->getLiveViewZoomPosition(take<quint32>(in));
     }},
    {"getLiveViewZoomSize", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) { out << m->getLiveViewZoomSize(take<quint32>(in)); }},
    {"preCaptureImage", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         out << m->preCaptureImage(camera, take<QString>(in));
     }},
    {"captureImage", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) {
         const quint32 camera = take<quint32>(in);
         out << m->captureImage(camera, take<QString>(in));
     }},
    {"checkForImages", true,
     [](NikonMaid* m, DataInPacket& in, DataOutPacket& out) { out << m->checkForImages(take<quint32>(in)); }},
};

// Linear scan comparing the received name with each entry; the first equal name wins, and an
// unknown name gives null.
const Method* findMethod(const QString& name)
{
    for (const Method& method : kMethods) {
        if (name == QLatin1String(method.name))
            return &method;
    }
    return nullptr;
}

} // namespace

// The back end has no Qt parent and is deleted in the destructor; its four signals are forwarded
// unchanged as event packets.
NikonMaidHandler::NikonMaidHandler(QObject* parent) : QObject(parent), maid(new NikonMaid)
{
    connect(maid, SIGNAL(downloadProgress(quint32, quint32)), this, SLOT(handleDownloadProgress(quint32, quint32)));
    connect(maid, SIGNAL(statusEvent(quint32, quint32)), this, SLOT(handleStatusEvent(quint32, quint32)));
    connect(maid, SIGNAL(newCameraAdded()), this, SLOT(handleNewCameraAdded()));
    connect(maid, SIGNAL(checkImageFinished(quint32, qint32)), this, SLOT(handleCheckImageFinished(quint32, qint32)));
}

NikonMaidHandler::~NikonMaidHandler() { delete maid; }

void NikonMaidHandler::setSocket(QLocalSocket* s)
{
    socket = s;
    // Frames that arrived before the handler took over may already sit in the socket's buffer, and
    // readyRead is not raised again for them, so they are served now.
    handleMessage();
    if (socket)
        connect(socket, SIGNAL(readyRead()), this, SLOT(handleMessage()));
}

void NikonMaidHandler::setCallbackSocket(QLocalSocket* s) { callbackSocket = s; }

void NikonMaidHandler::handleMessage()
{
    // The guarded pointer goes null if the connection is deleted, which ends the loop. Each pass
    // consumes one complete frame; an incomplete one returns and leaves its bytes in the socket
    // until the next readyRead.
    while (socket) {
        DataInPacket packet(socket, false);
        if (!packet.isValid())
            return;
        const QString name = take<QString>(packet);
        const Method* method = findMethod(name);
        // The unknown request's frame is already consumed, so the loop moves on to the next one
        // and writes no reply.
        if (!method) {
            qDebug() << "UNKNOWN METHOD" << name;
            continue;
        }
        DataOutPacket reply;
        method->serve(maid, packet, reply);
        // socket is checked again after serving because the guarded pointer may have gone null
        // meanwhile.
        if (method->replies && socket)
            reply.write(socket, callbackSocket);
    }
}

void NikonMaidHandler::handleDownloadProgress(quint32 cameraRef, quint32 percent)
{
    // writeEvent drops the event when the callback connection is null or deleted; otherwise the
    // packet carries the name, then the camera reference and the percentage.
    writeEvent(callbackSocket, QStringLiteral("downloadProgress"), cameraRef, percent);
}

void NikonMaidHandler::handleStatusEvent(quint32 cameraRef, quint32 event)
{
    writeEvent(callbackSocket, QStringLiteral("statusEvent"), cameraRef, event);
}

void NikonMaidHandler::handleNewCameraAdded()
{
    writeEvent(callbackSocket, QStringLiteral("newCameraAdded"));
}

void NikonMaidHandler::handleCheckImageFinished(quint32 camera, qint32 result)
{
    writeEvent(callbackSocket, QStringLiteral("checkImageFinished"), camera, result);
}
