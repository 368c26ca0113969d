// Every MAID call of a whole Nikon session, failed once at each place that
// makes it, in a session of its own that ends with events on the camera body
// after the release: the helper keeps serving, stops cleanly, never leaves a
// cut image under the host's name and takes nothing for a released camera.
#include "sweeprow.h"

#include "helperclient.h"
#include "simcontrol.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using klhost::HelperClient;
using klhost::Value;

namespace {

constexpr int faultResult = -127;
// A hang bound only: under the sanitizers, beside the soaks' helpers, a
// reply has taken several seconds.
constexpr int waitLimitMs = 30000;
constexpr quint32 moduleType = 14;

// A camera type the module's own name does not give, so a failed type read shows.
constexpr quint32 cameraType = 58;
const char* const cameraName = "Nikon D810";
const char* const moduleTypeName = "Nikon D4";

// What one session showed the host.
struct NikonOutcome {
    quint32 module = 0;
    QStringList cameras;
    quint32 camera = 0;
    bool liveViewOn = false;
    bool frameNull = true;
    qint32 capture = 0;
    qint32 checkStarted = 0;
    QList<qint32> finishes;
    qint32 setResult = 0;
    qint32 getResult = 0;
    qint32 battery = 0;
    qint32 terminate = -1;
    qint32 terminateAgain = -1;
    bool servedAfterwards = false;
    int exitCode = -2;
    QByteArray journal;
    // Where the camera-body events after the release begin in the journal;
    // -1 when the session had no module to deliver them.
    qint64 bodyEventsAt = -1;
    QString log;
    QString failure;
};

class NikonSweepSession {
public:
    NikonSweepSession(const QString& folder, const QList<QByteArray>& files)
        : dir(folder), shotFiles(files), marks(journalPath()) {}

    QString base() const { return dir.filePath("shot"); }
    // Where each request began in the journal of the last run.
    const RequestMarks& requestMarks() const { return marks; }

    NikonOutcome run(const QJsonArray& faults)
    {
        NikonOutcome out;
        writeBytes(dir.filePath("src.jpg"), shotFiles[0]);
        writeBytes(dir.filePath("src.nef"), shotFiles[1]);
        const QJsonArray files{QJsonObject{{"type", 1}, {"path", dir.filePath("src.jpg")}},
                               QJsonObject{{"type", 4}, {"path", dir.filePath("src.nef")}}};
        const QJsonObject camera{{"id", 1},
                                 {"caps", QJsonArray{QJsonObject{{"id", "0x81D7"}, {"value", int(cameraType)}}}},
                                 {"shots", QJsonArray{QJsonObject{{"files", files}}}}};
        const QJsonObject scenario{{"cameras", QJsonArray{camera}}, {"faults", faults}};
        if (!writeBytes(dir.filePath("scenario.json"), QJsonDocument(scenario).toJson())) {
            out.failure = "cannot write the scenario";
            return out;
        }
        HelperClient::Options options;
        options.program = HelperClient::Nikon;
        options.binDir = KL_BIN_DIR;
        options.socketDir = dir.path();
        options.environment.insert("MAIDSIM_SCENARIO", dir.filePath("scenario.json"));
        options.environment.insert("MAIDSIM_JOURNAL", journalPath());
        options.environment.insert("MAIDSIM_CONTROL", controlPath());
        HelperClient helper(options);
        if (helper.start() && helper.connectAll())
            drive(helper, &out);
        else
            out.failure = "helper did not start";
        out.servedAfterwards = helper.isRunning()
            && helper.call("isLiveView", {Value::u32(0)}, waitLimitMs).has_value();
        for (const klhost::Event& e : helper.events()) {
            klhost::Reader r = e.values();
            if (e.name == "checkImageFinished") {
                r.u32();
                out.finishes << r.i32();
            }
        }
        out.exitCode = helper.stop(waitLimitMs);
        out.journal = fileBytes(journalPath());
        out.log = helper.log();
        return out;
    }

private:
    QString journalPath() const { return dir.filePath("journal.jsonl"); }
    QString controlPath() const { return dir.filePath("control"); }

