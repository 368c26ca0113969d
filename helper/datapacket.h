#ifndef KINOLOOP_DATAPACKET_H
#define KINOLOOP_DATAPACKET_H

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>

class QByteArray;
class QDataStream;
class QLocalSocket;

// One frame taken from a local socket: a 4-byte big-endian body length, then
// the body as a version-12 Qt data stream. A packet takes at most one frame in
// its life; reads before the frame is complete leave the caller's variables as
// they were, reads past the end of the body yield 0, false or an empty string.
// The packet is a Qt child of its socket while it lives and logs nothing.
class DataInPacket : public QObject {
    Q_OBJECT
public:
    // Bodies above this are never taken: the helper only ever reads role
    // announcements and requests (names, numbers, file paths), so a larger
    // header is garbage or hostile. Such a header stays in the socket
    // unconsumed, and nothing is allocated for it.
    static constexpr qint32 MaxBodyLength = 1 << 20;

    DataInPacket(QLocalSocket* socket, bool wait);
    ~DataInPacket() override;

    bool isValid() const { return frameComplete; }

    DataInPacket& operator>>(quint32& value);
    DataInPacket& operator>>(qint32& value);
    DataInPacket& operator>>(bool& value);
    // The wire carries a double; it is narrowed to single precision here.
    DataInPacket& operator>>(float& value);
    DataInPacket& operator>>(QString& value);

public slots:
    // Without wait this never blocks and consumes nothing until the whole
    // frame is there. With wait it may block up to 30 s per wait; nothing in
    // the helpers uses that mode.
    void tryRead(bool wait);

private:
    QLocalSocket* socket;  // borrowed
    bool frameComplete = false;
    QByteArray body;
    QDataStream* reader = nullptr;  // owned; over body once the frame is complete
};

// Collects values in message order and writes them as one frame. The length
// placeholder is patched in by write(); values are appended only before it.
// The storage of a large frame outlives its packet: the next large frame is
// built in it once the socket has let go of it.
class DataOutPacket : public QObject {
    Q_OBJECT
public:
    explicit DataOutPacket(QObject* parent = nullptr);
    ~DataOutPacket() override;

    DataOutPacket& operator<<(quint32 value);
    DataOutPacket& operator<<(qint32 value);
    DataOutPacket& operator<<(bool value);
    DataOutPacket& operator<<(QPointF value);
    DataOutPacket& operator<<(QSize value);
    DataOutPacket& operator<<(const QString& value);
    DataOutPacket& operator<<(const QByteArray& value);
    // The same bytes as << QByteArray(bytes, length): a null bytes is sent as
    // a null array, so the caller needs no array of its own.
    DataOutPacket& appendBytes(const char* bytes, int length);
    DataOutPacket& operator<<(QList<QString> value);
    DataOutPacket& operator<<(QList<int> value);
    // The same bytes as << value, but a large value is not copied into the
    // frame: the packet keeps a share of it and write() sends it from where
    // it lies. Anything appended after it is placed behind it as usual.
    DataOutPacket& appendShared(const QByteArray& value);

    // Hands the whole frame to the connection and returns the bytes taken: a
    // large frame is sent at once where nothing is queued ahead of it (on this
    // socket, or on eventsFirst when given), the rest is queued on the socket
    // (-1 when the socket is not open). The socket must be alive.
    qint64 write(QLocalSocket* socket, const QLocalSocket* eventsFirst = nullptr);

    // The connection a reply built in this packet goes to, and the one whose
    // queued events leave first (see write()). The handler sets them before
    // a request is served; both must stay alive while the request is served.
    void setDestination(QLocalSocket* socket, const QLocalSocket* eventsFirst);
    // Appends bytes that stay valid only for the length of this call as the
    // frame's last value (the same bytes as appendBytes) and writes the frame
    // to its destination at once, sending those bytes from where they lie.
    // The frame then no longer holds them. Without a destination the bytes
    // are copied in and nothing is written; false then.
    bool appendAndWrite(const char* bytes, int length);

    // Asks the system for room to send a large frame in one go on a
    // connection that carries replies.
    static void makeRoomForFrames(QLocalSocket* socket);

    // The frame built so far, length placeholder included.
    const QByteArray& bytes() const
    {
        settleTail();
        return *packetBytes;
    }

private:
    // Makes the frame's storage hold frameBytes, taking the kept buffer of an
    // earlier large frame when that one is free and can hold them.
    void reserveFrame(int frameBytes) const;

    // Copies a shared value still outside the frame into it.
    void settleTail() const;

    QByteArray* packetBytes;  // owned
    QDataStream* writer;      // owned; over packetBytes
    // A large last value the frame shares instead of holding (appendShared).
    mutable QByteArray tail;
    QLocalSocket* destination = nullptr;             // borrowed
    const QLocalSocket* destinationEvents = nullptr;  // borrowed
};

// Writes one event packet, the event's name and then its values, on a
// callback connection; with no connection (null or already deleted) the event
// is dropped, as events are never kept for later.
template <typename... Values>
void writeEvent(QLocalSocket* socket, const QString& name, Values... values)
{
    if (!socket)
        return;
    DataOutPacket out;
    out << name;
    ((out << values), ...);
    out.write(socket);
}

#endif
