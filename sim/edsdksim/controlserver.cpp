#include "controlserver.h"

#include "simcontrol.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Client {
    int fd = -1;
    QByteArray in;
    QByteArray out;
};

struct Server {
    int listenFd = -1;
    QByteArray path;
    std::list<Client> clients;
    bool polling = false;

    Server() { open(); }

    // (Re)opens the socket when EDSDKSIM_CONTROL names another path than the one
    // served, so a program that sets the variable after loading still gets it.
    void open()
    {
        const QByteArray wanted = qgetenv("EDSDKSIM_CONTROL");
        if (wanted == path)
            return;
        close();
        path = wanted;
        if (path.isEmpty())
            return;
        sockaddr_un addr{};
        if (static_cast<size_t>(path.size()) >= sizeof(addr.sun_path))
            return;
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        ::unlink(path.constData()); // a stale socket file from an earlier run
        mode_t old = ::umask(0177);
        int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        ::umask(old);
        if (rc != 0 || ::listen(fd, 8) != 0) {
            ::close(fd);
            return;
        }
        ::chmod(path.constData(), 0600);
        listenFd = fd;
    }

    ~Server() { close(); }

    void close()
    {
        for (Client &c : clients)
            ::close(c.fd);
        clients.clear();
        if (listenFd >= 0) {
            ::close(listenFd);
            ::unlink(path.constData());
            listenFd = -1;
        }
    }

    void acceptClients()
    {
        for (;;) {
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            clients.push_back(Client{fd, {}, {}});
        }
    }

    // False when the client is gone.
    bool serve(Client &c)
    {
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(c.fd, buf, sizeof(buf), 0);
            if (n > 0) {
                c.in.append(buf, static_cast<int>(n));
                continue;
            }
            if (n == 0)
                return false;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            break;
        }
        int eol;
        while ((eol = c.in.indexOf('\n')) >= 0) {
            QByteArray line = c.in.left(eol).trimmed();
            c.in.remove(0, eol + 1);
            if (line.isEmpty())
                continue;
            c.out += simcontrol::apply(line);
            c.out += '\n';
        }
        while (!c.out.isEmpty()) {
            ssize_t n = ::send(c.fd, c.out.constData(), static_cast<size_t>(c.out.size()), MSG_NOSIGNAL);
            if (n > 0) {
                c.out.remove(0, static_cast<int>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Full socket: the rest goes out on a later poll. A broken one ends the client.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    }
};

Server &server()
{
    static Server s;
    return s;
}

// Make the socket as soon as the library is loaded, so a test can connect before
// the program's first SDK call.
__attribute__((constructor)) void openAtLoad()
{
    server();
}

} // namespace

namespace controlserver {

void poll()
{
    Server &s = server();
    if (!s.polling)
        s.open();
    if (s.listenFd < 0 || s.polling)
        return; // a command that calls back into the SDK must not be served twice
    s.polling = true;
    s.acceptClients();
    for (auto it = s.clients.begin(); it != s.clients.end();) {
        if (s.serve(*it)) {
            ++it;
        } else {
            ::close(it->fd);
            it = s.clients.erase(it);
        }
    }
    s.polling = false;
}

} // namespace controlserver
