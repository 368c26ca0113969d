/*
 * Serves the helper side of the Canon link. Each request packet names a method, which is looked up
 * in a static table of serve functions; initializeSDK and terminateSDK are handled inline so that
 * the pump timer starts and stops around them. Serve functions read arguments in the order the
 * client wrote them, call the back end and append results to a reply. The reply is then written
 * unless the method sends none. Back-end signals are forwarded as event packets on the callback
 * connection.
 */
#include "canonedshandler.h"

#include "canonedsinterface.h"
#include "datapacket.h"
#include "foundation/autoreleasepool.h"

#include <QDebug>
#include <QLocalSocket>
#include <QTimerEvent>

#include <functional>

namespace {

// How one request is read, served and answered. A serve function reads the
// method's arguments from the packet, calls the back end and adds the reply
// values to out; it answers false for methods that send no reply.
using Serve = std::function<bool(CanonEdsInterface*, DataInPacket&, DataOutPacket&)>;

// One table entry: the wire name matched against the packet's first string, and its serve
// function.
struct Method {
    const char* name;
    Serve serve;
};

template <class T>
T next(DataInPacket& in)
{
    // Value-initialized, so a read that does not assign it leaves zero, false or empty.
    T value{};
    in >> value;
    return value;
}

// Methods that only take a session handle and reply with one value.
template <class R>
Method sessionQuery(const char* name, R (CanonEdsInterface::*operation)(quint32))
{
    // The member pointer is captured by value. The single quint32 read is the session handle, and
    // the back end's result is the whole reply.
    return {name, [operation](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket& out) {
                out << (iface->*operation)(next<quint32>(in));
                return true;
            }};
}

// "initializeSDK" and "terminateSDK" are served by the handler itself, which
// also runs the pump around them.
const QList<Method>& methods()
{
    // Built once, on first call, as a function-local static. findMethod hands out pointers into
    // it, which stay valid for the rest of the process.
    static const QList<Method> table = {
        {"getCameraList",
         [](CanonEdsInterface* iface, DataInPacket&, DataOutPacket& out) {
             out << iface->getCameraList();
             return true;
         }},
        {"openSession",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket& out) {
             out << iface->openSession(next<QString>(in));
             return true;
         }},
        sessionQuery("closeSession", &CanonEdsInterface::closeSession),
        {"getEvents",
         [](CanonEdsInterface* iface, DataInPacket&, DataOutPacket& out) {
             out << iface->getEvents();
             return true;
         }},
        {"preCaptureImage",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket& out) {
             quint32 session = next<quint32>(in);
             QString path = next<QString>(in);
             bool halfPress = next<bool>(in);
             out << iface->preCaptureImage(session, path, halfPress);
             return true;
         }},
        {"captureImage",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket& out) {
             quint32 session = next<quint32>(in);
             QString path = next<QString>(in);
             out << iface->captureImage(session, path);
             return true;
         }},
        sessionQuery("startLiveView", &CanonEdsInterface::startLiveView),
        sessionQuery("stopLiveView", &CanonEdsInterface::stopLiveView),
        {"getLiveView",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket& out) {
             // The picture lies in the camera's stream only while the back
             // end holds it, so the reply is written from there at once.
             bool taken = false, written = false;
             // If the back end calls back, appendAndWrite sends the frame while its bytes are
             // still valid. With no destination set, or null bytes, it only appends them and
             // returns false.
             iface->readLiveView(next<quint32>(in), [&](const char* bytes, int length) {
                 written = out.appendAndWrite(bytes, length);
                 taken = true;
             });
             // No callback means no picture. A null array is appended so the client still gets one
             // value to read.
             if (!taken)
                 out << QByteArray();
             // True only when appendAndWrite already sent the packet. Returning false then keeps
             // _handleMessage from writing the same reply twice.
             return !written;
         }},
        sessionQuery("isLiveViewZoom", &CanonEdsInterface::isLiveViewZoom),
        {"setLiveViewZoom",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket&) {
             quint32 session = next<quint32>(in);
             bool on = next<bool>(in);
             iface->setLiveViewZoom(session, on);
             return false;
         }},
        {"setLiveViewPosition",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket&) {
             quint32 session = next<quint32>(in);
             float x = next<float>(in);
             float y = next<float>(in);
             iface->setLiveViewPosition(session, x, y);
             return false;
         }},
        sessionQuery("getLiveViewPosition", &CanonEdsInterface::getLiveViewPosition),
        {"extendShutdownTimer",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket&) {
             iface->extendShutdownTimer(next<quint32>(in));
             return false;
         }},
        {"driveFocus",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket&) {
             quint32 session = next<quint32>(in);
             qint32 step = next<qint32>(in);
             iface->driveFocus(session, step);
             return false;
         }},
        sessionQuery("getFirmwareVersion", &CanonEdsInterface::getFirmwareVersion),
        {"getSettingOptions",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket& out) {
             quint32 session = next<quint32>(in);
             quint32 id = next<quint32>(in);
             out << iface->getSettingOptions(session, id);
             return true;
         }},
        {"getSetting",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket& out) {
             quint32 session = next<quint32>(in);
             quint32 id = next<quint32>(in);
             out << iface->getSetting(session, id);
             return true;
         }},
        {"setSetting",
         [](CanonEdsInterface* iface, DataInPacket& in, DataOutPacket& out) {
             quint32 session = next<quint32>(in);
             quint32 id = next<quint32>(in);
             quint32 value = next<quint32>(in);
             out << iface->setSetting(session, id, value);
             return true;
         }},
    };
    return table;
}

