// Every SDK call of a whole Canon session, failed once at each place that
// makes it, in a session of its own that ends with events on the camera body
// after the close: the helper keeps serving, stops cleanly, never reports a
// file it has not written whole and downloads nothing for a closed session.
#include "sweeprow.h"

#include "helperclient.h"
#include "simcontrol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using klhost::HelperClient;
using klhost::Value;

namespace {

constexpr quint32 faultCode = 0x20;
constexpr quint32 captureErrorEvent = 0x305;
// A hang bound only: under the sanitizers, beside the soaks' helpers, a
// reply has taken several seconds.
constexpr int waitLimitMs = 30000;

// What one session showed the host.
struct CanonOutcome {
    bool started = false;
    quint32 initialize = 0;
    quint32 session = 0;
    quint32 capture = 0;
    bool downloadsEnded = false;
    QList<quint32> progress;
    QList<QPair<quint32, quint32>> stateEvents;
    bool servedAfterwards = false;
    int exitCode = -2;
    QByteArray journal;
    // Where the camera-body events after the close begin in the journal; -1
    // when the session had no pump to deliver them.
    qint64 bodyEventsAt = -1;
    QString log;
    QString failure;  // why the session could not be driven to its end
};

struct ShotFile {
    QString extension;
    QByteArray bytes;
};

class CanonSweepSession {
public:
    CanonSweepSession(const QString& folder, const QList<ShotFile>& files)
        : dir(folder), shotFiles(files), marks(journalPath()) {}

    CanonOutcome run(const QJsonArray& faults)
    {
        CanonOutcome out;
        QJsonArray entries;
        entries << QJsonObject{{"name", "IMG_%04d.JPG"}, {"source", dir.filePath("src.jpg")}}
                << QJsonObject{{"name", "IMG_%04d.CR2"}, {"source", dir.filePath("src.cr2")}};
        const QJsonObject camera{{"description", "Canon EOS 60D"},
                                 {"progressSteps", 2},
                                 {"properties", QJsonObject{{"0x100", "0x00640013"}}},
                                 {"files", entries}};
        const QJsonObject scenario{{"cameras", QJsonArray{camera}}, {"faults", faults}};
        if (!writeBytes(dir.filePath("scenario.json"), QJsonDocument(scenario).toJson())
            || !writeBytes(dir.filePath("src.jpg"), shotFiles[0].bytes)
            || !writeBytes(dir.filePath("src.cr2"), shotFiles[1].bytes)) {
            out.failure = "cannot write the scenario";
            return out;
        }
        HelperClient::Options options;
        options.program = HelperClient::Canon;
        options.binDir = KL_BIN_DIR;
        options.environment.insert("EDSDKSIM_SCENARIO", dir.filePath("scenario.json"));
        options.environment.insert("EDSDKSIM_JOURNAL", journalPath());
        options.environment.insert("EDSDKSIM_CONTROL", controlPath());
        options.socketDir = dir.path();
        HelperClient helper(options);
        out.started = helper.start() && helper.connectAll();
        if (out.started)
            drive(helper, &out);
        out.servedAfterwards = helper.isRunning()
            && helper.call("isLiveViewZoom", {Value::u32(0)}, waitLimitMs).has_value();
        for (const klhost::Event& e : helper.events()) {
            klhost::Reader r = e.values();
            if (e.name == "stateEvent") {
                const quint32 event = r.u32();
                out.stateEvents << qMakePair(event, r.u32());
            } else if (e.name == "downloadProgress") {
                r.u32();
                out.progress << r.u32();
            }
        }
        out.exitCode = helper.stop(waitLimitMs);
        out.journal = fileBytes(journalPath());
        out.log = helper.log();
        return out;
    }

    QString base() const { return dir.filePath("shot"); }
    // Where each request began in the journal of the last run.
    const RequestMarks& requestMarks() const { return marks; }

private:
    QString journalPath() const { return dir.filePath("journal.jsonl"); }
    QString controlPath() const { return dir.filePath("control"); }

    std::optional<klhost::Packet> request(HelperClient& helper, const QString& method,
                                          const QList<Value>& args = {}) {
        marks.mark(method);
        return helper.call(method, args, waitLimitMs);
    }

    quint32 u32(HelperClient& helper, const QString& method, const QList<Value>& args, CanonOutcome* out)
    {
        auto reply = request(helper, method, args);
        if (!reply && out->failure.isEmpty())
            out->failure = "no reply to " + method;
        return reply ? reply->reader().u32() : 0xFFFFFFFF;
    }

