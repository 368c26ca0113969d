// The packet pair against bytes written down by hand, over a real local socket.

#include "datapacket.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

QCoreApplication* app()
{
    static int argc = 1;
    static char name[] = "transport_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return instance;
}

// A connected pair: the test writes raw bytes on `writer`, packets read from
// `reader` (the server side, as in the helper).
class SocketPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(server.listen(dir.path() + "/pair"));
        writer.connectToServer(dir.path() + "/pair");
        ASSERT_TRUE(writer.waitForConnected(5000));
        ASSERT_TRUE(server.waitForNewConnection(5000));
        reader.reset(server.nextPendingConnection());
        ASSERT_TRUE(reader);
    }

    // Writes bytes and waits until the reading side holds all of them.
    void feed(const QByteArray& bytes)
    {
        const qint64 before = reader->bytesAvailable();
        writer.write(bytes);
        // Large writes pass through the kernel in pieces: keep both ends moving.
        for (int spins = 0; reader->bytesAvailable() < before + bytes.size(); ++spins) {
            ASSERT_LT(spins, 5000);
            if (writer.bytesToWrite() > 0)
                writer.waitForBytesWritten(10);
            reader->waitForReadyRead(10);
        }
    }

    // What a packet written on the reading side delivers to the writer.
    QByteArray sent(DataOutPacket& packet)
    {
        packet.write(reader.get());
        QByteArray got;
        takeFromReader(&got, packet.bytes().size());
        return got;
    }

    // Collects what the reading side wrote until *got holds expected bytes.
    // Frames larger than the connection's room leave in pieces: keep both
    // ends moving.
    void takeFromReader(QByteArray* got, int expected)
    {
        for (int spins = 0; got->size() < expected && spins < 5000; ++spins) {
            if (reader->bytesToWrite() > 0)
                reader->waitForBytesWritten(10);
            writer.waitForReadyRead(10);
            *got += writer.readAll();
        }
    }

    QTemporaryDir dir;
    QLocalServer server;
    QLocalSocket writer;
    std::unique_ptr<QLocalSocket> reader;
};

// --- writing -----------------------------------------------------------------

TEST_F(SocketPair, ControlRoleIsTheKnown22ByteFrame)
{
    DataOutPacket packet;
    packet << QString("Control");
    EXPECT_EQ(sent(packet), hex("00000012 0000000E 0043006F006E00740072006F006C"));
}

struct WriteCase {
    const char* name;
    std::function<void(DataOutPacket&)> fill;
    const char* body;
};

// Test lists and failure reports show the row's name, not its bytes.
void PrintTo(const WriteCase& row, std::ostream* os) { *os << row.name; }

class WriteEncoding : public SocketPair, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteEncoding, BodyMatchesHandWrittenBytes)
{
    DataOutPacket packet;
    GetParam().fill(packet);
    const QByteArray body = hex(GetParam().body);
    QByteArray header(4, '\0');
    header[3] = char(body.size());
    EXPECT_EQ(sent(packet), header + body);
}

INSTANTIATE_TEST_SUITE_P(
    Values, WriteEncoding,
    ::testing::Values(
        WriteCase{"empty_body", [](DataOutPacket&) {}, ""},
        WriteCase{"null_string", [](DataOutPacket& p) { p << QString(); }, "FFFFFFFF"},
        WriteCase{"empty_string", [](DataOutPacket& p) { p << QString(""); }, "00000000"},
        WriteCase{"surrogate_pair_is_two_units",
                  [](DataOutPacket& p) { p << QString::fromUtf8("\xF0\x9F\x93\xB7"); }, "00000004 D83DDCF7"},
        WriteCase{"uint32_and_int32", [](DataOutPacket& p) { p << quint32(0xDEADBEEF) << qint32(-2); },
                  "DEADBEEF FFFFFFFE"},
        WriteCase{"bools", [](DataOutPacket& p) { p << true << false; }, "01 00"},
        WriteCase{"pointf_is_two_doubles", [](DataOutPacket& p) { p << QPointF(1.5, -2.0); },
                  "3FF8000000000000 C000000000000000"},
        WriteCase{"size_is_two_int32", [](DataOutPacket& p) { p << QSize(5184, -1); }, "00001440 FFFFFFFF"},
        WriteCase{"int_list_of_three", [](DataOutPacket& p) { p << QList<int>{1, -1, 256}; },
                  "00000003 00000001 FFFFFFFF 00000100"},
        WriteCase{"string_list", [](DataOutPacket& p) { p << QList<QString>{"A", QString()}; },
                  "00000002 00000002 0041 FFFFFFFF"},
        WriteCase{"null_and_empty_bytes", [](DataOutPacket& p) { p << QByteArray() << QByteArray(""); },
                  "FFFFFFFF 00000000"},
        WriteCase{"bytes", [](DataOutPacket& p) { p << QByteArray("\xFF\xD8", 2); }, "00000002 FFD8"}),
    [](const auto& row) { return std::string(row.param.name); });

