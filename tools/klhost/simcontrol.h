#ifndef KLHOST_SIMCONTROL_H
#define KLHOST_SIMCONTROL_H

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalSocket;

namespace klhost {

// Client of a simulator's control channel: one JSON object per line each way.
// The simulator reads its channel only from inside SDK calls, so a reply comes
// when the helper next calls into the simulator (a tick, a pump, a request).
class SimControl {
public:
    SimControl();
    ~SimControl();

    // Connects to the simulator's socket, retrying until it exists.
    bool connectTo(const QString& path, int timeoutMs = 10000);
    // Sends one command without waiting for its reply.
    bool post(const QJsonObject& command);
    // Waits for the next reply line.
    std::optional<QJsonObject> reply(int timeoutMs = 10000);
    // post() then reply().
    std::optional<QJsonObject> send(const QJsonObject& command, int timeoutMs = 10000);

private:
    std::unique_ptr<QLocalSocket> socket;
};

}  // namespace klhost

#endif
