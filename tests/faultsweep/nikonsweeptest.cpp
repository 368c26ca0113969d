// Every MAID call of a whole Nikon session, failed once in a session of its
// own: the helper keeps serving, stops cleanly and never leaves a cut image
// under the host's name.
#include "sweeprow.h"

#include "helperclient.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using klhost::HelperClient;
using klhost::Value;

namespace {

constexpr int faultResult = -127;
constexpr int waitLimitMs = 8000;
constexpr quint32 moduleType = 14;

struct NikonOutcome {
    quint32 module = 0;
    quint32 camera = 0;
    qint32 capture = 0;
    QList<qint32> finishes;
    bool servedAfterwards = false;
    int exitCode = -2;
    QByteArray journal;
    QString log;
    QString failure;
};

class NikonSweepSession {
public:
    NikonSweepSession(const QString& folder, const QList<QByteArray>& files) : dir(folder), shotFiles(files) {}

    QString base() const { return dir.filePath("shot"); }

    NikonOutcome run(const QJsonArray& faults)
    {
        NikonOutcome out;
        writeBytes(dir.filePath("src.jpg"), shotFiles[0]);
        writeBytes(dir.filePath("src.nef"), shotFiles[1]);
        const QJsonArray files{QJsonObject{{"type", 1}, {"path", dir.filePath("src.jpg")}},
                               QJsonObject{{"type", 4}, {"path", dir.filePath("src.nef")}}};
        const QJsonObject camera{{"id", 1}, {"shots", QJsonArray{QJsonObject{{"files", files}}}}};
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
        options.environment.insert("MAIDSIM_JOURNAL", dir.filePath("journal.jsonl"));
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
        out.journal = fileBytes(dir.filePath("journal.jsonl"));
        out.log = helper.log();
        return out;
    }

private:
    std::optional<klhost::Packet> call(HelperClient& helper, const QString& method, const QList<Value>& args,
                                       NikonOutcome* out)
    {
        auto reply = helper.call(method, args, waitLimitMs);
        if (!reply && out->failure.isEmpty())
            out->failure = "no reply to " + method;
        return reply;
    }

    void drive(HelperClient& helper, NikonOutcome* out)
    {
        auto module = call(helper, "InitializeSDK", {Value::str(KL_MODULES_DIR), Value::i32(moduleType)}, out);
        out->module = module ? module->reader().u32() : 0;
        call(helper, "getCameraList", {Value::u32(moduleType), Value::u32(out->module)}, out);
        auto camera = call(helper, "selectCameraAtIndex", {Value::u32(out->module), Value::u32(0)}, out);
        out->camera = camera ? camera->reader().u32() : 0;
        const Value c = Value::u32(out->camera);
        call(helper, "setLiveView", {c, Value::boolean(true)}, out);
        call(helper, "getLiveView", {c, Value::boolean(true)}, out);
        auto fired = call(helper, "captureImage", {c, Value::str(base())}, out);
        out->capture = fired ? fired->reader().i32() : -1;
        auto check = call(helper, "checkForImages", {c}, out);
        if (check && check->reader().i32() == 0)
            helper.waitForEvent("checkImageFinished", waitLimitMs);
        call(helper, "GetSetting", {c, Value::i32(0x8120)}, out);
        call(helper, "getSettingOptions", {c, Value::i32(0x8120)}, out);
        call(helper, "SetSetting", {c, Value::i32(0x8120), Value::i32(1)}, out);
        call(helper, "getBatteryLevel", {c}, out);
        call(helper, "setLiveView", {c, Value::boolean(false)}, out);
        call(helper, "releaseCamera", {c}, out);
        call(helper, "TerminateSDK", {Value::u32(out->module)}, out);
    }

    QDir dir;
    QList<QByteArray> shotFiles;
};

bool nikonRowOf(const QJsonObject& line, SweepRow* row)
{
    if (line.value("call").toString() != "MAIDEntryPoint")
        return false;
    row->call = line.value("cmd").toString();
    if (line.contains("cap")) {
        row->hasKey = true;
        row->key = line.value("cap").toString().toLongLong(nullptr, 16);
    }
    return !row->call.isEmpty();
}

QJsonArray faultFor(const SweepRow& row)
{
    const QString call = row.hasKey ? QString("%1:0x%2").arg(row.call).arg(row.key, 0, 16).toUpper().replace("0X", "0x")
                                    : row.call;
    return {QJsonObject{{"call", call}, {"result", faultResult}, {"times", 1}}};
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
    // A check that counted both images tells the host both are saved.
    const bool reportedDone = out.finishes.contains(files.size());
    for (int i = 0; i < files.size(); ++i) {
        const QString path = base + extensions[i];
        if (QFileInfo::exists(path) && fileBytes(path) != files[i])
            problems << QString("%1 on disk but not whole (%2 of %3 bytes)")
                            .arg(path).arg(QFileInfo(path).size()).arg(files[i].size());
        if (!QFileInfo::exists(path) && reportedDone)
            problems << path + " missing though the check reported it";
    }
    return problems;
}

TEST(NikonFaultSweep, EveryCallFailedOnceLeavesTheHelperServingAndNoFileHalfWritten)
{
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
    }
    const QList<SweepRow> rows = distinctRows(reference.journal, nikonRowOf);
    ASSERT_GE(rows.size(), 15) << reference.journal.constData();

    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    for (int i = 0; i < rows.size(); ++i)
        dirs.push_back(std::make_unique<QTemporaryDir>());
    std::vector<NikonOutcome> outcomes(size_t(rows.size()));
    runInLanes(rows.size(), 4, [&](int i) {
        NikonSweepSession session(dirs[size_t(i)]->path(), files);
        outcomes[size_t(i)] = session.run(faultFor(rows[i]));
    });

    int handled = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const NikonOutcome& out = outcomes[size_t(i)];
        QStringList problems = problemsOf(QDir(dirs[size_t(i)]->path()).filePath("shot"), files, out);
        if (!out.journal.contains(QString("\"result\":%1").arg(faultResult).toLatin1()))
            problems << "the fault never fired";
        // The module cannot be opened: no handle for it.
        if (rows[i].call == "Open" && i == 0 && out.module != 0)
            problems << "InitializeSDK gave a handle";
        if (problems.isEmpty())
            ++handled;
        else
            ADD_FAILURE() << rows[i].label().toStdString() << ": " << problems.join("; ").toStdString() << "\n"
                          << out.log.right(1500).toStdString();
    }
    std::cout << "Nikon sweep: " << rows.size() << " calls swept, " << handled << " handled" << std::endl;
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
    const NikonOutcome out = session.run(faultFor(SweepRow{"Chunk", false, 0}));
    EXPECT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
    EXPECT_TRUE(out.servedAfterwards);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.finishes, QList<qint32>{2});
    EXPECT_FALSE(QFileInfo::exists(session.base() + ".jpg"));
    EXPECT_EQ(fileBytes(session.base() + ".nef"), files[1]);
    EXPECT_EQ(out.log.count("IssueAcquire for image"), 2) << out.log.toStdString();
}

}  // namespace
