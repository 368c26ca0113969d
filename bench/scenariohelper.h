#ifndef KINOLOOP_BENCH_SCENARIOHELPER_H
#define KINOLOOP_BENCH_SCENARIOHELPER_H

#include "helperclient.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Writes the scenario into folder, starts the helper with its simulator
// reading it (scenarioVariable), with the simulator's control channel off and
// its journal written to `journal` (off when empty), and connects. Null when
// any step failed (the reason went to standard error); the folder must
// outlive the helper.
std::unique_ptr<klhost::HelperClient> startOnScenario(klhost::HelperClient::Program program, const QString& folder,
                                                      const QByteArray& scenarioJson,
                                                      const QString& journal = QString());

#endif
