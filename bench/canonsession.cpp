/*
 * A Canon helper starts on the scenario inside a private temporary folder, then initialises the
 * SDK, lists the cameras and opens a session on the first one. The first failure notes the reason
 * and stops, leaving handle at 0.
 */
#include "canonsession.h"

#include "benchreport.h"
#include "scenariohelper.h"

using klhost::HelperClient;
using klhost::Value;

CanonSession::CanonSession(const QByteArray& scenarioJson)
{
    client = startOnScenario(HelperClient::Canon, tmp.path(), scenarioJson);
    if (!client)
        return;
    const auto started = client->call("initializeSDK");
    const auto cameras = client->call("getCameraList");
    const QList<QString> names = cameras ? cameras->reader().strList() : QList<QString>();
    // A nonzero status from initializeSDK counts as failure.
    if (!started || started->reader().u32() != 0 || names.isEmpty()) {
        note("Canon helper: no SDK or no camera");
        return;
    }
    const auto opened = client->call("openSession", {Value::str(names.first())});
    handle = opened ? opened->reader().u32() : 0;
    if (!handle)
        note("Canon helper: no session");
}
