#ifndef KINOLOOP_BENCH_BAREQTSERVER_H
#define KINOLOOP_BENCH_BAREQTSERVER_H

#include "childprogram.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <memory>

// The bare Qt baseline: bench_echoserver started in a private folder and
// answering every whole request frame with `reply`, and one connection to it.
class BareQtServer {
public:
    explicit BareQtServer(const QByteArray& reply);
    // False when the server did not start or could not be reached.
    bool ok() const { return connected; }
    QLocalSocket* socket() { return &client; }

private:
    QTemporaryDir tmp;
    std::unique_ptr<ChildProgram> server;
    QLocalSocket client;
    bool connected = false;
};

#endif
