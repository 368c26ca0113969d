#ifndef KINOLOOP_TESTS_SOAKPROGRAM_H
#define KINOLOOP_TESTS_SOAKPROGRAM_H

#include "helperclient.h"

#include <QList>
#include <QString>

// The helper program a soak binary is built for, and the cheap requests that
// program answers without a camera: each gets a reply and changes nothing.
struct CheapRequest {
    QString method;
    QList<klhost::Value> args;
};

klhost::HelperClient::Program soakProgram();
QList<CheapRequest> cheapRequests();

// Options for a helper of the soak program whose simulator keeps its files
// in `folder` (the helper's socket and log go there too); with `journal`, the
// simulator writes its journal.jsonl there; a scenario.json there sets up the
// simulator's world.
klhost::HelperClient::Options soakOptions(const QString& folder, bool journal = true);

// The steps a host takes before it works with a camera: start the SDK and
// list the cameras, and for Canon open a session on the default camera.
// False when a step got no reply or failed.
bool beginSession(klhost::HelperClient& helper, quint32* session = nullptr);

// Writes scenario.json into `folder`: one camera whose shots take long to
// download (many small chunks for Nikon, a large file in many progress steps
// for Canon). False when it cannot be written.
bool writeSlowTransferScenario(const QString& folder);

// Takes a shot on the session's camera with its files under `folder` and
// waits until the helper reports that an image is being transferred. False
// when a step got no reply, failed, or no transfer began.
bool startTransfer(klhost::HelperClient& helper, quint32 session, const QString& folder);

#endif
