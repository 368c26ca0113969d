#ifndef KINOLOOP_BENCH_NIKONSESSION_H
#define KINOLOOP_BENCH_NIKONSESSION_H

#include "helperclient.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

// A Nikon helper against the simulated module with the given scenario, the
// module of type 21 open and its first camera selected, as a host would leave
// it. The module's journal stays off so that it costs nothing, unless it is
// asked for; it is then written to journalPath().
class NikonSession {
public:
    explicit NikonSession(const QByteArray& scenarioJson, bool withJournal = false);
    // 0 when any step failed (the reason went to standard error).
    quint32 camera() const { return handle; }
    klhost::HelperClient& helper() { return *client; }
    QString folder() const { return tmp.path(); }
    QString journalPath() const { return tmp.path() + "/journal.jsonl"; }

private:
    QTemporaryDir tmp;
    std::unique_ptr<klhost::HelperClient> client;
    quint32 handle = 0;
};

#endif