// Large frames reuse storage between packets: a frame still held elsewhere
// keeps its bytes, and a shorter frame built after a longer one carries none
// of the longer one's tail.
TEST_F(SocketPair, LargeFramesInTurnKeepExactBytes)
{
    auto frameOf = [](quint32 tag, const QByteArray& payload) {
        QByteArray frame(4, '\0');
        for (quint32 word : {tag, quint32(payload.size())})
            for (int shift = 24; shift >= 0; shift -= 8)
                frame.append(char(word >> shift));
        frame += payload;
        const quint32 body = quint32(frame.size() - 4);
        for (int i = 0; i < 4; ++i)
            frame[i] = char(body >> (24 - 8 * i));
        return frame;
    };
    const QByteArray first(300 * 1024, 'a'), second(250 * 1024, 'b'), third(200 * 1024, 'c');

    QByteArray held;
    {
        DataOutPacket packet;
        packet << quint32(1) << first;
        held = packet.bytes();  // shares the packet's storage
    }
    {
        DataOutPacket packet;
        packet << quint32(2) << second;
        EXPECT_EQ(packet.bytes().mid(4), frameOf(2, second).mid(4));
    }
    // The length is patched in only by write(): compare the bodies.
    EXPECT_EQ(held.mid(4), frameOf(1, first).mid(4));
    held.clear();
    {
        DataOutPacket packet;
        packet << quint32(3) << third;
        EXPECT_EQ(sent(packet), frameOf(3, third));
    }
    DataOutPacket small;
    small << quint32(4) << QByteArray("\xFF\xD8", 2);
    EXPECT_EQ(sent(small), hex("0000000A 00000004 00000002 FFD8"));
}

// A frame goes to the connection at once only while nothing is queued ahead
// of it: frames larger than the connection's send room, written back to back
// while the peer takes some bytes in between (so room frees up while an
// earlier frame's tail still waits in the socket), arrive whole and in the
// order written, with or without the wider room asked for on reply
// connections.
TEST_F(SocketPair, FramesBeyondTheSendRoomArriveWholeAndInOrder)
{
    for (bool wideRoom : {false, true}) {
        SCOPED_TRACE(wideRoom ? "wide room" : "default room");
        if (wideRoom)
            DataOutPacket::makeRoomForFrames(reader.get());
        const int frameBytes = wideRoom ? 5 * 1024 * 1024 : 700 * 1024;
        QByteArray expected, got;
        for (int i = 0; i < 4; ++i) {
            DataOutPacket packet;
            if (i == 3)
                packet << quint32(i);
            else
                packet << quint32(i) << QByteArray(frameBytes + i, char('a' + i));
            EXPECT_EQ(packet.write(reader.get()), qint64(packet.bytes().size()));
            expected += packet.bytes();
            // Only the peer reads here; the writing side's queue is left alone.
            writer.waitForReadyRead(20);
            got += writer.readAll();
        }
        takeFromReader(&got, expected.size());
        EXPECT_EQ(reader->bytesToWrite(), 0);
        EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
    }
}

// A large frame is sent at once only when nothing waits ahead of it on the
// connection named to go first (the callback connection of the request's
// events); otherwise it is queued whole, as a small frame always is.
TEST_F(SocketPair, LargeFrameWaitsBehindQueuedEvents)
{
    DataOutPacket event;
    event << QString("statusEvent") << quint32(1);
    event.write(&writer);  // queued until the event loop or a flush
    ASSERT_GT(writer.bytesToWrite(), 0);

    DataOutPacket frame;
    frame << QByteArray(100 * 1024, 'f');
    const qint64 size = frame.bytes().size();
    EXPECT_EQ(frame.write(reader.get(), &writer), size);
    EXPECT_EQ(reader->bytesToWrite(), size);

    // With the events gone, the next frame leaves at once.
    writer.waitForBytesWritten(1000);
    while (reader->bytesToWrite() > 0)
        ASSERT_TRUE(reader->waitForBytesWritten(1000));
    ASSERT_EQ(writer.bytesToWrite(), 0);
    // The peer takes the first frame, so the connection has room again.
    for (qint64 taken = 0; taken < size; taken += writer.readAll().size())
        ASSERT_TRUE(writer.bytesAvailable() > 0 || writer.waitForReadyRead(1000));
    DataOutPacket next;
    next << QByteArray(100 * 1024, 'n');
    EXPECT_EQ(next.write(reader.get(), &writer), qint64(next.bytes().size()));
    EXPECT_EQ(reader->bytesToWrite(), 0);

    DataOutPacket small;
    small << quint32(7);
    small.write(reader.get());
    EXPECT_EQ(reader->bytesToWrite(), qint64(small.bytes().size()));
}

