#ifndef KINOLOOP_NIKONMAIDHANDLER_H
#define KINOLOOP_NIKONMAIDHANDLER_H

#include <QObject>
#include <QPointer>

class QLocalSocket;

// Request handler of the Nikon program: serves whole request packets from the
// request connection in order, one reply each, and writes event packets on the
// callback connection. Both connections are borrowed from the host object's
// server and watched through guarded pointers.
class NikonMaidHandler : public QObject {
    Q_OBJECT
public:
    explicit NikonMaidHandler(QObject* parent);

    void setSocket(QLocalSocket* socket);
    void setCallbackSocket(QLocalSocket* socket);

public slots:
    void handleMessage();
    void handleDownloadProgress(quint32 cameraRef, quint32 percent);
    void handleStatusEvent(quint32 cameraRef, quint32 event);
    void handleNewCameraAdded();
    void handleCheckImageFinished(quint32 camera, qint32 result);

private:
    QPointer<QLocalSocket> socket;
    QPointer<QLocalSocket> callbackSocket;
};

#endif
