#ifndef KINOLOOP_TESTS_SWEEPROW_H
#define KINOLOOP_TESTS_SWEEPROW_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QTemporaryDir>

#include "simcontrol.h"

#include <functional>
#include <memory>
#include <vector>

// One distinct call a clean session made to a simulated SDK: its name and, when
// the call is about one property, capability or command, that key. A sweep
// fails each of them once in a session of its own.
struct SweepRow {
    QString call;
    bool hasKey = false;
    qint64 key = 0;
    // Where the call is made, when the sweep tells apart the same call made in
    // different places ("camera": on a camera and below it); empty otherwise.
    QString scope;
    // Matching calls of the clean session that pass before the fault fires:
    // 0 fails the first use of the call.
    int use = 0;
    // The request the swept use was made for and the call made before it.
    QString where = QString();

    QString label() const;
    // Whether a fault made for this row also fails `call`, a row read from a
    // journal line: the same call, about the same key when the row has one,
    // on a camera when the row is scoped so.
    bool firesOn(const SweepRow& call) const;
    bool operator==(const SweepRow& other) const
    {
        return call == other.call && hasKey == other.hasKey && key == other.key &&
               scope == other.scope && use == other.use;
    }
};

// Where each request of a clean session began in the simulator's journal,
// which is flushed line by line.
class RequestMarks {
public:
    explicit RequestMarks(const QString& journalPath) : path(journalPath) {}
    // Notes that the host is about to send `request`; answers the journal's
    // size at that moment.
    qint64 mark(const QString& request);
    // The request being served when the journal reached `offset`.
    QString requestAt(qint64 offset) const;

private:
    QString path;
    QList<QPair<qint64, QString>> marks;
};

// One call of a clean session, in the order the simulator received them.
struct JournalCall {
    SweepRow row;
    QString request;
    bool pump = false;
};

// The calls of a journal (JSON lines with a "seq"), ordered by it. `rowOf`
// answers false for lines that are not calls into the SDK; `isPump` names the
// calls that the helper repeats identically on a timer.
QList<JournalCall> journalCalls(const QByteArray& journal, const RequestMarks& marks,
                                const std::function<bool(const QJsonObject&, SweepRow*)>& rowOf,
                                const std::function<bool(const SweepRow&)>& isPump);

// The uses of each call that a sweep fails. A fault that fires only at the
// first use of a call never reaches the other places that make it, such as a
// close undoing what the open did with the same call. The journal does not
// name code places, so a use stands for one when its neighbourhood is new for
// that call: the request being served and the call made just before it (pump
// calls aside). That covers each request that makes the call and each
// distinct step within one, while the same step repeated (a second file's
// download, a poll on every tick) is swept once. Pump calls are swept at
// their first use only: their uses differ by timing, not by code. Rows come
// in the order of the uses they fail.
QList<SweepRow> sweptUses(const QList<JournalCall>& calls);

// Runs `work` for every index below `count` on up to `lanes` threads at once.
// Each run must own everything it touches.
void runInLanes(int count, int lanes, const std::function<void(int)>& work);

constexpr int rerunsOfUnfiredUses = 2;

// Runs one session per row, each in a fresh folder of its own, `lanes` at a
// time; the folders stay for the checks that follow. `fired` tells whether the
// row's fault fired in a session.
template <class Outcome>
std::vector<Outcome> sweepRows(const QList<SweepRow>& rows, int lanes,
                               std::vector<std::unique_ptr<QTemporaryDir>>* dirs,
                               const std::function<Outcome(const QString& folder, const SweepRow& row)>& session,
                               const std::function<bool(const Outcome&)>& fired)
{
    dirs->clear();
    for (int i = 0; i < rows.size(); ++i)
        dirs->push_back(std::make_unique<QTemporaryDir>());
    std::vector<Outcome> outcomes(size_t(rows.size()));
    runInLanes(rows.size(), lanes, [&](int i) { outcomes[size_t(i)] = session((*dirs)[size_t(i)]->path(), rows[i]); });
    // How often a later use is reached can hang on the helper's ticks (the
    // procedures installed as a camera comes back, say), so a session may end
    // short of the count the clean one made. Such a row runs again in a fresh
    // folder rather than pass untested; one that still does not fire stays
    // reported by the caller's checks.
    for (int attempt = 0; attempt < rerunsOfUnfiredUses; ++attempt) {
        QList<int> again;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].use > 0 && !fired(outcomes[size_t(i)]))
                again << i;
        if (again.isEmpty())
            break;
        runInLanes(again.size(), lanes, [&](int k) {
            const size_t i = size_t(again[k]);
            (*dirs)[i] = std::make_unique<QTemporaryDir>();
            outcomes[i] = session((*dirs)[i]->path(), rows[int(i)]);
        });
    }
    return outcomes;
}

// Sends the commands to a simulator's control channel at once, so that the
// helper's next call into the simulator applies them all, and answers their
// replies; fewer when some did not come within `limitMs`.
QList<QJsonObject> controlAll(klhost::SimControl& sim, const QList<QJsonObject>& commands,
                              int limitMs);

// Sends `command` to a simulator's control channel until `done` holds for a
// reply (a reply comes only when the helper next calls into the simulator);
// false when a reply does not come or `done` still fails after `limitMs`.
bool controlUntil(klhost::SimControl& sim, const QJsonObject& command,
                  const std::function<bool(const QJsonObject&)>& done, int limitMs);

// Whether a session's journal holds a call failed with the fault's result.
bool faultFired(const QByteArray& journal, qint64 result);

// Bytes of a file, or a null array when it cannot be read.
QByteArray fileBytes(const QString& path);
bool writeBytes(const QString& path, const QByteArray& bytes);
// Reproducible bytes that no two seeds share.
QByteArray noiseBytes(int size, quint32 seed);

#endif
