/*
 * Serves the control channel on a Unix stream socket. listen binds a new non-blocking socket at a
 * path; poll accepts any waiting clients, reads each one until its socket would block, cuts its
 * buffer into lines for the handler and writes each reply back with a newline. A partial line
 * stays in the client's buffer until a later poll completes it. A client that hangs up, fails a
 * read or fails a write is closed and dropped; the destructor closes the rest and the listener and
 * removes the socket file.
 */
#include "controlserver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace maidsim {

ControlServer::~ControlServer()
{
    for (const Client& c : m_clients)
        ::close(c.fd);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.toLocal8Bit().constData());
    }
}

bool ControlServer::listen(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    sockaddr_un address{};
    // The path plus its terminating NUL must fit in sun_path; address is zero-filled, so the byte
    // after the copied path is already NUL.
    if (native.isEmpty() || size_t(native.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::unlink(native.constData());
    // Only the owner may drive the camera world.
    const mode_t oldMask = ::umask(0077);
    // The umask of 0077 is in force only around bind, so the socket file is created with no group
    // or other access even before the chmod below.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    ::chmod(native.constData(), 0600);
    m_listenFd = fd;
    m_path = path;
    return true;
}

void ControlServer::poll(const std::function<QByteArray(const QByteArray&)>& handler)
{
    if (m_listenFd < 0)
        return;
    for (;;) {
        // New clients are non-blocking and closed on exec like the listener; the loop ends once no
        // connection is waiting.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            break;
        m_clients.append(Client{fd, QByteArray()});
    }
    for (int i = 0; i < m_clients.size();) {
        Client& client = m_clients[i];
        bool closed = false;
        char chunk[4096];
        for (;;) {
            // Reads until the socket would block; a read of 0 means the peer hung up.
            const ssize_t n = ::recv(client.fd, chunk, sizeof(chunk), 0);
            if (n > 0) {
                client.buffer.append(chunk, int(n));
                continue;
            }
            // EINTR is treated like would-block, so reading simply resumes at the next poll.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                closed = true;
            break;
        }
        int newline;
        // Lines already buffered are served even when the peer has hung up, so a last command sent
        // just before closing still runs.
        while ((newline = client.buffer.indexOf('\n')) >= 0) {
            const QByteArray line = client.buffer.left(newline);
            client.buffer.remove(0, newline + 1);
            if (line.trimmed().isEmpty())
                continue;
            // The handler only changes the world and queues work for later
            // steps; it never calls back into this server.
            const QByteArray reply = handler(line) + '\n';
            const int fd = m_clients[i].fd;
            qint64 sent = 0;
            while (sent < reply.size()) {
                const ssize_t n = ::send(fd, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
                if (n > 0) {
                    sent += n;
                } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    // Waits 1 ms and tries again, so one reply is written whole before the next
                    // line is served.
                    usleep(1000); // a reply line is small; the reader is waiting for it
                } else {
                    closed = true;
                    break;
                }
            }
            if (closed)
                break;
        }
        // The entry is removed without advancing i, so the client that shifts into slot i is
        // served next.
        if (closed) {
            ::close(m_clients[i].fd);
            m_clients.removeAt(i);
        } else {
            ++i;
        }
    }
}

} // namespace maidsim
