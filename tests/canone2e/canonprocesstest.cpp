/*
 * Runs the Canon helper as a process against the simulated SDK. start writes the scenario into the
 * temporary folder, passes the scenario, journal and control socket paths through the environment,
 * then starts the client and by default connects it. Control commands use a SimControl connection
 * made on first use, and the journal is reread from its file on every query, filtered by call name
 * and seq. TearDown checks each journal line's pool depth, drops the control connection and
 * expects the helper to stop with 0.
 */
#include "canonprocesstest.h"

#include <QFile>
#include <QJsonDocument>
#include <QThread>

using namespace klhost;

// JSON numbers arrive as doubles; a line without "seq" reads as 0.
qint64 seqOf(const QJsonObject& line)
{
    return static_cast<qint64>(line.value("seq").toDouble());
}

// The environment variables tell the simulator where to read the scenario, where to write its
// journal and where to listen for control commands.
void CanonProcessTest::start(const QString& scenario, bool connect)
{
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("scenario.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(scenario.toUtf8());
    file.close();

    HelperClient::Options options;
    options.program = HelperClient::Canon;
    options.binDir = KL_BIN_DIR;
    options.environment.insert("EDSDKSIM_SCENARIO", file.fileName());
    options.environment.insert("EDSDKSIM_JOURNAL", dir.filePath("journal.jsonl"));
    options.environment.insert("EDSDKSIM_CONTROL", controlPath());
    // The C library fills freed blocks with a pattern, so a record used after
    // its free reads as garbage here too, not only under the sanitizers.
    options.environment.insert("MALLOC_PERTURB_", "165");
    client = std::make_unique<HelperClient>(options);
    ASSERT_TRUE(client->start()) << client->error().toStdString();
    if (connect) {
        ASSERT_TRUE(client->connectAll()) << client->error().toStdString();
    }
}

// With no client, start never ran and there is nothing to check; a line without "pool" reads as 0
// and fails.
void CanonProcessTest::TearDown()
{
    if (!client)
        return;
    for (const QJsonObject& line : journal()) {
        EXPECT_GE(line.value("pool").toInt(), 1)
            << "made outside a pool: " << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
    }
    sim.reset();
    EXPECT_EQ(client->stop(), 0);
}

quint32 CanonProcessTest::callU32(const QString& method, const QList<Value>& args)
{
    const auto reply = client->call(method, args);
    if (!reply) {
        ADD_FAILURE() << "no reply to " << method.toStdString();
        return 0xFFFFFFFFu;
    }
    return reply->reader().u32();
}

QList<QString> CanonProcessTest::cameraList()
{
    const auto reply = client->call("getCameraList");
    if (!reply) {
        ADD_FAILURE() << "no reply to getCameraList";
        return {};
    }
    return reply->reader().strList();
}

QJsonObject CanonProcessTest::control(const QJsonObject& command)
{
    if (!sim) {
        sim = std::make_unique<SimControl>();
        if (!sim->connectTo(controlPath())) {
            ADD_FAILURE() << "no simulator control socket";
            return {};
        }
    }
    const auto reply = sim->send(command);
    if (!reply) {
        ADD_FAILURE() << "no control reply";
        return {};
    }
    return *reply;
}

// Example: with "a\nb\npar" in the file the cut keeps "a\nb\n", splitting gives "a", "b" and an
// empty piece, which is skipped; a missing file gives no lines.
QList<QJsonObject> CanonProcessTest::journal() const
{
    QFile file(dir.filePath("journal.jsonl"));
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = file.readAll();
    // A line still being written has no line end yet; it is read next time.
    for (const QByteArray& line : all.left(all.lastIndexOf('\n') + 1).split('\n'))
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    return lines;
}

QList<QJsonObject> CanonProcessTest::calls(const QString& name, qint64 after) const
{
    QList<QJsonObject> found;
    for (const QJsonObject& line : journal())
        if (line.value("call").toString() == name && seqOf(line) > after)
            found << line;
    return found;
}

// The last match in file order, not the largest seq.
qint64 CanonProcessTest::lastSeq(const QString& name) const
{
    const QList<QJsonObject> found = calls(name);
    return found.isEmpty() ? 0 : seqOf(found.last());
}

// With the default 5000 ms the loop checks 500 times, at waited 0 to 4990, and one more check
// follows the last sleep, so a condition that turns true during it still counts.
bool CanonProcessTest::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (done())
            return true;
        QThread::msleep(10);
    }
    return done();
}

// `exact` holds only if all `count` reads succeeded and the body ended there; with count 0 it
// means the body is empty.
EventValues eventValues(const Event& e, int count)
{
    Reader r = e.values();
    EventValues out;
    for (int i = 0; i < count; ++i)
        out.values << r.u32();
    out.exact = r.ok() && r.atEnd();
    return out;
}
