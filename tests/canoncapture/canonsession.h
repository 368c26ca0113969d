#ifndef KINOLOOP_TESTS_CANONSESSION_H
#define KINOLOOP_TESTS_CANONSESSION_H

#include "helperclient.h"
#include "simcontrol.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <memory>

// One SDK call as the simulator's journal shows it.
struct JournalCall {
    qint64 seq = 0;
    QString call;
    QJsonObject args;
    QJsonObject out;
    qint64 result = 0;
    int pool = 0;
    quint32 u(const char* key) const;  // a numeric argument
};

// A Canon helper process with one open session on a simulated camera, set up
// the way the host does it. Every test ends by checking that the helper made
// no SDK call outside an autorelease pool.
class CanonSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the helper against the scenario (JSON text), starts the SDK,
    // lists the cameras and opens a session on `camera`. The journal is
    // marked after the opening, so journal() shows what came after.
    void begin(const QString& scenario, const QString& camera = "Canon EOS 60D");

    klhost::HelperClient& helper() { return *client; }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A request and its reply; a missing reply fails the test.
    klhost::Reader call(const QString& method, const QList<klhost::Value>& args = {});
    quint32 callU32(const QString& method, const QList<klhost::Value>& args = {});
    // A request without reply, then a request with one, so that it has run.
    void send(const QString& method, const QList<klhost::Value>& args);

    // A control command to the simulator and its reply.
    QJsonObject control(const QJsonObject& command);

    // Calls after the mark, all or of one name; with `id`, only those about
    // that property id or command.
    QList<JournalCall> journal(const QString& name = QString(), qint64 id = -1) const;
    void mark();

    // Runs until done() holds, collecting events; false after 10 s.
    bool waitUntil(const std::function<bool()>& done);
    // Waits for `count` lines of the log that contain `text`.
    bool waitForLog(const QString& text, int count = 1);
    int logCount(const QString& text) const;

    // Values of the events of that name, as unsigned 32-bit numbers.
    QList<QList<quint32>> events(const QString& name);
    QList<quint32> progress();

    quint32 session = 0;

private:
    QTemporaryDir dir;
    std::unique_ptr<klhost::HelperClient> client;
    std::unique_ptr<klhost::SimControl> sim;
    qint64 markSeq = 0;
};

// Test names from the labels of table rows: every character that cannot be
// part of a name becomes '_'.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        std::string name = row.param.label;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};

// Bytes of a file, or a null array when it cannot be read.
QByteArray readFile(const QString& path);
// Writes bytes to a file; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

#endif
