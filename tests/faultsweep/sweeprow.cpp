/*
 * Builds the list of call uses that a fault sweep fails, working from a clean session's journal,
 * and holds helpers for running sweep sessions. journalCalls reads the journal's JSON lines, tags
 * each call with the request served at that byte offset, and orders the calls by "seq". sweptUses
 * then keeps one row per new neighbourhood of a call and counts the earlier matching calls into
 * `use`. runInLanes spreads indexed work over threads, and the remaining functions drive the
 * control channel and read or write session files.
 */
#include "sweeprow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

QString SweepRow::label() const
{
    // The key is shown in hex, so a key of 26 labels as name:0x1a.
    const QString name = hasKey ? QString("%1:0x%2").arg(call).arg(key, 0, 16) : call;
    const QString scoped = scope.isEmpty() ? name : name + " on " + scope;
    // `use` counts from zero but is shown from one: use 2 reads "use 3".
    return use == 0 ? scoped : QString("%1, use %2 (%3)").arg(scoped).arg(use + 1).arg(where);
}

bool SweepRow::firesOn(const SweepRow& other) const {
    // A row without a key matches the call with any key or none, and an unscoped row matches any
    // scope.
    return other.call == call && (!hasKey || (other.hasKey && other.key == key)) &&
           (scope.isEmpty() || other.scope == scope);
}

qint64 RequestMarks::mark(const QString& request) {
    marks << qMakePair(QFileInfo(path).size(), request);
    return marks.last().first;
}

QString RequestMarks::requestAt(qint64 offset) const {
    QString request = "start";
    // Marks are appended as the journal grows, so the last mark at or below the offset wins. An
    // offset before every mark yields "start".
    for (const auto& m : marks)
        if (m.first <= offset)
            request = m.second;
    return request;
}

QList<JournalCall> journalCalls(const QByteArray& journal, const RequestMarks& marks,
                                const std::function<bool(const QJsonObject&, SweepRow*)>& rowOf,
                                const std::function<bool(const SweepRow&)>& isPump) {
    QList<QPair<qint64, JournalCall>> bySeq;
    qint64 offset = 0;
    for (const QByteArray& line : journal.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        JournalCall c;
        // Blank or unparsable lines give an empty object and are skipped, but their bytes still
        // advance the offset.
        if (!o.isEmpty() && rowOf(o, &c.row)) {
            c.request = marks.requestAt(offset);
            c.pump = isPump(c.row);
            // "seq" is read as a double and truncated. A line without it sorts as 0.
            bySeq << qMakePair(qint64(o.value("seq").toDouble()), c);
        }
        // Adds one for the newline that split() dropped, so offsets stay true byte positions
        // comparable with the marks.
        offset += line.size() + 1;
    }
    // A stable sort keeps journal order among lines with equal seq.
    std::stable_sort(bySeq.begin(), bySeq.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<JournalCall> calls;
    for (const auto& c : bySeq)
        calls << c.second;
    return calls;
}

QList<SweepRow> sweptUses(const QList<JournalCall>& calls) {
    QList<SweepRow> rows;
    QHash<QString, QSet<QString>> neighbourhoods; // by the call's first-use label
    QString before = "nothing";
    for (int i = 0; i < calls.size(); ++i) {
        const JournalCall& c = calls[i];
        const QString where = c.request + " after " + before;
        // Checked before operator[] inserts the label, so a call's first use is still seen as new.
        const bool known = neighbourhoods.contains(c.row.label());
        QSet<QString>& seen = neighbourhoods[c.row.label()];
        // Pump calls never become `before`, so timer calls do not split neighbourhoods.
        if (!c.pump)
            before = c.row.label();
        if ((known && c.pump) || seen.contains(where))
            continue;
        seen.insert(where);
        SweepRow row = c.row;
        row.where = where;
        // Each earlier call this row would fire on adds one: a third matching call gets use 2.
        for (int j = 0; j < i; ++j)
            if (row.firesOn(calls[j].row))
                ++row.use;
        rows << row;
    }
    return rows;
}

void runInLanes(int count, int lanes, const std::function<void(int)>& work)
{
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int lane = 0; lane < lanes; ++lane)
        threads.emplace_back([&] {
            // The shared counter hands each index to exactly one lane.
            for (int i = next++; i < count; i = next++)
                work(i);
        });
    for (std::thread& t : threads)
        t.join();
}

QList<QJsonObject> controlAll(klhost::SimControl& sim, const QList<QJsonObject>& commands,
                              int limitMs) {
    QList<QJsonObject> replies;
    for (const QJsonObject& command : commands)
        if (!sim.post(command))
            return replies;
    while (replies.size() < commands.size()) {
        const auto reply = sim.reply(limitMs);
        if (!reply)
            break;
        replies << *reply;
    }
    return replies;
}

bool controlUntil(klhost::SimControl& sim, const QJsonObject& command,
                  const std::function<bool(const QJsonObject&)>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    // Each send may wait the full limitMs, so the total time can exceed limitMs.
    while (clock.elapsed() < limitMs) {
        const auto reply = sim.send(command, limitMs);
        if (!reply)
            return false;
        if (done(*reply))
            return true;
    }
    return false;
}

bool faultFired(const QByteArray& journal, qint64 result)
{
    // Matches the literal text "result":N, with no space after the colon.
    return journal.contains(QString("\"result\":%1").arg(result).toLatin1());
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray noiseBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}
