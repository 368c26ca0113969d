// The bare Qt baseline for request round trips: a local server that answers
// every whole frame (4-byte big-endian body length, then the body) with one
// fixed reply frame, given in hex as the second argument, or read from the
// file named after an "@" there. It announces itself
// like a helper, "PIPE <name>", with the name given as the first argument.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>
#include <QtEndian>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    QByteArray reply = QByteArray::fromHex(argv[2]);
    if (argv[2][0] == '@') {
        QFile file(QString::fromLocal8Bit(argv[2] + 1));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        reply = file.readAll();
    }

    QLocalServer server;
    if (!server.listen(name))
        return 1;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &reply] {
            for (;;) {
                if (socket->bytesAvailable() < 4)
                    return;
                const QByteArray header = socket->peek(4);
                const qint32 length = qFromBigEndian<qint32>(header.constData());
                if (length < 0 || socket->bytesAvailable() < qint64(length) + 4)
                    return;
                socket->read(qint64(length) + 4);
                socket->write(reply);
            }
        });
    });
    QTextStream out(stdout);
    out << "PIPE " << name << Qt::endl;
    return app.exec();
}
