#include "soakprogram.h"

#include <QDir>
#include <QFile>

using klhost::HelperClient;
using klhost::Value;

HelperClient::Program soakProgram()
{
    return KL_SOAK_NIKON ? HelperClient::Nikon : HelperClient::Canon;
}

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
        options.environment.insert("EDSDKSIM_CONTROL", dir.filePath("control"));
    }
    return options;
}

bool beginSession(HelperClient& helper, quint32* session)
{
    if (soakProgram() == HelperClient::Nikon) {
        const auto module = helper.call("InitializeSDK", {Value::str(KL_MODULES_DIR), Value::i32(14)});
        if (!module || module->reader().u32() == 0)
            return false;
        const quint32 handle = module->reader().u32();
        const auto cameras = helper.call("getCameraList", {Value::u32(14), Value::u32(handle)});
        if (!cameras || cameras->reader().strList().isEmpty())
            return false;
        const auto camera = helper.call("selectCameraAtIndex", {Value::u32(handle), Value::u32(0)});
        if (session && camera)
            *session = camera->reader().u32();
        return camera && camera->reader().u32() != 0;
    }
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