    void drive(HelperClient& helper, CanonOutcome* out)
    {
        out->initialize = u32(helper, "initializeSDK", {}, out);
        request(helper, "getCameraList");
        out->session = u32(helper, "openSession", {Value::str("Canon EOS 60D")}, out);
        const Value s = Value::u32(out->session);
        u32(helper, "startLiveView", {s}, out);
        request(helper, "getLiveView", {s});
        u32(helper, "preCaptureImage", {s, Value::str(base()), Value::boolean(false)}, out);
        out->capture = u32(helper, "captureImage", {s, Value::str(base())}, out);
        if (out->capture == 0)
            out->downloadsEnded = waitForDownloads(helper, shotFiles.size());
        u32(helper, "getSetting", {s, Value::u32(0x100)}, out);
        request(helper, "getSettingOptions", {s, Value::u32(0x406)});
        u32(helper, "setSetting", {s, Value::u32(0x406), Value::u32(0x70)}, out);
        u32(helper, "getSetting", {s, Value::u32(0x406)}, out);
        request(helper, "getFirmwareVersion", {s});
        u32(helper, "stopLiveView", {s}, out);
        u32(helper, "closeSession", {s}, out);
        // Without a started SDK no pump runs to deliver the events.
        if (out->initialize == 0 && helper.isRunning() && !bodyEvents(out))
            return; // the helper no longer serves: no wait for another reply
        u32(helper, "terminateSDK", {}, out);
    }

    // A shot, a property change and a state change on the camera body after
    // the close, while the SDK still runs: the SDK hands them to whatever
    // handlers and contexts the close left registered. False when the helper
    // stopped taking them.
    bool bodyEvents(CanonOutcome* out) {
        out->bodyEventsAt = marks.mark("camera-body events");
        klhost::SimControl sim;
        if (!sim.connectTo(controlPath(), waitLimitMs)) {
            out->failure = "no simulator control";
            return false;
        }
        const QList<QJsonObject> events{
            QJsonObject{{"cmd", "shoot"}, {"id", 1}},
            QJsonObject{{"cmd", "set"}, {"id", 1}, {"prop", "0x406"}, {"value", "0x68"}},
            QJsonObject{{"cmd", "state"}, {"id", 1}, {"event", "0x303"}, {"param", 0}}};
        const QList<QJsonObject> replies = controlAll(sim, events, waitLimitMs);
        if (replies.size() < events.size() ||
            !std::all_of(replies.begin(), replies.end(),
                         [](const QJsonObject& r) { return r.value("ok").toBool(); })) {
            out->failure = "the simulator did not take the camera-body events";
            return false;
        }
        // The events go out at the helper's next pumps; one more reply after
        // none is left means its loop has turned since, running what the
        // handlers queued.
        const bool delivered = controlUntil(
            sim, {{"cmd", "stats"}},
            [](const QJsonObject& r) { return r.value("pendingEvents").toInt() == 0; },
            waitLimitMs);
        if (!delivered || !sim.send({{"cmd", "stats"}}, waitLimitMs)) {
            out->failure = "camera-body events not delivered";
            return false;
        }
        return true;
    }

