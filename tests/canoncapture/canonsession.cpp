/*
 * Gives capture tests a running helper: begin writes the scenario, starts the helper with
 * environment paths for the scenario, journal and control files, initializes it, opens a session
 * on the named camera, and marks the journal. call, callU32 and send go over the helper's request
 * channel, while control sends JSON commands over the SimControl connection. journal reads only
 * the JSON-lines journal entries written after the last mark. waitUntil, events and progress poll
 * the client for log lines and callback events, and TearDown checks a stats counter before
 * stopping the helper.
 */
#include "canonsession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

using klhost::Reader;
using klhost::Value;

namespace {

// Each wait for a reply or a condition gives up after 10 s.
constexpr int waitLimitMs = 10000;

}  // namespace

quint32 JournalCall::u(const char* key) const
{
    // JSON numbers arrive as doubles; going through qint64 makes the value exact in its low 32
    // bits, and a missing key gives 0.
    return quint32(qint64(args.value(QLatin1String(key)).toDouble()));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only if the file opened and every byte was written; any earlier content is truncated.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void CanonSession::SetUp()
{
    klhost::ensureApplication();
    ASSERT_TRUE(dir.isValid());
}

void CanonSession::TearDown()
{
    // With no running helper there is nothing to stop or check.
    if (!client || !client->isRunning())
        return;
    if (sim) {
        QJsonObject stats = control({{"cmd", "stats"}});
        // The default of -1 makes a missing noPoolCalls field fail as well.
        EXPECT_EQ(stats.value("noPoolCalls").toInt(-1), 0)
            << QJsonDocument(stats).toJson(QJsonDocument::Compact).constData();
    }
    EXPECT_EQ(client->stop(), 0);
}

// The scenario file must exist before the helper starts. The control connection is made only after
// initializeSDK returns 0, and mark comes last so that journal only sees calls made after the
// session opened.
void CanonSession::begin(const QString& scenario, const QString& camera)
{
    ASSERT_TRUE(writeFile(path("scenario.json"), scenario.toUtf8()));
    // The check runs after the file is written, and on failure it prints the scenario text.
    ASSERT_FALSE(QJsonDocument::fromJson(scenario.toUtf8()).isNull()) << scenario.toStdString();
    klhost::HelperClient::Options options;
    options.program = klhost::HelperClient::Canon;
    options.binDir = KL_BIN_DIR;
    options.environment.insert("EDSDKSIM_SCENARIO", path("scenario.json"));
    options.environment.insert("EDSDKSIM_JOURNAL", path("journal.jsonl"));
    options.environment.insert("EDSDKSIM_CONTROL", path("control"));
    client = std::make_unique<klhost::HelperClient>(options);
    ASSERT_TRUE(client->start()) << client->error().toStdString();
    ASSERT_TRUE(client->connectAll()) << client->error().toStdString();
    ASSERT_EQ(callU32("initializeSDK"), 0u);
    sim = std::make_unique<klhost::SimControl>();
    ASSERT_TRUE(sim->connectTo(path("control")));
    QList<QString> cameras = call("getCameraList").strList();
    ASSERT_TRUE(cameras.contains(camera)) << QStringList(cameras).join(", ").toStdString();
    session = callU32("openSession", {Value::str(camera)});
    ASSERT_NE(session, 0u) << client->log().toStdString();
    mark();
}

Reader CanonSession::call(const QString& method, const QList<Value>& args)
{
    auto reply = client->call(method, args, waitLimitMs);
    EXPECT_TRUE(reply.has_value()) << "no reply to " << method.toStdString();
    // A missing reply fails the expectation but still returns a Reader over an empty body, so the
    // caller runs on.
    return reply ? reply->reader() : Reader(QByteArray());
}

quint32 CanonSession::callU32(const QString& method, const QList<Value>& args)
{
    return call(method, args).u32();
}

// The method gets no reply of its own, so a following isLiveViewZoom call is sent and its reply is
// awaited as a sync point.
void CanonSession::send(const QString& method, const QList<Value>& args)
{
    EXPECT_TRUE(client->send(method, args));
    call("isLiveViewZoom", {Value::u32(session)});
}

QJsonObject CanonSession::control(const QJsonObject& command)
{
    auto reply = sim->send(command, waitLimitMs);
    EXPECT_TRUE(reply.has_value()) << "no control reply";
    return reply.value_or(QJsonObject());
}

// Rereads the whole file each time and parses every line before filtering. Empty or unparsable
// lines, entries up to markSeq, and other calls when name is non-empty are skipped. An id of 0 or
// more keeps only calls whose property or command argument equals it.
QList<JournalCall> CanonSession::journal(const QString& name, qint64 id) const
{
    QList<JournalCall> calls;
    for (const QByteArray& line : readFile(dir.filePath("journal.jsonl")).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        JournalCall c;
        c.seq = qint64(o.value("seq").toDouble());
        c.call = o.value("call").toString();
        c.args = o.value("args").toObject();
        c.out = o.value("out").toObject();
        c.result = qint64(o.value("result").toDouble());
        c.pool = o.value("pool").toInt();
        if (o.isEmpty() || c.seq <= markSeq || (!name.isEmpty() && c.call != name))
            continue;
        if (id >= 0 && !(c.args.contains("property") && c.u("property") == quint32(id))
            && !(c.args.contains("command") && c.u("command") == quint32(id)))
            continue;
        calls << c;
    }
    return calls;
}

void CanonSession::mark()
{
    // markSeq is reset first so that journal returns every entry; an empty journal leaves the mark
    // at 0.
    markSeq = 0;
    const QList<JournalCall> all = journal();
    if (!all.isEmpty())
        markSeq = all.last().seq;
}

// Polls every 5 ms and calls client->events() on each pass and once more after success; the 10 s
// limit is checked only while the predicate is false.
bool CanonSession::waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > waitLimitMs)
            return false;
        client->events();
        QThread::msleep(5);
    }
    client->events();
    return true;
}

bool CanonSession::waitForLog(const QString& text, int count)
{
    return waitUntil([&] { return logCount(text) >= count; });
}

int CanonSession::logCount(const QString& text) const
{
    return client->logLines(text).size();
}

// Each matching event's values are read as u32 until its body ends, giving one list per event.
QList<QList<quint32>> CanonSession::events(const QString& name)
{
    QList<QList<quint32>> found;
    for (const klhost::Event& e : client->events()) {
        if (e.name != name)
            continue;
        QList<quint32> values;
        Reader r = e.values();
        while (!r.atEnd())
            values << r.u32();
        found << values;
    }
    return found;
}

QList<quint32> CanonSession::progress()
{
    QList<quint32> percents;
    for (const QList<quint32>& values : events("downloadProgress")) {
        // Each downloadProgress event must carry this session first and its percent second;
        // value() gives 0 for a missing entry.
        EXPECT_EQ(values.value(0), session);
        percents << values.value(1);
    }
    return percents;
}