    std::optional<klhost::Reader> call(HelperClient& helper, const QString& method, const QList<Value>& args,
                                       NikonOutcome* out)
    {
        marks.mark(method);
        auto reply = helper.call(method, args, waitLimitMs);
        if (!reply && out->failure.isEmpty())
            out->failure = "no reply to " + method;
        return reply ? std::optional<klhost::Reader>(reply->reader()) : std::nullopt;
    }

    qint32 i32(HelperClient& helper, const QString& method, const QList<Value>& args, NikonOutcome* out)
    {
        auto reply = call(helper, method, args, out);
        return reply ? reply->i32() : -999;
    }

    void drive(HelperClient& helper, NikonOutcome* out)
    {
        auto module = call(helper, "InitializeSDK", {Value::str(KL_MODULES_DIR), Value::i32(moduleType)}, out);
        out->module = module ? module->u32() : 0;
        const Value m = Value::u32(out->module);
        auto cameras = call(helper, "getCameraList", {Value::u32(moduleType), m}, out);
        out->cameras = cameras ? cameras->strList() : QStringList();
        auto camera = call(helper, "selectCameraAtIndex", {m, Value::u32(0)}, out);
        out->camera = camera ? camera->u32() : 0;
        const Value c = Value::u32(out->camera);
        auto on = call(helper, "setLiveView", {c, Value::boolean(true)}, out);
        out->liveViewOn = on && on->boolean();
        auto frame = call(helper, "getLiveView", {c, Value::boolean(true)}, out);
        out->frameNull = !frame || frame->bytes().isNull();
        out->capture = i32(helper, "captureImage", {c, Value::str(base())}, out);
        // A host checks for images only after a shot that started.
        if (out->capture == 0) {
            out->checkStarted = i32(helper, "checkForImages", {c}, out);
            if (out->checkStarted == 0)
                helper.waitForEvent("checkImageFinished", waitLimitMs);
        }
        // The write first, so that a failed first read of the setting is the write's.
        out->setResult = i32(helper, "SetSetting", {c, Value::i32(0x8120), Value::i32(1)}, out);
        out->getResult = i32(helper, "GetSetting", {c, Value::i32(0x8120)}, out);
        call(helper, "getSettingOptions", {c, Value::i32(0x8120)}, out);
        out->battery = i32(helper, "getBatteryLevel", {c}, out);
        call(helper, "setLiveView", {c, Value::boolean(false)}, out);
        call(helper, "releaseCamera", {c}, out);
        // Without a module nothing delivers the events.
        if (out->module != 0 && helper.isRunning())
            bodyEvents(out);
        out->terminate = i32(helper, "TerminateSDK", {m}, out);
        out->terminateAgain = i32(helper, "TerminateSDK", {m}, out);
    }

    // A change and a shot on the body of the released camera, then the camera
    // unplugged and plugged back (the module announces it again) and a change
    // and a shot on the body of the camera no host has selected. Nothing
    // selects it; the module is closed next. Each batch of commands costs one
    // tick of the helper.
    void bodyEvents(NikonOutcome* out) {
        out->bodyEventsAt = marks.mark("camera-body events");
        klhost::SimControl sim;
        if (!sim.connectTo(controlPath(), waitLimitMs)) {
            out->failure = "no simulator control";
            return;
        }
        const QJsonObject change{{"cmd", "set"}, {"id", 1}, {"cap", "0x8120"}, {"value", 2}};
        const QJsonObject shot{{"cmd", "shoot"}, {"id", 1}};
        const QJsonObject state{{"cmd", "state"}};
        // The shot is refused while no source of the camera is open.
        const QList<QJsonObject> released{
            change, shot, {{"cmd", "unplug"}, {"id", 1}}, {{"cmd", "plug"}, {"id", 1}}};
        if (controlAll(sim, released, waitLimitMs).size() < released.size()) {
            out->failure = "no simulator reply to the events on the released camera";
            return;
        }
        // The helper opens the camera again when the module announces it, at
        // one of its next ticks (a fault may keep it from doing so); the shot
        // is taken once it is open.
        int tries = 0;
        QList<QJsonObject> replies;
        do {
            replies = controlAll(sim, {shot, change, state}, waitLimitMs);
        } while (replies.size() == 3 && !replies[0].value("ok").toBool() && ++tries < 4);
        // Events are due at the module's next step: a state read after that
        // step has also seen the helper handle them. Work for a camera the
        // helper could not set up waits for procedures that never come, so
        // the wait ends after a few more ticks; a module that gets no more
        // calls fails here.
        int calls = 0;
        const bool served =
            replies.size() == 3 && controlUntil(
                                       sim, state,
                                       [&calls](const QJsonObject& r) {
                                           return r.value("pending").toInt() == 0 || ++calls >= 3;
                                       },
                                       waitLimitMs);
        if (!served)
            out->failure = "the module got no more calls after the camera-body events";
    }

