/*
 * Times request/reply round trips two ways: over a QLocalSocket that reads length-prefixed reply
 * frames, and over a socketpair answered by a forked child that sends a fixed reply for each
 * fixed-size request. Both loops stop at the first failed write or read, and report the rate as
 * count over elapsed steady-clock seconds.
 */
#include "pingpong.h"

#include <QLocalSocket>
#include <QtEndian>

#include <chrono>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A frame is a 4-byte big-endian length followed by that many bytes; want is the whole frame size,
// set once the header is buffered. peek leaves the header in place so read(want) takes it with the
// body. For example, header 0x00000010 gives want 20.
bool readFrame(QLocalSocket* socket, QByteArray* frame)
{
    qint64 want = -1;
    for (;;) {
        if (want < 0 && socket->bytesAvailable() >= 4) {
            const QByteArray header = socket->peek(4);
            want = 4 + qint64(qFromBigEndian<qint32>(header.constData()));
        }
        if (want >= 4 && socket->bytesAvailable() >= want) {
            *frame = socket->read(want);
            return true;
        }
        if (want >= 0 && want < 4)
            return false;  // a negative length: no frame will ever come
        // Each wait lasts up to 10 s; a silent peer makes the read fail.
        if (!socket->waitForReadyRead(10000))
            return false;
    }
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

double perSecond(int count, std::chrono::steady_clock::time_point begin)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return count / seconds;
}

}  // namespace

double framedRoundTrips(QLocalSocket* socket, const QByteArray& request, int count, QByteArray* lastReply)
{
    QByteArray reply;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        // Each request waits for its reply before the next is written, so the rate counts full
        // round trips, not pipelined ones.
        if (socket->write(request) != request.size() || !socket->flush())
            return -1;
        if (!readFrame(socket, &reply))
            return -1;
    }
    const double rate = perSecond(count, begin);
    if (lastReply)
        *lastReply = reply;
    return rate;
}

double unixRoundTrips(const QByteArray& request, const QByteArray& reply, int count)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::close(fds[0]);
        QByteArray in(request.size(), '\0');
        // The child reads exactly one request's worth of bytes and answers with the whole reply,
        // until the parent closes its end and read returns 0.
        while (readAll(fds[1], in.data(), size_t(in.size())) &&
               writeAll(fds[1], reply.constData(), size_t(reply.size()))) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray in(reply.size(), '\0');
    bool ok = true;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < count && ok; ++i) {
        ok = writeAll(fds[0], request.constData(), size_t(request.size())) &&
             readAll(fds[0], in.data(), size_t(in.size()));
    }
    const double rate = perSecond(count, begin);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return ok ? rate : -1;
}
