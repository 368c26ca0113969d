/*
 * Connects to a simulator's local socket and exchanges compact JSON objects with it, one per
 * newline-terminated line. send() is post() followed by reply(), and every call blocks on the
 * single socket.
 */
#include "simcontrol.h"

#include "helperclient.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QThread>

namespace klhost {

SimControl::SimControl() { ensureApplication(); }
SimControl::~SimControl() = default;

bool SimControl::connectTo(const QString& path, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Each try starts from a fresh socket and waits up to a second. The deadline is checked
        // after the try, so even a zero timeout makes one attempt.
        socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        if (socket->waitForConnected(1000))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

bool SimControl::post(const QJsonObject& command)
{
    if (!socket)
        return false;
    const QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n";
    socket->write(line);
    // Also true when the data went out before the wait began and nothing is left pending.
    return socket->waitForBytesWritten(5000) || socket->bytesToWrite() == 0;
}

std::optional<QJsonObject> SimControl::reply(int timeoutMs)
{
    if (!socket)
        return std::nullopt;
    QDeadlineTimer deadline(timeoutMs);
    while (!socket->canReadLine()) {
        if (deadline.hasExpired() || !socket->waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
    }
    // Only a whole line is parsed; a line that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(socket->readLine()).object();
}

std::optional<QJsonObject> SimControl::send(const QJsonObject& command, int timeoutMs)
{
    if (!post(command))
        return std::nullopt;
    return reply(timeoutMs);
}

}  // namespace klhost
