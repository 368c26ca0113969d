#include "canonsession.h"

#include "benchreport.h"

#include <QFile>

using klhost::HelperClient;
using klhost::Value;

CanonSession::CanonSession(const QByteArray& scenarioJson)
{
    const QString scenario = tmp.path() + "/scenario.json";
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly) || file.write(scenarioJson) != scenarioJson.size())
        return;
    file.close();
    HelperClient::Options options;
    options.program = HelperClient::Canon;
    options.binDir = KL_BIN_DIR;
    options.environment.insert("EDSDKSIM_SCENARIO", scenario);
    options.environment.remove("EDSDKSIM_JOURNAL");
    client = std::make_unique<HelperClient>(options);
    if (!client->start() || !client->connectAll()) {
        note("Canon helper: " + client->error());
        return;
    }
    const auto started = client->call("initializeSDK");
    const auto cameras = client->call("getCameraList");
    const QList<QString> names = cameras ? cameras->reader().strList() : QList<QString>();
    if (!started || started->reader().u32() != 0 || names.isEmpty()) {
        note("Canon helper: no SDK or no camera");
        return;
    }
    const auto opened = client->call("openSession", {Value::str(names.first())});
    handle = opened ? opened->reader().u32() : 0;
    if (!handle)
        note("Canon helper: no session");
}
