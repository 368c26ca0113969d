#ifndef KINOLOOP_KLHELPER_H
#define KINOLOOP_KLHELPER_H

#include "helperprogram.h"

#include <QObject>

class QLocalServer;

// The host object of a helper process: opens the local server under a fresh
// name, announces it on standard output, routes each connection by the role
// its first packet names, and ends the helper when the control connection
// speaks or closes. The server and the handler are Qt children; connections
// belong to the server and delete themselves later once disconnected.
class KLHelper : public QObject {
    Q_OBJECT
public:
    explicit KLHelper(QObject* parent);

signals:
    void finished();

public slots:
    void start();
    void shutdown();
    void newConnection();
    void socketDataReady();
    void controlSocketDataReady();

private:
    QLocalServer* server = nullptr;
    KLRequestHandler* handler = nullptr;
};

#endif
