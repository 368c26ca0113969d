/*
 * Starts one helper process, reads its announcement line from standard output, and then talks to
 * it over local sockets in frames of a 4-byte big-endian length followed by a body. start() must
 * succeed before connectWithRole() or connectAll(), because socketPath() uses the server name
 * taken from the announcement. Requests and replies go over the request socket one after another.
 * Every wait for a reply also drains the callback socket into the received list, so events keep
 * their arrival order whichever call is waiting. The client owns every socket it opens and kills
 * the process on destruction if it is still running.
 */
#include "helperclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QtEndian>

namespace klhost {

// Creates a QCoreApplication only when none exists. The argc and argv are static because Qt
// requires them to stay valid for the application's whole lifetime.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char arg0[] = "klhost";
    static char* argv[] = {arg0, nullptr};
    new QCoreApplication(argc, argv);  // lives to the end of the process
}

HelperClient::HelperClient(const Options& options) : opts(options)
{
    ensureApplication();
    // With no socketDir the folder belongs to tempDir, so it is removed together with the socket
    // and stderr log inside it when the client is destroyed.
    if (opts.socketDir.isEmpty()) {
        tempDir = std::make_unique<QTemporaryDir>();
        socketFolder = tempDir->path();
    } else {
        socketFolder = opts.socketDir;
    }
    stderrPath = socketFolder + "/helper-stderr.log";
}

HelperClient::~HelperClient()
{
    qDeleteAll(sockets);
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        proc.waitForFinished(5000);
    }
}

QString HelperClient::requestRole(Program p) { return p == Nikon ? "NikonMaid" : "CanonEdsRemote"; }

QString HelperClient::callbackRole(Program p)
{
    return p == Nikon ? "NikonMaidCallback" : "CanonEdsRemoteCallback";
}

QString HelperClient::socketPath() const { return socketFolder + "/" + name; }

bool HelperClient::start()
{
    QString exe = opts.executable;
    if (exe.isEmpty())
        exe = opts.binDir + (opts.program == Nikon ? "/KinoloopNikonHelper" : "/KinoloopCanonHelper");
    QProcessEnvironment env = opts.environment;
    env.insert("TMPDIR", socketFolder);
    proc.setProcessEnvironment(env);
    // Standard error is appended, so a folder reused for several helpers keeps every run's output
    // in one log file.
    proc.setStandardErrorFile(stderrPath, QIODevice::Append);
    proc.setReadChannel(QProcess::StandardOutput);
    proc.start(exe, QStringList());
    if (!proc.waitForStarted(opts.startTimeoutMs)) {
        lastError = "could not start " + exe + ": " + proc.errorString();
        return false;
    }
    QDeadlineTimer deadline(opts.startTimeoutMs);
    // Each wait gets only the time left on one deadline, so startTimeoutMs bounds the wait for a
    // complete announcement line on top of the process start.
    while (!proc.canReadLine()) {
        if (deadline.hasExpired() || !proc.waitForReadyRead(int(deadline.remainingTime()))) {
            lastError = "no announcement line";
            return false;
        }
    }
    announceLine = QString::fromUtf8(proc.readLine());
    // The line must be exactly "PIPE ", then NIKON- or CANON- with five digits, then a newline.
    // For example, "PIPE NIKON-01234\n" gives the server name "NIKON-01234".
    static const QRegularExpression shape("^PIPE ((NIKON|CANON)-[0-9]{5})\n$");
    const QRegularExpressionMatch m = shape.match(announceLine);
    if (!m.hasMatch()) {
        lastError = "malformed announcement: " + announceLine;
        return false;
    }
    name = m.captured(1);
    return true;
}

QLocalSocket* HelperClient::connectWithRole(const QString& role)
{
    auto* socket = new QLocalSocket;
    socket->connectToServer(socketPath());
    if (!socket->waitForConnected(5000)) {
        lastError = "connect failed: " + socket->errorString();
        delete socket;
        return nullptr;
    }
    sockets << socket;
    // The first frame on every connection is a body holding only the role string.
    sendRaw(frame(encodeBody(role, {})), socket);
    // Only the first Control connection is kept, so stop() closes that one even if more are
    // opened.
    if (role == QLatin1String("Control") && !controlSocket)
        controlSocket = socket;
    return socket;
}

bool HelperClient::connectAll()
{
    // Control is opened once. A second connectAll() reuses it but opens new request and callback
    // connections, and the older ones stay in sockets until destruction.
    if (!controlSocket)
        connectWithRole("Control");
    requestSocket = connectWithRole(requestRole(opts.program));
    callbackSocket = connectWithRole(callbackRole(opts.program));
    return controlSocket && requestSocket && callbackSocket;
}

