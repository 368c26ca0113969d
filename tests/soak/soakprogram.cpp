/*
 * Holds what the soak tests share, the other functions branching on soakProgram() so one test
 * source drives either helper: the requests that stay cheap, the options that point the simulated
 * camera library at a folder's scenario, journal and control files, opening a session, a scenario
 * with a slow transfer, and starting that transfer. soakOptions passes scenario.json only if it
 * already exists, so writeSlowTransferScenario must run before the options are built;
 * startTransfer needs the session beginSession opened.
 */
#include "soakprogram.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using klhost::HelperClient;
using klhost::Value;

HelperClient::Program soakProgram()
{
    // KL_SOAK_NIKON is fixed at build time: nonzero picks the Nikon helper, else Canon.
    return KL_SOAK_NIKON ? HelperClient::Nikon : HelperClient::Canon;
}

// The request and cut tests send these with no session open, and runRequests expects each method
// to answer the same bytes every time.
QList<CheapRequest> cheapRequests()
{
    if (soakProgram() == HelperClient::Nikon)
        return {{"GetSetting", {Value::u32(0), Value::i32(0x8007)}},
                {"isLiveView", {Value::u32(0)}},
                {"getCameraList", {Value::u32(14), Value::u32(0)}}};
    return {{"getCameraList", {}},
            {"getSetting", {Value::u32(0), Value::u32(0x406)}},
            {"isLiveViewZoom", {Value::u32(0)}}};
}

HelperClient::Options soakOptions(const QString& folder, bool journal)
{
    const QDir dir(folder);
    HelperClient::Options options;
    options.program = soakProgram();
    options.binDir = KL_BIN_DIR;
    options.socketDir = folder;
    if (soakProgram() == HelperClient::Nikon) {
        if (QFile::exists(dir.filePath("scenario.json")))
            options.environment.insert("MAIDSIM_SCENARIO", dir.filePath("scenario.json"));
        if (journal)
            options.environment.insert("MAIDSIM_JOURNAL", dir.filePath("journal.jsonl"));
    } else {
        if (QFile::exists(dir.filePath("scenario.json")))
            options.environment.insert("EDSDKSIM_SCENARIO", dir.filePath("scenario.json"));
        if (journal)
            options.environment.insert("EDSDKSIM_JOURNAL", dir.filePath("journal.jsonl"));
        // Canon always gets a control path; the cut test connects to it to plug in a camera.
        options.environment.insert("EDSDKSIM_CONTROL", dir.filePath("control"));
    }
    return options;
}

bool beginSession(HelperClient& helper, quint32* session)
{
    if (soakProgram() == HelperClient::Nikon) {
        // Nikon answers a module handle, 0 meaning failure, and that handle is passed to the
        // camera list and the camera selection.
        const auto module = helper.call("InitializeSDK", {Value::str(KL_MODULES_DIR), Value::i32(14)});
        if (!module || module->reader().u32() == 0)
            return false;
        const quint32 handle = module->reader().u32();
        const auto cameras = helper.call("getCameraList", {Value::u32(14), Value::u32(handle)});
        if (!cameras || cameras->reader().strList().isEmpty())
            return false;
        const auto camera = helper.call("selectCameraAtIndex", {Value::u32(handle), Value::u32(0)});
        // session is set before the nonzero check, so a failed selection can leave 0 in it.
        if (session && camera)
            *session = camera->reader().u32();
        return camera && camera->reader().u32() != 0;
    }
    // Canon's initializeSDK answers 0 on success, the opposite of Nikon's handle, and the session
    // is opened on the first camera listed.
    const auto started = helper.call("initializeSDK");
    if (!started || started->reader().u32() != 0)
        return false;
    const auto cameras = helper.call("getCameraList");
    if (!cameras || cameras->reader().strList().isEmpty())
        return false;
    const auto opened = helper.call("openSession", {Value::str(cameras->reader().strList().first())});
    if (session && opened)
        *session = opened->reader().u32();
    return opened && opened->reader().u32() != 0;
}

bool writeSlowTransferScenario(const QString& folder)
{
    QJsonObject world;
    if (soakProgram() == HelperClient::Nikon) {
        // A chunk per step, about a thousand of them: minutes at the pace of
        // the image check's poll.
        const QJsonArray files{QJsonObject{{"type", 4}, {"size", 4000000}}};
        const QJsonObject camera{{"id", 1}, {"shots", QJsonArray{QJsonObject{{"files", files}}}}};
        // 4000000 bytes in 4096-byte chunks is 977 chunks, rounding up.
        world = {{"chunkSize", 4096}, {"cameras", QJsonArray{camera}}};
    } else {
        const QJsonArray files{QJsonObject{{"name", "IMG_%04d.CR2"}, {"size", 8000000}},
                               QJsonObject{{"name", "IMG_%04d.JPG"}, {"width", 160}}};
        const QJsonObject camera{{"description", "Canon EOS 60D"},
                                 {"progressSteps", 100},
                                 {"properties", QJsonObject{{"0x100", "0x00640013"}}},
                                 {"files", files}};
        world = {{"cameras", QJsonArray{camera}}};
    }
    QFile file(QDir(folder).filePath("scenario.json"));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(world).toJson()) > 0;
}

bool startTransfer(HelperClient& helper, quint32 session, const QString& folder)
{
    const Value s = Value::u32(session);
    const Value base = Value::str(QDir(folder).filePath("shot"));
    // Counted before the calls, so progress that arrives before the wait begins is still found.
    const int from = helper.events().size();
    int progressEvents = 0;
    if (soakProgram() == HelperClient::Nikon) {
        const auto fired = helper.call("captureImage", {s, base});
        const auto check = helper.call("checkForImages", {s});
        if (!fired || fired->reader().i32() != 0 || !check || check->reader().i32() != 0)
            return false;
        // The capture's 0, the image's 0, then the first chunk's.
        progressEvents = 3;
    } else {
        const auto pre = helper.call("preCaptureImage", {s, base, Value::boolean(false)});
        const auto fired = helper.call("captureImage", {s, base});
        if (!pre || pre->reader().u32() != 0 || !fired || fired->reader().u32() != 0)
            return false;
        // The start of the first file's download, then its first step.
        progressEvents = 2;
    }
    // Each wait starts just past the previous match, so one event is never counted twice; true
    // means the transfer is under way, not finished.
    int at = from - 1;
    for (int i = 0; i < progressEvents; ++i) {
        at = helper.waitForEvent("downloadProgress", 20000, at + 1);
        if (at < 0)
            return false;
    }
    return true;
}
