#ifndef KINOLOOP_TESTS_CANONPROCESSTEST_H
#define KINOLOOP_TESTS_CANONPROCESSTEST_H

#include "helperclient.h"
#include "simcontrol.h"

#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A KinoloopCanonHelper process against the simulated SDK, with the
// simulator's scenario, journal and control socket in a private folder.
// TearDown checks that every SDK call the helper made ran inside an
// autorelease pool and that the helper shuts down cleanly.
class CanonProcessTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Writes the scenario (JSON text) and starts the helper against it.
    // With `connect`, opens the control, request and callback connections.
    void start(const QString& scenario, bool connect = true);

    klhost::HelperClient& helper() { return *client; }

    // A request and its numeric reply; a missing reply fails the test and
    // gives 0xFFFFFFFF.
    quint32 callU32(const QString& method, const QList<klhost::Value>& args = {});
    QList<QString> cameraList();

    // A simulator control command and its reply ({} when none came).
    QJsonObject control(const QJsonObject& command);
    QString controlPath() const { return dir.filePath("sim.sock"); }
    // A file in the test's private folder.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Whole journal lines written so far, in file order.
    QList<QJsonObject> journal() const;
    // Journal lines of one SDK call (or "callback" lines) whose seq is above `after`.
    QList<QJsonObject> calls(const QString& name, qint64 after = 0) const;
    // Seq of the last journal line of that call, 0 when none.
    qint64 lastSeq(const QString& name) const;

    // Polls `done` every 10 ms until it holds; false after `timeoutMs`.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

private:
    QTemporaryDir dir;
    std::unique_ptr<klhost::HelperClient> client;
    std::unique_ptr<klhost::SimControl> sim;
};

// The values of an event as unsigned 32-bit numbers, with a flag that the
// body held nothing more.
struct EventValues {
    QList<quint32> values;
    bool exact = false;
};
EventValues eventValues(const klhost::Event& e, int count);

// The "seq" of a journal line.
qint64 seqOf(const QJsonObject& line);

#endif
