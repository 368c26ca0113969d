/*
 * Builds the session in order: start the helper on the scenario, open module type 21, wait up to 5
 * s for its camera, then select camera 0. Any failure notes why and stops, so handle stays 0 and
 * camera() reports it.
 */
#include "nikonsession.h"

#include "benchreport.h"
#include "scenariohelper.h"

using klhost::HelperClient;
using klhost::Value;

NikonSession::NikonSession(const QByteArray& scenarioJson, bool withJournal)
{
    // tmp is declared before client, so its folder exists here and, being destroyed after client,
    // outlives the helper as startOnScenario requires.
    client = startOnScenario(HelperClient::Nikon, tmp.path(), scenarioJson,
                             withJournal ? journalPath() : QString());
    if (!client)
        return;
    const auto opened = client->call("InitializeSDK", {Value::str(KL_MODULES_DIR), Value::i32(21)});
    // A failed call yields module 0, which the next check treats like a missing camera.
    const quint32 module = opened ? opened->reader().u32() : 0;
    // The module announces its camera on the helper's next tick.
    if (!module || client->waitForEvent("newCameraAdded", 5000) < 0) {
        note("Nikon helper: no module or no camera");
        return;
    }
    const auto selected = client->call("selectCameraAtIndex", {Value::u32(module), Value::u32(0)});
    handle = selected ? selected->reader().u32() : 0;
    if (!handle)
        note("Nikon helper: no camera selected");
}