    // Each file of the shot ends its download with one of these lines.
    static bool waitForDownloads(HelperClient& helper, int count)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < waitLimitMs) {
            helper.events();
            if (helper.logLines("Download complete").size() + helper.logLines("Download error").size()
                >= count)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    QDir dir;
    QList<ShotFile> shotFiles;
    RequestMarks marks;
};

bool isDownloadStep(const QString& call)
{
    static const QStringList steps{"EdsGetDirectoryItemInfo", "EdsCreateFileStreamEx",
                                   "EdsSetProgressCallback", "EdsDownload", "EdsDownloadComplete"};
    return steps.contains(call);
}

bool canonRowOf(const QJsonObject& line, SweepRow* row)
{
    row->call = line.value("call").toString();
    if (!row->call.startsWith("Eds"))
        return false;
    const QJsonObject args = line.value("args").toObject();
    for (const char* key : {"property", "command"}) {
        if (args.contains(key)) {
            row->hasKey = true;
            row->key = qint64(args.value(key).toDouble());
        }
    }
    return true;
}

bool isCanonPump(const SweepRow& row) {
    return row.call == "EdsGetEvent";
}

QJsonArray faultFor(const SweepRow& row)
{
    QJsonObject fault{
        {"call", row.call}, {"code", int(faultCode)}, {"times", 1}, {"skip", row.use}};
    if (row.hasKey)
        fault.insert("match", row.key);
    return {fault};
}

// What the host was told against what it finds: files that reached the disk
// are whole, a shot reported finished has all of them, the helper still serves
// and stops cleanly. Empty when all holds.
QStringList problemsOf(const QString& base, const QList<ShotFile>& files, const CanonOutcome& out)
{
    QStringList problems;
    if (!out.started)
        problems << "helper did not start";
    if (!out.failure.isEmpty())
        problems << out.failure;
    if (!out.servedAfterwards)
        problems << "no reply to the last request";
    if (out.exitCode != 0)
        problems << QString("exit status %1").arg(out.exitCode);
    // Progress 100 with no capture error: the host takes every file as saved.
    const bool reportedDone = out.progress.contains(100)
        && !out.stateEvents.contains(qMakePair(captureErrorEvent, 0u));
    // The shot on the body after the close belongs to no session.
    if (out.bodyEventsAt >= 0) {
        for (const QByteArray& line : out.journal.mid(int(out.bodyEventsAt)).split('\n')) {
            const QString call = QJsonDocument::fromJson(line).object().value("call").toString();
            if (isDownloadStep(call))
                problems << call + " after the session was closed";
        }
    }
    for (const ShotFile& f : files) {
        const QString path = base + f.extension;
        if (QFileInfo::exists(path) && fileBytes(path) != f.bytes)
            problems << QString("%1 on disk but not whole (%2 of %3 bytes)")
                            .arg(path).arg(QFileInfo(path).size()).arg(f.bytes.size());
        if (!QFileInfo::exists(path) && reportedDone)
            problems << path + " missing though the shot was reported saved";
    }
    return problems;
}

// What a failure of that call must show the host. The answers of requests are
// defined for the first use of a call, which the request itself makes.
QStringList namedResultProblems(const SweepRow& row, const CanonOutcome& out)
{
    QStringList problems;
    if (!faultFired(out.journal, faultCode))
        problems << "the fault never fired";
    if (isDownloadStep(row.call)) {
        if (!out.stateEvents.contains(qMakePair(captureErrorEvent, 0u)))
            problems << "no stateEvent 0x305";
        if (!out.log.contains("Download error 0x" + QString::number(faultCode, 16).toUpper()))
            problems << "no download error logged";
    }
    if (row.use > 0)
        return problems;
    if (row.call == "EdsInitializeSDK" && out.initialize != faultCode)
        problems << QString("initializeSDK answered %1").arg(out.initialize);
    if (row.call == "EdsOpenSession" && out.session != 0)
        problems << "openSession gave a handle";
    // The shutter command: take picture (0) or press the button (4).
    if (row.call == "EdsSendCommand" && (row.key == 0 || row.key == 4) && out.capture != faultCode)
        problems << QString("captureImage answered %1").arg(out.capture);
    return problems;
}

TEST(CanonFaultSweep, EveryCallFailedOnceAtEachPlaceLeavesTheHelperServingAndNoFileHalfWritten) {
    klhost::ensureApplication();
    const QList<ShotFile> files{{".jpg", noiseBytes(150000, 11)}, {".cr2", noiseBytes(250001, 12)}};

    QTemporaryDir cleanDir;
    ASSERT_TRUE(cleanDir.isValid());
    CanonSweepSession clean(cleanDir.path(), files);
    const CanonOutcome reference = clean.run({});
    {
        const QStringList problems = problemsOf(clean.base(), files, reference);
        ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
        ASSERT_EQ(reference.initialize, 0u);
        ASSERT_NE(reference.session, 0u);
        ASSERT_EQ(reference.capture, 0u);
        ASSERT_TRUE(reference.downloadsEnded);
        ASSERT_GE(reference.bodyEventsAt, 0);
        EXPECT_TRUE(reference.stateEvents.isEmpty());
        EXPECT_TRUE(reference.progress.contains(100));
        for (const ShotFile& f : files)
            EXPECT_TRUE(fileBytes(clean.base() + f.extension) == f.bytes) << f.extension.toStdString();
    }
    const QList<SweepRow> rows =
        sweptUses(journalCalls(reference.journal, clean.requestMarks(), canonRowOf, isCanonPump));
    // A whole session touches far more than start, list and open.
    ASSERT_GE(rows.size(), 20) << reference.journal.constData();
    // The close withdraws the handlers that the open registered, with the
    // same calls: their uses at the close are swept apart.
    QStringList swept;
    for (const SweepRow& row : rows)
        swept << row.label();
    for (const char* handler : {"EdsSetObjectEventHandler", "EdsSetPropertyEventHandler"}) {
        const bool atClose = std::any_of(rows.begin(), rows.end(), [&](const SweepRow& row) {
            return row.call == handler && row.use > 0 && row.where.startsWith("closeSession");
        });
        EXPECT_TRUE(atClose) << handler
                             << " at the close not swept: " << swept.join("\n").toStdString();
    }

    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    const std::vector<CanonOutcome> outcomes = sweepRows<CanonOutcome>(
        rows, 4, &dirs, [&](const QString& folder, const SweepRow& row) {
            CanonSweepSession session(folder, files);
            return session.run(faultFor(row));
        },
        [](const CanonOutcome& out) { return faultFired(out.journal, faultCode); });

    int handled = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const CanonOutcome& out = outcomes[size_t(i)];
        const QStringList problems = problemsOf(QDir(dirs[size_t(i)]->path()).filePath("shot"), files, out)
            + namedResultProblems(rows[i], out);
        if (problems.isEmpty())
            ++handled;
        else
            ADD_FAILURE() << rows[i].label().toStdString() << ": " << problems.join("; ").toStdString()
                          << "\n" << out.log.right(1500).toStdString();
    }
    const auto laterUses =
        std::count_if(rows.begin(), rows.end(), [](const SweepRow& r) { return r.use > 0; });
    std::cout << "Canon sweep: " << rows.size() << " uses swept (" << laterUses
              << " after a first), " << handled << " handled" << std::endl;
    RecordProperty("swept", rows.size());
    RecordProperty("handled", handled);
}

}  // namespace
