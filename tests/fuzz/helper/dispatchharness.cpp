/*
 * Drives a request handler through two socket pairs, one carrying requests and their replies and
 * one carrying callback events, and checks every frame that comes back. runInput decodes the
 * script and splits it at each pause into batches. For each batch, serve writes all the frames at
 * once, then turns the event loop until every request that owes a reply has one, matching replies
 * to requests by their order. Events are checked against the target's event list whenever they
 * arrive, both in serve and during pauses. A probe request closes the script, and then the
 * target's clean-up batch is served under the same checks.
 */
#include "dispatchharness.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QLocalSocket>
#include <QPointF>
#include <QSize>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const char* detail = "")
{
    std::fprintf(stderr, "request handler: %s %s\n", what, detail);
    std::abort();
}

void check(bool ok, const char* what, const char* detail = "")
{
    if (!ok)
        fail(what, detail);
}

// One connection: the handler's end as a QLocalSocket, the host's end a raw
// non-blocking descriptor.
class Link {
public:
    // fds[0] becomes the QLocalSocket that the handler is handed, while fds[1] stays a raw
    // non-blocking descriptor, so the harness can write and drain it without stalling the one
    // thread that also runs the handler.
    Link()
    {
        int fds[2];
        check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "making a socket pair");
        local = std::make_unique<QLocalSocket>();
        check(local->setSocketDescriptor(fds[0]), "adopting a socket");
        peer = fds[1];
        ::fcntl(peer, F_SETFL, ::fcntl(peer, F_GETFL) | O_NONBLOCK);
    }
    ~Link()
    {
        local.reset(); // closes the handler's end; its guarded pointer clears
        ::close(peer);
    }

    // When the socket buffer is full (EAGAIN), only the handler can make room, and it reads on
    // this same thread. So the loop turns the event loop and drains this link's reply side before
    // it retries. Without that, a large batch whose replies fill the other direction would block
    // forever.
    void write(const QByteArray& bytes)
    {
        const char* p = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(peer, p, size_t(left));
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                QCoreApplication::processEvents();
                takeIncoming();
                continue;
            }
            check(n > 0, "writing requests");
            p += n;
            left -= n;
        }
    }

    // Moves what arrived into incoming and returns the whole frames so far.
    QList<QByteArray> frames()
    {
        takeIncoming();
        QList<QByteArray> bodies;
        // Each frame is a 4-byte big-endian length followed by the body, and a partial frame stays
        // in incoming for the next call. Example: incoming 00 00 00 02 AA BB 00 00 yields the body
        // AA BB and keeps the last two bytes.
        while (incoming.size() >= 4) {
            const qint32 length = qFromBigEndian<qint32>(incoming.constData());
            check(length >= 0, "a frame with a negative length");
            if (incoming.size() - 4 < length)
                break;
            bodies << incoming.mid(4, length);
            incoming.remove(0, 4 + length);
        }
        return bodies;
    }

    QLocalSocket* socket() const { return local.get(); }
    int descriptor() const { return peer; }

private:
    // Reads until the non-blocking descriptor has nothing more (read gives -1 with EAGAIN) or the
    // handler's end is closed (read gives 0).
    void takeIncoming()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            if (n <= 0)
                return;
            incoming.append(buffer, int(n));
        }
    }

    std::unique_ptr<QLocalSocket> local;
    int peer = -1;
    QByteArray incoming;
};

// Uses version 12 and big-endian order, the same settings FrameWriter writes with, so reply and
// event bodies decode in the wire encoding.
void asOnTheWire(QDataStream& in)
{
    in.setVersion(12);
    in.setByteOrder(QDataStream::BigEndian);
}

// A body fits only when one value of T reads without error and leaves no bytes over, so both a
// trailing byte and a short body fail.
template <typename T>
bool decodesWholly(const QByteArray& body)
{
    QDataStream in(body);
    asOnTheWire(in);
    T value;
    in >> value;
    return in.status() == QDataStream::Ok && in.atEnd();
}

// Fixed-size kinds are checked by length alone: 4 bytes for a 32-bit number or handle, 1 for a
// bool, 16 for a point of two doubles, 8 for a size of two 32-bit ints. None gives false because
// such a method is never waited for.
bool replyFits(Reply kind, const QByteArray& body)
{
    switch (kind) {
    case Reply::None: return false;
    case Reply::Number:
    case Reply::Handle: return body.size() == 4;
    case Reply::Bool: return body.size() == 1;
    case Reply::Point: return body.size() == 16;
    case Reply::Size: return body.size() == 8;
    case Reply::Strings: return decodesWholly<QList<QString>>(body);
    case Reply::Bytes: return decodesWholly<QByteArray>(body);
    case Reply::Ints: return decodesWholly<QList<qint32>>(body);
    case Reply::Text: return decodesWholly<QString>(body);
    }
    return false;
}

// An event frame is a name string followed by event.numbers 32-bit values, and exactly 4 * numbers
// bytes must follow the name; for example, propertyEvent with 3 needs 12. A name not in
// target.events aborts.
void checkEvent(const DispatchTarget& target, const QByteArray& body)
{
    QDataStream in(body);
    asOnTheWire(in);
    QString name;
    in >> name;
    check(in.status() == QDataStream::Ok, "an event without a name");
    for (const EventSpec& event : target.events) {
        if (name == QLatin1String(event.name)) {
            check(body.size() - in.device()->pos() == 4 * event.numbers, "event values of the wrong size",
                  event.name);
            if (qEnvironmentVariableIsSet("KL_FUZZ_VERBOSE"))
                std::fprintf(stderr, "event %s\n", body.toHex().constData());
            return;
        }
    }
    fail("an unknown event", qPrintable(name));
}

