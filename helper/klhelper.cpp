#include "klhelper.h"

#include "datapacket.h"
#if defined(KL_PROGRAM_NIKON)
#include "nikonmaidhandler.h"
#else
#include "canonedshandler.h"
#endif

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaType>
#include <QTextStream>

#include <cstdio>
#include <sys/stat.h>

namespace {
constexpr int NameAttempts = 100;

// The generator is never seeded, so every start tries the same names in the
// same order; the host relies on nothing else about them.
int nextNameNumber()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return qrand() % 100000;
    QT_WARNING_POP
}

// Only the user who started the helper may connect. The socket file is created
// owner-only while the umask is held; listen still fails on a name in use, so
// a second helper never takes over a running one's name.
bool listenOwnerOnly(QLocalServer* server, const QString& name)
{
    const mode_t previous = ::umask(0077);
    const bool ok = server->listen(name);
    ::umask(previous);
    return ok;
}
}  // namespace

KLHelper::KLHelper(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<QList<int>>("QList<int>");
}

void KLHelper::start()
{
    QTextStream out(stdout);
    handler = new KLRequestHandler(this);
    server = new QLocalServer(this);
    connect(server, SIGNAL(newConnection()), this, SLOT(newConnection()));

    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const QString name = QString("%1-%2").arg(KL_SERVER_WORD).arg(nextNameNumber(), 5, 10, QChar('0'));
        if (listenOwnerOnly(server, name)) {
            out << "PIPE " << name << Qt::endl;
            break;
        }
    }
    out.flush();
}

void KLHelper::newConnection()
{
    QLocalSocket* socket = server ? server->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    connect(socket, SIGNAL(disconnected()), socket, SLOT(deleteLater()));
    connect(socket, SIGNAL(readyRead()), this, SLOT(socketDataReady()));
}

void KLHelper::socketDataReady()
{
    QLocalSocket* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket)
        return;

    DataInPacket packet(socket, false);
    if (!packet.isValid())
        return;
    disconnect(socket, SIGNAL(readyRead()), this, SLOT(socketDataReady()));

    QString role;
    packet >> role;
    qDebug() << "SOCKET" << role;

    if (role == QLatin1String(KL_CONTROL_ROLE)) {
        connect(socket, SIGNAL(readyRead()), this, SLOT(controlSocketDataReady()));
        connect(socket, SIGNAL(disconnected()), this, SLOT(shutdown()));
    } else if (role == QLatin1String(KL_REQUEST_ROLE)) {
        DataOutPacket::makeRoomForFrames(socket);
        handler->setSocket(socket);
    } else if (role == QLatin1String(KL_CALLBACK_ROLE)) {
        handler->setCallbackSocket(socket);
    } else {
        qDebug() << "UNKNOWN SOCKET TYPE";
    }
}

void KLHelper::controlSocketDataReady() { shutdown(); }

void KLHelper::shutdown()
{
    if (!server || !server->isListening())
        return;
    qDebug() << "SHUTTING DOWN";
    server->close();
    server->deleteLater();
    server = nullptr;
    emit finished();
}
