#ifndef KINOLOOP_BENCH_SCENARIOHELPER_H
#define KINOLOOP_BENCH_SCENARIOHELPER_H

#include "helperclient.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Writes the scenario into folder, starts the helper with its simulator
// reading it (scenarioVariable) and with the simulator's journal and control
// channel off, and connects. Null when any step failed (the reason went to
// standard error); the folder must outlive the helper.
std::unique_ptr<klhost::HelperClient> startOnScenario(klhost::HelperClient::Program program, const QString& folder,
                                                      const QByteArray& scenarioJson);

#endif
