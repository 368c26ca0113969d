#ifndef KINOLOOP_TESTS_SWEEPROW_H
#define KINOLOOP_TESTS_SWEEPROW_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QTemporaryDir>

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

    QString label() const;
    bool operator==(const SweepRow& other) const
    {
        return call == other.call && hasKey == other.hasKey && key == other.key && scope == other.scope;
    }
};

// The distinct rows of a journal (JSON lines), in order of first appearance.
// `rowOf` turns one line into a row and answers false for lines that are not
// calls into the SDK (handler lines, for instance).
QList<SweepRow> distinctRows(const QByteArray& journal,
                             const std::function<bool(const QJsonObject&, SweepRow*)>& rowOf);

// Runs `work` for every index below `count` on up to `lanes` threads at once.
// Each run must own everything it touches.
void runInLanes(int count, int lanes, const std::function<void(int)>& work);

// Runs one session per row, each in a fresh folder of its own, `lanes` at a
// time; the folders stay for the checks that follow.
template <class Outcome>
std::vector<Outcome> sweepRows(const QList<SweepRow>& rows, int lanes,
                               std::vector<std::unique_ptr<QTemporaryDir>>* dirs,
                               const std::function<Outcome(const QString& folder, const SweepRow& row)>& session)
{
    dirs->clear();
    for (int i = 0; i < rows.size(); ++i)
        dirs->push_back(std::make_unique<QTemporaryDir>());
    std::vector<Outcome> outcomes(size_t(rows.size()));
    runInLanes(rows.size(), lanes, [&](int i) { outcomes[size_t(i)] = session((*dirs)[size_t(i)]->path(), rows[i]); });
    return outcomes;
}

// Bytes of a file, or a null array when it cannot be read.
QByteArray fileBytes(const QString& path);
bool writeBytes(const QString& path, const QByteArray& bytes);
// Reproducible bytes that no two seeds share.
QByteArray noiseBytes(int size, quint32 seed);

#endif