    QDir dir;
    QList<QByteArray> shotFiles;
    RequestMarks marks;
};

// The kind of object a journal names ("item:0x100" is an item).
QString kindOf(const QString& object)
{
    return object.section(':', 0, 0);
}

// An open is named after what it opens: the child of the object it is sent to.
QString openedKind(const QString& parent)
{
    static const QHash<QString, QString> childOf{
        {"none", "module"}, {"module", "source"}, {"source", "item"}, {"item", "data"}};
    return childOf.value(kindOf(parent), "data");
}

// Commands on an object name its kind, so an item's close is swept apart from
// the module's; capability commands and steps tell the module from the camera.
bool nikonRowOf(const QJsonObject& line, SweepRow* row)
{
    if (line.value("call").toString() != "MAIDEntryPoint")
        return false;
    const QString command = line.value("cmd").toString();
    const QString object = line.value("obj").toString();
    if (line.contains("cap")) {
        row->call = command;
        row->hasKey = true;
        row->key = line.value("cap").toString().toLongLong(nullptr, 16);
        row->scope = object == "module" ? QString() : QString("camera");
    } else if (command == "Open") {
        row->call = "Open:" + openedKind(object);
    } else if (command == "Async") {
        row->call = command;
        row->scope = object == "module" ? QString() : QString("camera");
    } else {
        row->call = command + ":" + kindOf(object);
    }
    return !command.isEmpty();
}

// The module's asynchronous step runs on every tick of the helper.
bool isNikonPump(const SweepRow& row) {
    return row.call == "Async";
}

QJsonArray faultFor(const SweepRow& row)
{
    const QString call = row.hasKey ? QString("%1:0x%2").arg(row.call).arg(row.key, 0, 16).toUpper().replace("0X", "0x")
                                    : row.call;
    QJsonObject fault{{"call", call}, {"result", faultResult}, {"times", 1}, {"skip", row.use}};
    if (row.scope == "camera")
        fault.insert("camera", 1);
    return {fault};
}

// Transfers that the camera ended in failure: an image of such a transfer
// still counts as finished, so it may be missing though the check counted it.
int failedTransfers(const QByteArray& journal)
{
    int failed = 0;
    for (const QByteArray& raw : journal.split('\n')) {
        const QJsonObject line = QJsonDocument::fromJson(raw).object();
        if (line.value("call").toString() == "completion" && line.value("param").toString() == "0x14"
            && line.value("result").toInt() != 0)
            ++failed;
    }
    return failed;
}

// Whether the helper asked a camera for an image's data.
bool isAcquire(const QJsonObject& line) {
    return line.value("call").toString() == "MAIDEntryPoint" &&
           line.value("cmd").toString() == "CapStart" && line.value("cap").toString() == "0x14";
}

bool takesImage(const QByteArray& journal) {
    for (const QByteArray& raw : journal.split('\n'))
        if (isAcquire(QJsonDocument::fromJson(raw).object()))
            return true;
    return false;
}

// Images the helper asked the camera for more than once.
QStringList takenTwice(const QByteArray& journal)
{
    QHash<QString, int> acquires;
    for (const QByteArray& raw : journal.split('\n')) {
        const QJsonObject line = QJsonDocument::fromJson(raw).object();
        if (isAcquire(line))
            ++acquires[line.value("obj").toString()];
    }
    QStringList twice;
    for (auto it = acquires.cbegin(); it != acquires.cend(); ++it)
        if (it.value() > 1)
            twice << it.key();
    return twice;
}

QStringList problemsOf(const QString& base, const QList<QByteArray>& files, const NikonOutcome& out)
{
    QStringList problems;
    if (!out.failure.isEmpty())
        problems << out.failure;
    if (!out.servedAfterwards)
        problems << "no reply to the last request";
    if (out.exitCode != 0)
        problems << QString("exit status %1").arg(out.exitCode);
    const QStringList extensions{".jpg", ".nef"};
    // A check that counted both images tells the host both are finished:
    // saved, or lost in a transfer the camera failed.
    const bool reportedDone = out.finishes.contains(files.size());
    int missing = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString path = base + extensions[i];
        if (QFileInfo::exists(path) && fileBytes(path) != files[i])
            problems << QString("%1 on disk but not whole (%2 of %3 bytes)")
                            .arg(path).arg(QFileInfo(path).size()).arg(files[i].size());
        if (!QFileInfo::exists(path))
            ++missing;
    }
    if (reportedDone && missing > failedTransfers(out.journal))
        problems << QString("%1 image(s) missing though the check reported them and no transfer failed").arg(missing);
    for (const QString& image : takenTwice(out.journal))
        problems << image + " taken twice";
    // The shot on the body after the release belongs to no selection.
    if (out.bodyEventsAt >= 0 && takesImage(out.journal.mid(int(out.bodyEventsAt))))
        problems << "an image taken after the camera was released";
    return problems;
}

