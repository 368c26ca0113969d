#include "nikonmaidhandler.h"

#include "datapacket.h"

#include <QDebug>
#include <QLocalSocket>

NikonMaidHandler::NikonMaidHandler(QObject* parent) : QObject(parent) {}

void NikonMaidHandler::setSocket(QLocalSocket* s)
{
    socket = s;
    handleMessage();
    if (socket)
        connect(socket, SIGNAL(readyRead()), this, SLOT(handleMessage()));
}

void NikonMaidHandler::setCallbackSocket(QLocalSocket* s) { callbackSocket = s; }

void NikonMaidHandler::handleMessage()
{
    while (socket) {
        DataInPacket packet(socket, false);
        if (!packet.isValid())
            return;
        QString method;
        packet >> method;
        qDebug() << "UNKNOWN METHOD" << method;
    }
}

void NikonMaidHandler::handleDownloadProgress(quint32 cameraRef, quint32 percent)
{
    if (!callbackSocket)
        return;
    DataOutPacket out;
    out << QString("downloadProgress") << cameraRef << percent;
    out.write(callbackSocket);
}

void NikonMaidHandler::handleStatusEvent(quint32 cameraRef, quint32 event)
{
    if (!callbackSocket)
        return;
    DataOutPacket out;
    out << QString("statusEvent") << cameraRef << event;
    out.write(callbackSocket);
}

void NikonMaidHandler::handleNewCameraAdded()
{
    if (!callbackSocket)
        return;
    DataOutPacket out;
    out << QString("newCameraAdded");
    out.write(callbackSocket);
}

void NikonMaidHandler::handleCheckImageFinished(quint32 camera, qint32 result)
{
    if (!callbackSocket)
        return;
    DataOutPacket out;
    out << QString("checkImageFinished") << camera << result;
    out.write(callbackSocket);
}