// A free name that matched no method, or a method whose reply is None, gets no reply and is not
// waited for.
bool hasReply(const Request& request) { return request.method && request.method->reply != Reply::None; }

// Writes the batch and turns the event loop until each request with a reply
// got one; returns them in order with their replies.
QVector<Answered> serve(const DispatchTarget& target, Link& requests, Link& callbacks,
                        const QVector<Request>& batch, const char* what)
{
    // KL_FUZZ_VERBOSE shows each reply, for writing seeds by hand.
    static const bool verbose = qEnvironmentVariableIsSet("KL_FUZZ_VERBOSE");
    // Holds the methods that owe a reply, in sending order; the nth reply frame is matched to
    // waiting[n].
    QVector<const MethodSpec*> waiting;
    QByteArray bytes;
    for (const Request& request : batch) {
        bytes += request.frame;
        if (hasReply(request))
            waiting << request.method;
    }
    requests.write(bytes);

    QVector<Answered> answered;
    QElapsedTimer clock;
    clock.start();
    while (answered.size() < waiting.size()) {
        QCoreApplication::processEvents();
        for (const QByteArray& body : requests.frames()) {
            // More reply frames than are owed means a reply came for a request that has none, or a
            // reply came twice.
            check(answered.size() < waiting.size(), "a reply that no request asked for", what);
            const MethodSpec* method = waiting[answered.size()];
            check(replyFits(method->reply, body), "a reply not of its method's wire type", method->name);
            answered << Answered{method, body};
            if (verbose)
                std::fprintf(stderr, "%s -> %s\n", method->name, body.toHex().constData());
        }
        for (const QByteArray& body : callbacks.frames())
            checkEvent(target, body);
        if (answered.size() == waiting.size())
            break;
        // The deadline counts from the write of the whole batch, so a batch aborts here even if
        // some of its replies came.
        if (clock.elapsed() > target.replyDeadlineMs) {
            std::fprintf(stderr, "%d of %d replies\n", int(answered.size()), int(waiting.size()));
            fail("the handler stopped answering", what);
        }
        // Waits at most 1 ms for either descriptor, because the handler only makes progress inside
        // processEvents.
        pollfd fds[2] = {{requests.descriptor(), POLLIN, 0}, {callbacks.descriptor(), POLLIN, 0}};
        ::poll(fds, 2, 1);
    }
    return answered;
}

// Turns the event loop for a while, checking the events that come.
void turnEventLoop(const DispatchTarget& target, Link& callbacks, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Runs for the full ms even when nothing arrives, giving the handler's timers time to fire
    // during a script pause.
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        for (const QByteArray& body : callbacks.frames())
            checkEvent(target, body);
        pollfd fd = {callbacks.descriptor(), POLLIN, 0};
        ::poll(&fd, 1, 5);
    }
}

} // namespace

void runInput(const DispatchTarget& target, ScriptPlaces& places, const uint8_t* data, size_t size)
{
    const QVector<Request> script = decodeScript(target.methods, places, data, size, target.maxRequests);
    const QString startFolder = QDir::currentPath();
    check(QDir::setCurrent(places.shotFolder), "entering the run's folder");
    Link requests;
    Link callbacks;
    target.adoptCallbacks(callbacks.socket());
    target.adoptRequests(requests.socket());

    QVector<Answered> answered;
    QVector<Request> batch;
    // A pause entry is never sent itself: it serves the batch gathered so far, then turns the loop
    // for its length.
    for (const Request& request : script) {
        if (!request.pauseMs) {
            batch << request;
            continue;
        }
        answered += serve(target, requests, callbacks, batch, "during the script");
        batch.clear();
        turnEventLoop(target, callbacks, request.pauseMs);
    }
    // The probe rides in the last batch behind the requests left after the final pause, so its
    // reply can only come after theirs.
    batch << target.probe;
    answered += serve(target, requests, callbacks, batch, "during the script");
    // The probe's reply is the last one; serve() checked it came.
    answered.removeLast();
    // Raises handleBase to the largest handle issued so far, so the next input's small handle
    // numbers are offset from it.
    for (const Answered& a : answered) {
        if (a.method->reply == Reply::Handle)
            places.handleBase = qMax(places.handleBase, replyNumber(a.reply));
    }

    const QVector<Request> cleanup = target.cleanup(answered);
    for (const Request& request : cleanup)
        check(hasReply(request), "a clean-up request without a reply");
    // Clean-up replies are only checked and then dropped.
    serve(target, requests, callbacks, cleanup, "while cleaning up");
    QDir::setCurrent(startFolder);
}

// Any body that is not exactly 4 bytes gives 0, which the clean-up functions take as no handle.
quint32 replyNumber(const QByteArray& body)
{
    return body.size() == 4 ? qFromBigEndian<quint32>(body.constData()) : 0;
}

QCoreApplication* startApplication(int* argc, char*** argv)
{
#ifdef KL_LIBFUZZER
    // These are static so they outlive this call, since the new argv is handed back to libFuzzer
    // and to QCoreApplication. The flag goes right after the program name, and the trailing null
    // keeps argv null-terminated without being counted in argc.
    static std::vector<char*> args(*argv, *argv + *argc);
    static char flag[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, flag);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
#endif
    // After the change: the application keeps a reference to the count.
    auto* app = new QCoreApplication(*argc, *argv);
    // Drops every non-fatal message; a fatal one aborts, so it is reported as a finding.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtFatalMsg)
            std::abort();
    });
    return app;
}