// What a failure of that call must show the host, where the helper defines it:
// for any use, and the answers of requests for the first use of a call.
QStringList namedResultProblems(const SweepRow& row, const NikonOutcome& out, const QString& base)
{
    QStringList problems;
    auto expect = [&problems](bool holds, const QString& what) {
        if (!holds)
            problems << what;
    };
    auto logged = [&](const QString& text) { expect(out.log.contains(text), "no log line \"" + text + "\""); };
    const bool onModule = row.scope.isEmpty();
    const bool onCamera = row.scope == "camera";

    expect(faultFired(out.journal, faultResult), "the fault never fired");
    // A handle withdrawn by a first termination is unknown to a second one.
    expect(out.terminateAgain == 0, QString("second TerminateSDK answered %1").arg(out.terminateAgain));
    if (out.camera == 0) {
        expect(out.capture == 0 && out.checkStarted == -1, "capture or check on no camera did not answer 0 / -1");
        expect(out.setResult == -1 && out.getResult == 0 && out.battery == -1,
               QString("settings on no camera answered %1 / %2 / %3").arg(out.setResult).arg(out.getResult).arg(out.battery));
        expect(!out.liveViewOn && out.frameNull, "live view served on no camera");
    }
    if (row.use > 0)
        return problems;

    // The module cannot be opened: no handle, and the step's own line.
    static const QList<QPair<SweepRow, QString>> initSteps{
        {{"Open:module", false, 0, {}}, "Module object can't be opened."},
        {{"CapCount:module", false, 0, {}}, "Failed in enumeration of capabilities."},
        {{"CapInfo:module", false, 0, {}}, "Failed in enumeration of capabilities."},
        {{"CapSet", true, 0x2, {}}, "Failed in setting a call back function."},
        {{"CapSet", true, 0x3, {}}, "Failed in setting a call back function."},
        {{"CapSet", true, 0x8101, {}}, "Failed in setting kNkMAIDCapability_ModuleMode."}};
    for (const auto& step : initSteps) {
        if (row == step.first) {
            expect(out.module == 0, "InitializeSDK gave a handle");
            expect(out.cameras.isEmpty() && out.camera == 0, "a camera without a module");
            logged(step.second);
        }
    }
    if (!row.hasKey) {
        if (row.call == "Async" && onCamera)
            expect(out.capture == -31, QString("captureImage answered %1").arg(out.capture));
        if (row.call == "Open:data") {
            expect(out.finishes == QList<qint32>{-5}, "check did not end with -5");
            logged("Image object can't be opened.");
        }
        // A camera or image whose descriptions could not be read is closed
        // again, as one that cannot be opened. The camera's first open, for
        // the module's announcement, is the one that fails: the camera list
        // opens it afresh, and it serves the whole session.
        if (row.call == "CapCount:source" || row.call == "CapInfo:source") {
            logged("lResult=0");
            expect(out.cameras == QStringList{cameraName},
                   "getCameraList named " + out.cameras.join(", "));
            expect(out.camera != 0 && out.capture == 0 && out.finishes == QList<qint32>{2},
                   "the camera opened afresh was not served");
        }
        if (row.call == "CapCount:data" || row.call == "CapInfo:data") {
            expect(out.finishes == QList<qint32>{-5}, "check did not end with -5");
            logged("Image object can't be opened.");
        }
        if (row.call == "Close:module")
            expect(out.terminate == 1, QString("TerminateSDK answered %1").arg(out.terminate));
        return problems;
    }
    // The list of source ids cannot be read: an empty list, while the
    // selection reads the ids afresh.
    if (row.key == 0x7 && onModule) {
        expect(out.cameras.isEmpty(), "getCameraList listed " + out.cameras.join(", "));
        expect(out.camera != 0, "no camera selected");
    }
    if (row.call == "CapGet" && row.key == 0x81D7)
        expect(out.cameras == QStringList{moduleTypeName}, "getCameraList named " + out.cameras.join(", "));
    if (row.key == 0x823D || row.key == 0x823C)
        expect(out.camera != 0, "selection refused");
    // Live view: a prohibition that cannot be read does not prohibit; a state
    // that cannot be read or written is not changed.
    if (row.key == 0x825E)
        expect(out.liveViewOn, "live view not started");
    if (row.key == 0x823E)
        expect(!out.liveViewOn, "live view reported started");
    if (row.key == 0x8247)
        expect(out.frameNull, "a frame though it could not be read");
    // Capture and the image check.
    if (row.key == 0x818F)
        expect(out.capture == 0 && out.finishes == QList<qint32>{2}, "capture hindered by an unused read");
    if (row.call == "CapStart" && row.key == 0x11) {
        expect(out.capture == faultResult, QString("captureImage answered %1").arg(out.capture));
        logged("IssueProcess Command_CapStart err 0xFFFFFF81");
    }
    if (row.key == 0x81B5) {
        // Without the two-image mark the shot counts as one image.
        expect(out.finishes == QList<qint32>{1}, "check did not end with 1");
        expect(!QFileInfo::exists(base + ".nef"), "the shot's second image taken");
    }
    if (row.key == 0x4 && onCamera) {
        expect(out.finishes == QList<qint32>{-60}, "check did not end with -60");
        logged("IssueAcquire no Command_CapSet");
    }
    if (row.call == "CapStart" && row.key == 0x14) {
        expect(out.finishes == QList<qint32>{-60}, "check did not end with -60");
        logged("IssueAcquire no Command_CapStart");
    }
    // Settings: the write's own read fails with -6; the read's element list
    // fails with -1; a refused write still answers 0.
    if (row.call == "CapGet" && row.key == 0x8120)
        expect(out.setResult == -6, QString("SetSetting answered %1").arg(out.setResult));
    if (row.call == "CapGetArray" && row.key == 0x8120)
        expect(out.getResult == -1, QString("GetSetting answered %1").arg(out.getResult));
    if (row.call == "CapSet" && row.key == 0x8120)
        expect(out.setResult == 0, QString("SetSetting answered %1").arg(out.setResult));
    if (row.key == 0x31)
        expect(out.battery == -1, QString("getBatteryLevel answered %1").arg(out.battery));
    // A module whose procedures cannot be taken away does not close.
    if (row.call == "CapSet" && row.key == 0x5)
        expect(out.terminate == 1, QString("TerminateSDK answered %1").arg(out.terminate));
    return problems;
}