const Method* findMethod(const QString& name)
{
    // A linear scan over the nineteen table entries; an unlisted name gives null.
    for (const Method& method : methods())
        if (name == QLatin1String(method.name))
            return &method;
    return nullptr;
}

constexpr int pumpIntervalMs = 100;

}  // namespace

namespace {
// The back end outlives its handler to the end of the process (the SDK is not
// stopped at exit); keeping it listed here says so to leak checkers too.
CanonEdsInterface* keptForTheProcess(CanonEdsInterface* backEnd)
{
    // Allocated and never freed, so the list and every back end in it stay reachable at exit.
    static auto* backEnds = new QList<CanonEdsInterface*>;  // never destroyed either
    *backEnds << backEnd;
    return backEnd;
}
}  // namespace

// Delegates with a back end it creates and registers for the process's lifetime; no handler
// deletes it.
CanonEdsHandler::CanonEdsHandler(QObject* parent)
    : CanonEdsHandler(keptForTheProcess(new CanonEdsInterface), parent)
{
}

CanonEdsHandler::CanonEdsHandler(CanonEdsInterface* backEnd, QObject* parent)
    : QObject(parent), iface(backEnd)
{
    connect(iface, SIGNAL(downloadProgress(quint32,quint32)), this,
            SLOT(handleDownloadProgress(quint32,quint32)));
    connect(iface, SIGNAL(newCameraAdded()), this, SLOT(handleNewCameraAdded()));
    connect(iface, SIGNAL(propertyEvent(quint32,quint32,quint32)), this,
            SLOT(handlePropertyEvent(quint32,quint32,quint32)));
    connect(iface, SIGNAL(stateEvent(quint32,quint32)), this, SLOT(handleStateEvent(quint32,quint32)));
}

CanonEdsHandler::~CanonEdsHandler() = default;

void CanonEdsHandler::setSocket(QLocalSocket* s)
{
    socket = s;
    // Served before readyRead is connected, because readyRead fires only for data that arrives
    // later. A null socket makes the pass return at once.
    handleMessage();
    if (socket)
        connect(socket, SIGNAL(readyRead()), this, SLOT(handleMessage()));
}

void CanonEdsHandler::setCallbackSocket(QLocalSocket* s)
{
    callbackSocket = s;
}

void CanonEdsHandler::handleMessage()
{
    // Released after each pass, so objects autoreleased while serving are freed per pass.
    NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
    _handleMessage();
    pool->release();
}

void CanonEdsHandler::_handleMessage()
{
    // Re-checked each round, because the QPointer turns null if the connection object is destroyed
    // while a request is served.
    while (socket) {
        DataInPacket packet(socket, false);
        // With wait false, a packet whose body has not fully arrived stays unread in the socket
        // and ends the pass. The next readyRead tries again.
        if (!packet.isValid())
            return;
        QString name;
        packet >> name;

        DataOutPacket reply;
        if (name == QLatin1String("initializeSDK")) {
            quint32 result = iface->initializeSDK();
            reply << result;
            if (socket)
                reply.write(socket);
            // Started only on a 0 result and only once. A repeated initializeSDK keeps the running
            // timer instead of adding a second one.
            if (result == 0 && pumpTimerId == 0)
                pumpTimerId = startTimer(pumpIntervalMs, Qt::CoarseTimer);
            continue;
        }
        if (name == QLatin1String("terminateSDK")) {
            // The pump must never tick while or after the SDK stops.
            if (pumpTimerId != 0) {
                // The id is reset to 0 so that a later initializeSDK can start the pump again.
                killTimer(pumpTimerId);
                pumpTimerId = 0;
            }
            reply << iface->terminateSDK();
            if (socket)
                reply.write(socket);
            continue;
        }
        const Method* method = findMethod(name);
        if (!method) {
            // The request is dropped with no reply, and the loop moves on to the next packet.
            qDebug() << "UNKNOWN METHOD" << name;
            continue;
        }
        // A destination is set only with a live request connection, which lets getLiveView send at
        // once. callbackSocket is passed so that events already waiting leave before the reply.
        if (socket)
            reply.setDestination(socket, callbackSocket);
        if (method->serve(iface, packet, reply) && socket)
            reply.write(socket, callbackSocket);
    }
}

void CanonEdsHandler::timerEvent(QTimerEvent* event)
{
    // Other timers of this object are ignored. Each pump tick polls the back end, and the returned
    // value is not used.
    if (event->timerId() == pumpTimerId)
        iface->getEvents();
}

void CanonEdsHandler::handleNewCameraAdded()
{
    // Event packets go on the callback connection, named after the signal they forward.
    writeEvent(callbackSocket, QStringLiteral("newCameraAdded"));
}

void CanonEdsHandler::handleDownloadProgress(quint32 cameraRef, quint32 percent)
{
    writeEvent(callbackSocket, QStringLiteral("downloadProgress"), cameraRef, percent);
}

void CanonEdsHandler::handleStateEvent(quint32 inEvent, quint32 inParam)
{
    writeEvent(callbackSocket, QStringLiteral("stateEvent"), inEvent, inParam);
}

void CanonEdsHandler::handlePropertyEvent(quint32 inEvent, quint32 inPropertyID, quint32 inParam)
{
    writeEvent(callbackSocket, QStringLiteral("propertyEvent"), inEvent, inPropertyID, inParam);
}
