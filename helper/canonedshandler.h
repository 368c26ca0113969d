#ifndef KINOLOOP_CANONEDSHANDLER_H
#define KINOLOOP_CANONEDSHANDLER_H

#include <QObject>
#include <QPointer>

class QLocalSocket;

// Request handler of the Canon program: serves whole request packets from the
// request connection in order and writes event packets on the callback
// connection. Both connections are borrowed from the host object's server and
// watched through guarded pointers.
class CanonEdsHandler : public QObject {
    Q_OBJECT
public:
    explicit CanonEdsHandler(QObject* parent);

    void setSocket(QLocalSocket* socket);
    void setCallbackSocket(QLocalSocket* socket);

public slots:
    void handleMessage();
    void _handleMessage();
    void handleNewCameraAdded();
    void handleDownloadProgress(quint32 cameraRef, quint32 percent);
    void handleStateEvent(quint32 inEvent, quint32 inParam);
    void handlePropertyEvent(quint32 inEvent, quint32 inPropertyID, quint32 inParam);

private:
    QPointer<QLocalSocket> socket;
    QPointer<QLocalSocket> callbackSocket;
    int pumpTimerId = 0;
};

#endif
