#include "bareqtserver.h"

#include "benchreport.h"

#include <QFile>

BareQtServer::BareQtServer(const QByteArray& reply)
{
    // The reply goes by file: a frame of a megabyte is too long for one argument.
    const QString replyPath = tmp.path() + "/reply";
    QFile file(replyPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(reply) != reply.size())
        return;
    file.close();
    const QString name = tmp.path() + "/echo";
    server = std::make_unique<ChildProgram>(benchProgram("bench_echoserver"), QStringList{name, "@" + replyPath},
                                            tmp.path());
    if (server->start())
        client.connectToServer(name);
    connected = client.waitForConnected(5000);
    if (!connected)
        note("the bare Qt server did not start");
}
