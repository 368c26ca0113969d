#ifndef KINOLOOP_CANONEDSHANDLER_H
#define KINOLOOP_CANONEDSHANDLER_H

#include <QObject>
#include <QPointer>

class CanonEdsInterface;
class QLocalSocket;
class QTimerEvent;

// Request handler of the Canon program: serves whole request packets from the
// request connection in order and writes the back end's signals as event
// packets on the callback connection. Both connections are borrowed from the
// host object's server and watched through guarded pointers, so a connection
// the host closed is simply no longer used.
//
// It also runs the SDK's event pump: a 100 ms coarse timer started after an
// "initializeSDK" answered 0 and killed as soon as "terminateSDK" arrives.
class CanonEdsHandler : public QObject {
    Q_OBJECT
public:
    explicit CanonEdsHandler(QObject* parent);
    // Serves requests with a back end made elsewhere (tests); it is borrowed
    // and must outlive the handler.
    CanonEdsHandler(CanonEdsInterface* backEnd, QObject* parent);
    // Leaves the back end alive: it lasts as long as the process.
    ~CanonEdsHandler() override;

    // Replaces the request connection and serves what already waits on it.
    void setSocket(QLocalSocket* socket);
    void setCallbackSocket(QLocalSocket* socket);

public slots:
    // One pass over the request connection inside an autorelease pool.
    void handleMessage();
    // The pass itself: every whole request that waits, in order; never waits.
    void _handleMessage();
    void handleNewCameraAdded();
    void handleDownloadProgress(quint32 cameraRef, quint32 percent);
    void handleStateEvent(quint32 inEvent, quint32 inParam);
    void handlePropertyEvent(quint32 inEvent, quint32 inPropertyID, quint32 inParam);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    CanonEdsInterface* iface = nullptr;  // never deleted, see the destructor
    QPointer<QLocalSocket> socket;
    QPointer<QLocalSocket> callbackSocket;
    int pumpTimerId = 0;
};

#endif