TEST(NikonFaultSweep, EveryCallFailedOnceAtEachPlaceLeavesTheHelperServingAndNoFileHalfWritten) {
    klhost::ensureApplication();
    const QList<QByteArray> files{noiseBytes(90000, 21), noiseBytes(140001, 22)};

    QTemporaryDir cleanDir;
    ASSERT_TRUE(cleanDir.isValid());
    NikonSweepSession clean(cleanDir.path(), files);
    const NikonOutcome reference = clean.run({});
    {
        const QStringList problems = problemsOf(clean.base(), files, reference);
        ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
        ASSERT_NE(reference.module, 0u);
        ASSERT_NE(reference.camera, 0u);
        ASSERT_EQ(reference.capture, 0);
        ASSERT_EQ(reference.finishes, QList<qint32>{2}) << reference.log.toStdString();
        ASSERT_EQ(reference.cameras, QStringList{cameraName});
        ASSERT_TRUE(reference.liveViewOn);
        ASSERT_FALSE(reference.frameNull);
        ASSERT_EQ(reference.setResult, 0);
        ASSERT_EQ(reference.getResult, 1);
        ASSERT_GE(reference.battery, 0);
        ASSERT_EQ(reference.terminate, 0);
        ASSERT_EQ(reference.terminateAgain, 0);
        ASSERT_GE(reference.bodyEventsAt, 0);
    }
    const QList<SweepRow> rows =
        sweptUses(journalCalls(reference.journal, clean.requestMarks(), nikonRowOf, isNikonPump));
    ASSERT_GE(rows.size(), 40) << reference.journal.constData();
    // Every call whose failure has a defined answer is among those swept.
    QStringList swept;
    for (const SweepRow& row : rows)
        swept << row.label();
    for (const char* label : {"Open:module", "CapCount:module", "CapInfo:module", "CapSet:0x2", "CapSet:0x3",
                              "CapSet:0x8101", "CapGet:0x7", "CapGetArray:0x7", "CapGet:0x81d7 on camera",
                              "CapCount:source", "CapGet:0x825e on camera", "CapSet:0x823e on camera",
                              "CapGet:0x8247 on camera", "CapStart:0x11 on camera", "Async on camera",
                              "Open:data", "CapCount:data", "CapGet:0x81b5 on camera", "CapSet:0x4 on camera",
                              "CapStart:0x14 on camera", "CapGet:0x8120 on camera", "CapGetArray:0x8120 on camera",
                              "CapGet:0x31 on camera", "CapSet:0x5", "Close:module"})
        EXPECT_TRUE(swept.contains(label)) << label << " not swept";

    // A session spends most of its time waiting for the helper's ticks, so
    // more lanes than cores still leave the machine mostly idle.
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    const std::vector<NikonOutcome> outcomes =
        sweepRows<NikonOutcome>(rows, 10, &dirs, [&](const QString& folder, const SweepRow& row) {
            NikonSweepSession session(folder, files);
            return session.run(faultFor(row));
        },
        [](const NikonOutcome& out) { return faultFired(out.journal, faultResult); });

    int handled = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const NikonOutcome& out = outcomes[size_t(i)];
        const QString base = QDir(dirs[size_t(i)]->path()).filePath("shot");
        const QStringList problems = problemsOf(base, files, out) + namedResultProblems(rows[i], out, base);
        if (problems.isEmpty())
            ++handled;
        else
            ADD_FAILURE() << rows[i].label().toStdString() << ": " << problems.join("; ").toStdString() << "\n"
                          << out.log.right(1500).toStdString();
    }
    const auto laterUses =
        std::count_if(rows.begin(), rows.end(), [](const SweepRow& r) { return r.use > 0; });
    std::cout << "Nikon sweep: " << rows.size() << " uses swept (" << laterUses
              << " after a first), " << handled << " handled" << std::endl;
    RecordProperty("swept", rows.size());
    RecordProperty("handled", handled);
}

// Image data arrives in chunks through the data procedure, not as a call of
// its own. A chunk that fails once loses that image (its transfer is refused
// and counted as finished, as every failed transfer is), but it must not make
// the check take the same image again and leave the shot's other one behind.
TEST(NikonFaultSweep, ChunkFailedOnceLosesOnlyThatImage)
{
    klhost::ensureApplication();
    const QList<QByteArray> files{noiseBytes(90000, 21), noiseBytes(140001, 22)};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    NikonSweepSession session(dir.path(), files);
    const NikonOutcome out = session.run(faultFor(SweepRow{"Chunk", false, 0, {}}));
    EXPECT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
    EXPECT_TRUE(out.servedAfterwards);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.finishes, QList<qint32>{2});
    EXPECT_FALSE(QFileInfo::exists(session.base() + ".jpg"));
    EXPECT_EQ(fileBytes(session.base() + ".nef"), files[1]);
    EXPECT_EQ(out.log.count("IssueAcquire for image"), 2) << out.log.toStdString();
}

}  // namespace
