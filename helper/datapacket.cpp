#include "datapacket.h"

#include <QBuffer>
#include <QDataStream>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>

namespace {
constexpr int StreamVersion = 12;  // Qt 4.8's format; both ends must agree
constexpr int WaitMs = 30000;

// Frames at least this large (live-view pictures) are built in a buffer kept
// from an earlier large frame, so a stream of them does not fault in fresh
// pages for every frame.
constexpr int LargeFrameBytes = 64 * 1024;

// Send room asked for on a request connection: two of the largest live-view
// pictures.
constexpr int SendRoomBytes = 4 * 1024 * 1024;

// The buffer of the last large frame written. The socket may still hold it
// until its bytes are sent; it is only taken again once nothing else shares
// it. One thread builds every packet, so it needs no lock.
QByteArray& spareFrame()
{
    static QByteArray spare;
    return spare;
}
}  // namespace

DataInPacket::DataInPacket(QLocalSocket* s, bool wait) : QObject(s), socket(s) { tryRead(wait); }

DataInPacket::~DataInPacket() { delete reader; }

void DataInPacket::tryRead(bool wait)
{
    if (frameComplete)
        return;

    if (wait) {
        while (socket->bytesAvailable() < 4) {
            if (!socket->waitForReadyRead(WaitMs))
                return;
        }
    }
    if (socket->bytesAvailable() < 4)
        return;

    QByteArray header = socket->peek(4);
    qint32 length = 0;
    {
        QDataStream in(header);
        in.setVersion(StreamVersion);
        in >> length;
    }
    if (length < 0 || length > MaxBodyLength)
        return;
    if (!wait && socket->bytesAvailable() < qint64(length) + 4)
        return;

    socket->read(4);
    body.resize(length);
    qint64 filled = 0;
    while (filled < length) {
        qint64 got = socket->read(body.data() + filled, length - filled);
        if (got > 0)
            filled += got;
        if (filled < length && !socket->waitForReadyRead(WaitMs))
            return;  // the bytes read so far are lost with this packet
    }

    frameComplete = true;
    reader = new QDataStream(&body, QIODevice::ReadOnly);
    reader->setVersion(StreamVersion);
}

DataInPacket& DataInPacket::operator>>(quint32& value)
{
    if (reader)
        *reader >> value;
    return *this;
}

DataInPacket& DataInPacket::operator>>(qint32& value)
{
    if (reader)
        *reader >> value;
    return *this;
}

DataInPacket& DataInPacket::operator>>(bool& value)
{
    if (reader)
        *reader >> value;
    return *this;
}

DataInPacket& DataInPacket::operator>>(float& value)
{
    if (reader)
        *reader >> value;
    return *this;
}

DataInPacket& DataInPacket::operator>>(QString& value)
{
    if (reader)
        *reader >> value;
    return *this;
}

DataOutPacket::DataOutPacket(QObject* parent)
    : QObject(parent), packetBytes(new QByteArray), writer(new QDataStream(packetBytes, QIODevice::WriteOnly))
{
    writer->setVersion(StreamVersion);
    *writer << qint32(0);
}

DataOutPacket::~DataOutPacket()
{
    delete writer;
    QByteArray& spare = spareFrame();
    if (packetBytes->capacity() >= LargeFrameBytes &&
        (!spare.isDetached() || packetBytes->capacity() >= spare.capacity()))
        spare.swap(*packetBytes);
    delete packetBytes;
}

void DataOutPacket::reserveFrame(int frameBytes) const
{
    QByteArray& spare = spareFrame();
    if (frameBytes >= LargeFrameBytes && frameBytes > packetBytes->capacity() && spare.isDetached() &&
        spare.capacity() >= frameBytes) {
        // The writer's device keeps its position: the frame so far moves over
        // unchanged, and only the storage under it changes.
        const int built = packetBytes->size();
        spare.resize(built);
        memcpy(spare.data(), packetBytes->constData(), size_t(built));
        packetBytes->swap(spare);
    }
    packetBytes->reserve(frameBytes);
}

DataOutPacket& DataOutPacket::operator<<(quint32 value)
{
    settleTail();
    *writer << value;
    return *this;
}

DataOutPacket& DataOutPacket::operator<<(qint32 value)
{
    settleTail();
    *writer << value;
    return *this;
}

DataOutPacket& DataOutPacket::operator<<(bool value)
{
    settleTail();
    *writer << value;
    return *this;
}

DataOutPacket& DataOutPacket::operator<<(QPointF value)
{
    settleTail();
    *writer << value;
    return *this;
}

DataOutPacket& DataOutPacket::operator<<(QSize value)
{
    settleTail();
    *writer << value;
    return *this;
}

DataOutPacket& DataOutPacket::operator<<(const QString& value)
{
    settleTail();
    *writer << value;
    return *this;
}

