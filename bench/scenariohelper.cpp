/*
 * Starts a helper whose simulator reads a scenario file written into the given folder. The
 * simulator's scenario variable is set, its journal and control variables are removed, and a
 * journal path is added only when one is given. Any failure goes to note and yields null.
 */
#include "scenariohelper.h"

#include "benchreport.h"

#include <QFile>

using klhost::HelperClient;

std::unique_ptr<HelperClient> startOnScenario(HelperClient::Program program, const QString& folder,
                                              const QByteArray& scenarioJson, const QString& journal)
{
    const QString scenario = folder + "/scenario.json";
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly) || file.write(scenarioJson) != scenarioJson.size()) {
        note("cannot write " + scenario);
        return nullptr;
    }
    file.close();
    HelperClient::Options options;
    options.program = program;
    options.binDir = KL_BIN_DIR;
    const bool nikon = program == HelperClient::Nikon;
    options.environment.insert(nikon ? "MAIDSIM_SCENARIO" : "EDSDKSIM_SCENARIO", scenario);
    // Removing all three first means only the journal variable set below, if any, stays in the
    // environment.
    for (const char* off : {"MAIDSIM_JOURNAL", "MAIDSIM_CONTROL", "EDSDKSIM_JOURNAL"})
        options.environment.remove(off);
    if (!journal.isEmpty())
        options.environment.insert(nikon ? "MAIDSIM_JOURNAL" : "EDSDKSIM_JOURNAL", journal);
    auto client = std::make_unique<HelperClient>(options);
    if (!client->start() || !client->connectAll()) {
        note(QString("%1 helper: %2").arg(label(program), client->error()));
        return nullptr;
    }
    return client;
}