bool HelperClient::sendRaw(const QByteArray& bytes, QLocalSocket* socket)
{
    if (!socket)
        socket = requestSocket;
    // A null socket with no request connection, or a short write, counts as failure. After the
    // flush, it waits up to 5 s for the rest to leave.
    if (!socket || socket->write(bytes) != bytes.size())
        return false;
    socket->flush();
    return socket->bytesToWrite() == 0 || socket->waitForBytesWritten(5000);
}

bool HelperClient::send(const QString& method, const QList<Value>& args, QLocalSocket* socket)
{
    return sendRaw(frame(encodeBody(method, args)), socket);
}

bool HelperClient::takeFrame(QLocalSocket* socket, QByteArray* body)
{
    // Peeks at the length and consumes nothing until header and body are both buffered. For
    // example, header 00000004 needs 8 bytes available. A negative length leaves the bytes in
    // place.
    if (socket->bytesAvailable() < 4)
        return false;
    const QByteArray header = socket->peek(4);
    const qint32 length = qFromBigEndian<qint32>(header.constData());
    if (length < 0 || socket->bytesAvailable() < qint64(length) + 4)
        return false;
    socket->read(4);
    *body = socket->read(length);
    return true;
}

bool HelperClient::readFrame(QLocalSocket* socket, int timeoutMs, QByteArray* body)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!takeFrame(socket, body)) {
        drainEvents();
        if (deadline.hasExpired())
            return false;
        // Waits in slices of at most 20 ms so that drainEvents() runs between them and events are
        // recorded while a reply is awaited.
        const int slice = int(qMin<qint64>(deadline.remainingTime(), 20));
        // Gives up early only when the wait failed, the socket is disconnected and nothing is
        // buffered. Bytes left by a closed peer can still complete a frame.
        if (!socket->waitForReadyRead(slice) && socket->state() != QLocalSocket::ConnectedState &&
            socket->bytesAvailable() == 0)
            return false;
    }
    return true;
}

std::optional<Packet> HelperClient::readReply(int timeoutMs, QLocalSocket* socket)
{
    if (!socket)
        socket = requestSocket;
    if (!socket)
        return std::nullopt;
    QByteArray body;
    if (!readFrame(socket, timeoutMs, &body))
        return std::nullopt;
    return Packet{body};
}

std::optional<Packet> HelperClient::call(const QString& method, const QList<Value>& args, int timeoutMs)
{
    if (!send(method, args))
        return std::nullopt;
    return readReply(timeoutMs);
}

bool HelperClient::noReply(int timeoutMs, QLocalSocket* socket)
{
    return !readReply(timeoutMs, socket).has_value();
}

void HelperClient::drainEvents()
{
    if (!callbackSocket)
        return;
    // A zero-time wait pulls whatever has arrived into the socket's buffer without blocking.
    callbackSocket->waitForReadyRead(0);
    QByteArray body;
    while (takeFrame(callbackSocket, &body)) {
        Event e;
        e.body = body;
        e.name = Reader(body).str();
        received << e;
    }
}

const QList<Event>& HelperClient::events()
{
    drainEvents();
    return received;
}

int HelperClient::waitForEvent(const QString& eventName, int timeoutMs, int from)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        drainEvents();
        // Starting at `from` lets a caller skip events it already matched. The returned index
        // counts from the start of the whole received list.
        for (int i = from; i < received.size(); ++i)
            if (received[i].name == eventName)
                return i;
        if (deadline.hasExpired() || !callbackSocket)
            return -1;
        callbackSocket->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 20)));
    }
}

int HelperClient::stop(int timeoutMs)
{
    // Closing the control connection is what asks the helper to end. The wait is skipped when the
    // disconnect finished at once.
    if (controlSocket) {
        controlSocket->disconnectFromServer();
        if (controlSocket->state() != QLocalSocket::UnconnectedState)
            controlSocket->waitForDisconnected(1000);
    }
    if (!proc.waitForFinished(timeoutMs))
        return -1;
    // A crash returns -1 just like a time-out, so the return value alone does not tell them apart.
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

bool HelperClient::isRunning() const { return proc.state() != QProcess::NotRunning; }

QString HelperClient::log() const
{
    QFile f(stderrPath);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QStringList HelperClient::logLines(const QString& text) const
{
    QStringList out;
    // log() rereads the whole file on each call, so the lines include everything written so far.
    for (const QString& line : log().split('\n'))
        if (line.contains(text))
            out << line;
    return out;
}

}  // namespace klhost