// A shared value goes out byte for byte as if it had been appended: small
// and null ones are copied in, a large one is sent from its own storage, a
// later change to the caller's array does not reach the frame, a value after
// it lands behind it, and writing twice sends the same frame twice.
TEST_F(SocketPair, SharedValueSendsTheSameBytesAsAnAppendedOne)
{
    struct Row {
        const char* label;
        QByteArray value;
        bool valueAfter;
    };
    const Row rows[] = {
        {"null", QByteArray(), false},
        {"small", QByteArray("\xFF\xD8\xFF", 3), false},
        {"large", QByteArray(300 * 1024, 'p'), false},
        {"large, then a value", QByteArray(300 * 1024, 'q'), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        DataOutPacket copied;
        copied << quint32(9) << row.value;
        if (row.valueAfter)
            copied << QString("after");

        // The caller's array is the only owner of its storage.
        QByteArray caller = row.value.isNull() ? QByteArray() : QByteArray(row.value.constData(), row.value.size());
        DataOutPacket shared;
        shared << quint32(9);
        shared.appendShared(caller);
        if (!caller.isEmpty())
            caller[0] = 'X';
        if (row.valueAfter)
            shared << QString("after");

        const QByteArray expected = sent(copied);
        EXPECT_TRUE(sent(shared) == expected);
        EXPECT_TRUE(sent(shared) == expected);
        EXPECT_TRUE(shared.bytes() == expected);
    }
}

TEST_F(SocketPair, WriteToClosedSocketIsRefused)
{
    DataOutPacket packet;
    packet << quint32(1);
    QLocalSocket closed;
    EXPECT_EQ(packet.write(&closed), -1);
}

// --- reading -------------------------------------------------------------------

TEST_F(SocketPair, ReadsValuesInOrderFromHandWrittenFrame)
{
    // "Control", 0xDEADBEEF, -2, bool 0x02, double 1.5, null string, empty string
    feed(hex("0000002B 0000000E 0043006F006E00740072006F006C DEADBEEF FFFFFFFE 02 3FF8000000000000 "
             "FFFFFFFF 00000000"));
    DataInPacket packet(reader.get(), false);
    ASSERT_TRUE(packet.isValid());
    QString role, nullString("x"), emptyString;
    quint32 u = 0;
    qint32 i = 0;
    bool b = false;
    float f = 0;
    packet >> role >> u >> i >> b >> f >> nullString >> emptyString;
    EXPECT_EQ(role, "Control");
    EXPECT_EQ(u, 0xDEADBEEFu);
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(b);
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(nullString.isNull());
    EXPECT_FALSE(emptyString.isNull());
    EXPECT_TRUE(emptyString.isEmpty());
    EXPECT_EQ(reader->bytesAvailable(), 0);
}

TEST_F(SocketPair, EmptyFrameIsValidAndYieldsZeroValues)
{
    feed(hex("00000000"));
    DataInPacket packet(reader.get(), false);
    ASSERT_TRUE(packet.isValid());
    quint32 u = 7;
    qint32 i = 7;
    bool b = true;
    float f = 7;
    QString s("x");
    packet >> u >> i >> b >> f >> s;
    EXPECT_EQ(u, 0u);
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(b);
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(s.isNull());
}

TEST_F(SocketPair, ShortIntThenStringReadAsZeroAndEmpty)
{
    feed(hex("00000002 ABCD"));
    DataInPacket packet(reader.get(), false);
    ASSERT_TRUE(packet.isValid());
    qint32 i = 7;
    QString s("x");
    packet >> i >> s;
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(s.isEmpty());
}

TEST_F(SocketPair, StringCountBeyondBodyReadsNullAndConsumesTheRest)
{
    feed(hex("0000000A 00000010 00410042 0043"));
    DataInPacket packet(reader.get(), false);
    QString s("x"), after("x");
    packet >> s >> after;
    EXPECT_TRUE(s.isNull());
    EXPECT_TRUE(after.isEmpty());
}

TEST_F(SocketPair, OddStringCountReadsNullAndConsumesOnlyTheCount)
{
    feed(hex("0000000C 00000003 DEADBEEF 00000001"));
    DataInPacket packet(reader.get(), false);
    QString s("x");
    quint32 next = 0, last = 0;
    packet >> s >> next >> last;
    EXPECT_TRUE(s.isNull());
    EXPECT_EQ(next, 0xDEADBEEFu);
    EXPECT_EQ(last, 1u);
}

TEST_F(SocketPair, IncompletePacketLeavesVariablesAlone)
{
    feed(hex("00000008 0000"));
    DataInPacket packet(reader.get(), false);
    EXPECT_FALSE(packet.isValid());
    quint32 u = 42;
    QString s("kept");
    packet >> u >> s;
    EXPECT_EQ(u, 42u);
    EXPECT_EQ(s, "kept");
}

// --- stream shape ----------------------------------------------------------------

TEST_F(SocketPair, FrameCutAtEveryByteIsTakenOnlyWhenWhole)
{
    const QByteArray whole = hex("00000012 0000000E 0043006F006E00740072006F006C");
    for (int cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        feed(whole.left(cut));
        {
            DataInPacket early(reader.get(), false);
            EXPECT_FALSE(early.isValid());
            EXPECT_EQ(reader->bytesAvailable(), cut);
        }
        feed(whole.mid(cut));
        DataInPacket packet(reader.get(), false);
        ASSERT_TRUE(packet.isValid());
        QString role;
        packet >> role;
        EXPECT_EQ(role, "Control");
        EXPECT_EQ(reader->bytesAvailable(), 0);
    }
}

TEST_F(SocketPair, TwoFramesInOneReadAreTakenOneAtATime)
{
    feed(hex("00000004 00000001 00000004 00000002"));
    quint32 first = 0, second = 0;
    {
        DataInPacket packet(reader.get(), false);
        ASSERT_TRUE(packet.isValid());
        packet >> first;
        EXPECT_EQ(reader->bytesAvailable(), 8);
    }
    DataInPacket packet(reader.get(), false);
    ASSERT_TRUE(packet.isValid());
    packet >> second;
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
}

TEST_F(SocketPair, UnacceptableLengthsLeaveEveryByte)
{
    const QByteArray negative = hex("FFFFFFFF 00000001");
    QByteArray oversized(4, '\0');
    const qint32 tooLong = DataInPacket::MaxBodyLength + 1;
    oversized[0] = char(tooLong >> 24);
    oversized[1] = char(tooLong >> 16);
    oversized[2] = char(tooLong >> 8);
    oversized[3] = char(tooLong);
    oversized += QByteArray(64, 'x');
    for (const QByteArray& bytes : {negative, oversized}) {
        feed(bytes);
        DataInPacket packet(reader.get(), false);
        EXPECT_FALSE(packet.isValid());
        EXPECT_EQ(reader->readAll(), bytes);
    }
}

TEST_F(SocketPair, LargestAcceptedBodyIsTaken)
{
    const QByteArray body(DataInPacket::MaxBodyLength, 'a');
    QByteArray header(4, '\0');
    header[1] = char(DataInPacket::MaxBodyLength >> 16);
    feed(header + body);
    DataInPacket packet(reader.get(), false);
    EXPECT_TRUE(packet.isValid());
    EXPECT_EQ(reader->bytesAvailable(), 0);
}

TEST_F(SocketPair, PacketLeavesItsSocketsChildrenWhenDestroyed)
{
    const int before = reader->children().size();
    {
        DataInPacket packet(reader.get(), false);
        EXPECT_EQ(reader->children().size(), before + 1);
    }
    EXPECT_EQ(reader->children().size(), before);
}

TEST_F(SocketPair, WaitModeTakesAFrameThatArrivesLater)
{
    feed(hex("00000004"));
    writer.write(hex("0000002A"));
    writer.flush();
    DataInPacket packet(reader.get(), true);
    ASSERT_TRUE(packet.isValid());
    quint32 v = 0;
    packet >> v;
    EXPECT_EQ(v, 42u);
}

}  // namespace
