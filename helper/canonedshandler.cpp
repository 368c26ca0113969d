#include "canonedshandler.h"

#include "datapacket.h"

#include <QDebug>
#include <QLocalSocket>

CanonEdsHandler::CanonEdsHandler(QObject* parent) : QObject(parent) {}

void CanonEdsHandler::setSocket(QLocalSocket* s)
{
    socket = s;
    handleMessage();
    if (socket)
        connect(socket, SIGNAL(readyRead()), this, SLOT(handleMessage()));
}

void CanonEdsHandler::setCallbackSocket(QLocalSocket* s) { callbackSocket = s; }

void CanonEdsHandler::handleMessage() { _handleMessage(); }

void CanonEdsHandler::_handleMessage()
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

void CanonEdsHandler::handleNewCameraAdded()
{
    if (!callbackSocket)
        return;
    DataOutPacket out;
    out << QString("newCameraAdded");
    out.write(callbackSocket);
}

void CanonEdsHandler::handleDownloadProgress(quint32 cameraRef, quint32 percent)
{
    if (!callbackSocket)
        return;
    DataOutPacket out;
    out << QString("downloadProgress") << cameraRef << percent;
    out.write(callbackSocket);
}

void CanonEdsHandler::handleStateEvent(quint32 inEvent, quint32 inParam)
{
    if (!callbackSocket)
        return;
    DataOutPacket out;
    out << QString("stateEvent") << inEvent << inParam;
    out.write(callbackSocket);
}

void CanonEdsHandler::handlePropertyEvent(quint32 inEvent, quint32 inPropertyID, quint32 inParam)
{
    if (!callbackSocket)
        return;
    DataOutPacket out;
    out << QString("propertyEvent") << inEvent << inPropertyID << inParam;
    out.write(callbackSocket);
}
