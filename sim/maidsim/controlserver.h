// The control channel of the simulated module: an AF_UNIX stream socket at a
// path, polled without blocking. Each complete line a client sends is handed
// to the handler, whose answer goes back to that client as one line.
#ifndef MAIDSIM_CONTROLSERVER_H
#define MAIDSIM_CONTROLSERVER_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace maidsim {

class ControlServer {
public:
    ControlServer() = default;
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens at the path (a stale file there is removed; mode 0600). False
    // when the socket cannot be made; the module then runs without control.
    bool listen(const QString& path);
    // Accepts waiting clients and serves every complete line; never blocks.
    void poll(const std::function<QByteArray(const QByteArray&)>& handler);

private:
    struct Client {
        int fd = -1;
        QByteArray buffer;
    };
    int m_listenFd = -1;
    QString m_path;
    QList<Client> m_clients;
};

} // namespace maidsim

#endif
