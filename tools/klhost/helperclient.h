#ifndef KLHOST_HELPERCLIENT_H
#define KLHOST_HELPERCLIENT_H

#include "wire.h"

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QLocalSocket;

namespace klhost {

// Drives one helper process the way the capture application does: start it,
// read its "PIPE <name>" line, open the control, request and callback
// connections with their role packets, send requests, read replies in order,
// record events in arrival order, and stop it by closing the control
// connection. Everything is synchronous (blocking waits with time-outs), so a
// test reads like one host conversation.
//
// Each helper gets a private temporary folder as TMPDIR, where its local
// server socket lives, so helpers started by tests running side by side never
// see each other's names. The helper's standard error goes to a file in that
// folder and can be read at any time with log().
class HelperClient {
public:
    enum Program { Nikon, Canon };

    struct Options {
        Program program = Nikon;
        QString executable;                 // default: the program in binDir
        QString binDir;                     // folder of the built programs
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString socketDir;                  // default: a fresh temporary folder
        int startTimeoutMs = 15000;
    };

    explicit HelperClient(const Options& options);
    ~HelperClient();  // kills a helper that is still running

    static QString requestRole(Program p);
    static QString callbackRole(Program p);

    // Starts the helper and reads its announcement. False on time-out or a
    // malformed line (see error()).
    bool start();
    QString serverName() const { return name; }
    QString socketPath() const;
    QString announcement() const { return announceLine; }

    // Opens a connection and sends one role packet. Returns the socket (owned
    // by this client) or null. The first "Control" connection is the one
    // stop() closes.
    QLocalSocket* connectWithRole(const QString& role);
    // Control, request and callback connections with the program's roles.
    bool connectAll();
    QLocalSocket* control() const { return controlSocket; }
    QLocalSocket* requests() const { return requestSocket; }
    QLocalSocket* callbacks() const { return callbackSocket; }

    // Writes one request frame on the request connection (or on `socket`).
    bool send(const QString& method, const QList<Value>& args = {}, QLocalSocket* socket = nullptr);
    bool sendRaw(const QByteArray& bytes, QLocalSocket* socket = nullptr);
    // Waits for the next whole frame on the request connection.
    std::optional<Packet> readReply(int timeoutMs = 10000, QLocalSocket* socket = nullptr);
    // send() then readReply().
    std::optional<Packet> call(const QString& method, const QList<Value>& args = {}, int timeoutMs = 10000);
    // True when no frame arrives on the request connection within timeoutMs.
    bool noReply(int timeoutMs = 300, QLocalSocket* socket = nullptr);

    // Reads every event that has arrived so far; returns them all (in arrival
    // order since the start).
    const QList<Event>& events();
    // Waits until an event of that name has arrived (counting from index
    // `from` of events()); returns its index or -1.
    int waitForEvent(const QString& name, int timeoutMs = 10000, int from = 0);

    // Closes the control connection and waits for the process to end.
    // Returns the exit code, or -1 when it crashed or did not end in time.
    int stop(int timeoutMs = 10000);
    bool isRunning() const;
    QProcess& process() { return proc; }
    qint64 pid() const { return proc.processId(); }

    // Everything the helper wrote to standard error so far.
    QString log() const;
    // Lines of log() that contain `text`.
    QStringList logLines(const QString& text) const;
    QString error() const { return lastError; }

private:
    bool readFrame(QLocalSocket* socket, int timeoutMs, QByteArray* body);
    bool takeFrame(QLocalSocket* socket, QByteArray* body);
    void drainEvents();

    Options opts;
    std::unique_ptr<QTemporaryDir> tempDir;
    QString socketFolder;
    QString stderrPath;
    QProcess proc;
    QString name;
    QString announceLine;
    QString lastError;
    QLocalSocket* controlSocket = nullptr;
    QLocalSocket* requestSocket = nullptr;
    QLocalSocket* callbackSocket = nullptr;
    QList<QLocalSocket*> sockets;  // every socket this client opened; owned
    QList<Event> received;
};

// Makes sure a QCoreApplication exists in a process that uses the client
// without one (tests, the CLI).
void ensureApplication();

}  // namespace klhost

#endif
