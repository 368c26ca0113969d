#ifndef KINOLOOP_NIKONMAIDHANDLER_H
#define KINOLOOP_NIKONMAIDHANDLER_H

#include <QObject>
#include <QPointer>

class NikonMaid;
class QLocalSocket;

// Request handler of the Nikon program: serves whole request packets from the
// request connection in order, one reply each (none for "Idle"), by calling
// the back end, and writes the back end's events on the callback connection.
// Both connections are borrowed from the host object's server and watched
// through guarded pointers; with no live callback connection events are
// dropped. The back end is owned and lives as long as the handler.
class NikonMaidHandler : public QObject {
    Q_OBJECT
public:
    explicit NikonMaidHandler(QObject* parent);
    ~NikonMaidHandler() override;

    void setSocket(QLocalSocket* socket);
    void setCallbackSocket(QLocalSocket* socket);

public slots:
    void handleMessage();
    void handleDownloadProgress(quint32 cameraRef, quint32 percent);
    void handleStatusEvent(quint32 cameraRef, quint32 event);
    void handleNewCameraAdded();
    void handleCheckImageFinished(quint32 camera, qint32 result);

private:
    NikonMaid* maid;
    QPointer<QLocalSocket> socket;
    QPointer<QLocalSocket> callbackSocket;
};

#endif