DataOutPacket& DataOutPacket::operator<<(const QByteArray& value)
{
    return appendBytes(value.isNull() ? nullptr : value.constData(), value.size());
}

DataOutPacket& DataOutPacket::appendBytes(const char* bytes, int length)
{
    settleTail();
    // Large payloads (live-view frames) would otherwise make the buffer grow
    // in steps while it is being copied in.
    const int frameBytes = packetBytes->size() + length + 4;
    reserveFrame(frameBytes);
    if (bytes)
        writer->writeBytes(bytes, uint(length));
    else
        *writer << QByteArray();  // the stream's own marker for a null array
    return *this;
}

DataOutPacket& DataOutPacket::appendShared(const QByteArray& value)
{
    if (value.isNull() || value.size() < LargeFrameBytes)
        return *this << value;
    settleTail();
    // The stream's length prefix of a byte array; the bytes follow on write.
    *writer << quint32(value.size());
    tail = value;
    return *this;
}

void DataOutPacket::setDestination(QLocalSocket* socket, const QLocalSocket* eventsFirst)
{
    destination = socket;
    destinationEvents = eventsFirst;
}

bool DataOutPacket::appendAndWrite(const char* bytes, int length)
{
    if (!destination || !bytes) {
        appendBytes(bytes, length);
        return false;
    }
    appendShared(QByteArray::fromRawData(bytes, length));
    write(destination, destinationEvents);
    // The socket has taken or copied every byte; the caller's storage may go.
    tail = QByteArray();
    return true;
}

void DataOutPacket::settleTail() const
{
    if (tail.isNull())
        return;
    const int frameBytes = packetBytes->size() + tail.size();
    reserveFrame(frameBytes);
    writer->writeRawData(tail.constData(), tail.size());
    tail = QByteArray();
}

DataOutPacket& DataOutPacket::operator<<(QList<QString> value)
{
    settleTail();
    *writer << value;
    return *this;
}

DataOutPacket& DataOutPacket::operator<<(QList<int> value)
{
    settleTail();
    *writer << value;
    return *this;
}

void DataOutPacket::makeRoomForFrames(QLocalSocket* socket)
{
    // The system's default send room is about 200 KB, less than one large
    // live-view picture; the rest of such a frame would wait in the socket's
    // buffer for a later event-loop turn. The system caps the value at its own
    // limit, so a smaller room is all that can happen.
    const qintptr fd = socket->socketDescriptor();
    const int bytes = SendRoomBytes;
    if (fd >= 0)
        ::setsockopt(int(fd), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

qint64 DataOutPacket::write(QLocalSocket* socket, const QLocalSocket* eventsFirst)
{
    QIODevice* device = writer->device();
    device->seek(0);
    *writer << qint32(packetBytes->size() - 4 + tail.size());
    device->seek(packetBytes->size());
    const char* head = packetBytes->constData();
    const qint64 headSize = packetBytes->size();
    const qint64 size = headSize + tail.size();
    // A large frame (a live-view picture) with nothing queued ahead of it goes
    // to the connection at once: no copy of it into the socket's buffer and no
    // wait for the next event-loop turn. Whatever the connection cannot take
    // now is queued behind it as usual, so the order of bytes holds. Small
    // frames keep the socket's own pace: events and replies leave once the
    // request that caused them has been handled to its end. An event the
    // request raised and that still waits on the callback connection must
    // not be overtaken by the reply, so then the frame waits its turn too.
    const bool eventsWaiting = eventsFirst && eventsFirst->bytesToWrite() > 0;
    qint64 sent = 0;
    if (size >= LargeFrameBytes && !eventsWaiting && socket->state() == QLocalSocket::ConnectedState &&
        socket->bytesToWrite() == 0) {
        const qintptr fd = socket->socketDescriptor();
        if (fd >= 0) {
            iovec parts[2] = {{const_cast<char*>(head), size_t(headSize)},
                              {const_cast<char*>(tail.constData()), size_t(tail.size())}};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = tail.isEmpty() ? 1 : 2;
            ssize_t n;
            do {
                n = ::sendmsg(int(fd), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
            } while (n < 0 && errno == EINTR);
            if (n > 0)
                sent = n;
        }
    }
    if (sent == size)
        return size;
    // A broken connection is left for the socket to find and report.
    qint64 queued = 0;
    if (sent < headSize) {
        queued = socket->write(head + sent, headSize - sent);
        if (queued < 0)
            return sent > 0 ? sent : -1;
        sent += queued;
    }
    if (sent < size) {
        const qint64 fromTail = sent - headSize;
        queued = socket->write(tail.constData() + fromTail, tail.size() - fromTail);
        if (queued < 0)
            return sent > 0 ? sent : -1;
        sent += queued;
    }
    return sent;
}
