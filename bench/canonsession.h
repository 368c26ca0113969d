#ifndef KINOLOOP_BENCH_CANONSESSION_H
#define KINOLOOP_BENCH_CANONSESSION_H

#include "helperclient.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

// A Canon helper against the simulated SDK with the given scenario, its SDK
// started and a session open on the first camera, as a host would leave it.
class CanonSession {
public:
    explicit CanonSession(const QByteArray& scenarioJson);
    // 0 when any step failed (the reason went to standard error).
    quint32 session() const { return handle; }
    klhost::HelperClient& helper() { return *client; }
    QString folder() const { return tmp.path(); }

private:
    QTemporaryDir tmp;
    std::unique_ptr<klhost::HelperClient> client;
    quint32 handle = 0;
};

#endif
