// The Canon request handler's wire protocol and event pump, against a back
// end that records what reaches it.
#include "canonedshandler.h"
#include "canonedsinterface.h"
#include "helperclient.h"
#include "wire.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using klhost::Reader;
using klhost::Value;

namespace {

// Stands in for the SDK back end and records each call with its arguments in calls, in arrival
// order; the public fields set what initializeSDK, terminateSDK and getSettingOptions return, so
// each test picks the back end's answers.
class RecordingBackEnd : public CanonEdsInterface {
public:
    // Returned by initializeSDK; the pump tests make it nonzero to have the start fail, and then
    // expect no getEvents call at all.
    quint32 initializeResult = 0;
    quint32 terminateResult = 0;
    int getEventsCalls = 0;
    // Stays -1 until terminateSDK runs; it then holds getEventsCalls at that moment, so any tick
    // after the stop shows up as a later, larger getEventsCalls.
    int getEventsAtTerminate = -1;
    QList<int> options;
    QStringList calls;
    // Whose timers count as the pump, and how many it had when the SDK was
    // told to stop.
    QObject* pumpOwner = nullptr;
    // -1 means terminateSDK has not run with pumpOwner set.
    int pumpsAtTerminate = -1;
    // -1 shows setLiveViewPosition never ran; otherwise these hold the floats exactly as the back
    // end received them.
    float x = -1;
    float y = -1;
    qint32 focusStep = 0;

    quint32 initializeSDK() override
    {
        calls << "initializeSDK";
        return initializeResult;
    }
    // The snapshots are taken inside the call rather than after it returns, so a test can tell the
    // pump was stopped before the SDK was stopped.
    quint32 terminateSDK() override
    {
        calls << "terminateSDK";
        getEventsAtTerminate = getEventsCalls;
        if (pumpOwner)
            pumpsAtTerminate = QAbstractEventDispatcher::instance()->registeredTimers(pumpOwner).size();
        return terminateResult;
    }
    // Always returns 0 and only counts; the count is how the tests see the pump tick.
    quint32 getEvents() override
    {
        ++getEventsCalls;
        return 0;
    }
    // Answers 130 every time; the tests send closeSession last and wait for this reply, which can
    // only arrive after the handler has worked through every earlier frame.
    quint32 closeSession(quint32 session) override
    {
        calls << QString("closeSession %1").arg(session);
        return 130;
    }
    // QString::arg renders the bool as a number, so true is recorded as "setLiveViewZoom 1".
    void setLiveViewZoom(quint32, bool on) override { calls << QString("setLiveViewZoom %1").arg(on); }
    void setLiveViewPosition(quint32, float px, float py) override
    {
        calls << "setLiveViewPosition";
        x = px;
        y = py;
    }
    void extendShutdownTimer(quint32) override { calls << "extendShutdownTimer"; }
    void driveFocus(quint32, int step) override
    {
        calls << "driveFocus";
        focusStep = step;
    }
    QList<int> getSettingOptions(quint32, quint32 id) override
    {
        // The id goes into the record as unpadded lowercase hex, so 0x100 is recorded as
        // "getSettingOptions 0x100".
        calls << QString("getSettingOptions 0x%1").arg(id, 0, 16);
        return options;
    }
};

// Sets up one local server in a temporary directory with two client connections; the first becomes
// the request channel and the second the callback channel, and their server ends are handed to a
// handler built on the recording back end.
class CanonHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        klhost::ensureApplication();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.listen(dir.filePath("h")));
        // The order matters: serverSide fills in connection order, so index 0 must be the request
        // channel and index 1 the callback channel.
        requests = connectOne();
        callbacks = connectOne();
        handler = std::make_unique<CanonEdsHandler>(&backEnd, nullptr);
        // With pumpOwner set, terminateSDK counts the handler's own timers at the moment it runs.
        backEnd.pumpOwner = handler.get();
        handler->setSocket(serverSide[0]);
        handler->setCallbackSocket(serverSide[1]);
    }

    // Waits up to 5 s for each side and appends the accepted server end to serverSide; it uses
    // EXPECT rather than ASSERT, so SetUp goes on after a failed connection.
    std::unique_ptr<QLocalSocket> connectOne()
    {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(server.fullServerName());
        EXPECT_TRUE(client->waitForConnected(5000));
        EXPECT_TRUE(server.waitForNewConnection(5000));
        serverSide << server.nextPendingConnection();
        return client;
    }

    // Writes one length-framed request and flushes it; the handler only reads it once the event
    // loop runs, in spin or frameOn.
    void send(const QString& method, const QList<Value>& args = {})
    {
        requests->write(klhost::frame(klhost::encodeBody(method, args)));
        requests->flush();
    }

    // Runs the event loop until the predicate holds or 5 s pass.
    template <class Pred>
    bool spin(Pred done, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    // The predicate is never true, so this always runs for the full ms and lets any stray timer
    // ticks happen.
    void spinFor(int ms)
    {
        spin([] { return false; }, ms);
    }

    // Next whole frame on a client socket, if one arrives.
    bool frameOn(QLocalSocket* socket, QByteArray* body)
    {
        // A frame is a 4-byte big-endian length and then that many body bytes; peek leaves the
        // header unread until the whole body is buffered, so a partial frame is never consumed.
        // For example, a header of 00 00 00 08 needs 12 bytes available.
        bool got = spin([&] {
            // A zero timeout pulls in whatever data is pending without blocking the loop.
            socket->waitForReadyRead(0);
            if (socket->bytesAvailable() < 4)
                return false;
            QByteArray head = socket->peek(4);
            qint32 len = qint32((quint8(head[0]) << 24) | (quint8(head[1]) << 16) |
                                (quint8(head[2]) << 8) | quint8(head[3]));
            return socket->bytesAvailable() >= 4 + len;
        });
        if (!got)
            return false;
        QByteArray head = socket->read(4);
        *body = socket->read(qint32((quint8(head[0]) << 24) | (quint8(head[1]) << 16) |
                                    (quint8(head[2]) << 8) | quint8(head[3])));
        return true;
    }

    // The handler's running timers: the pump is its only one.
    QList<QAbstractEventDispatcher::TimerInfo> pumps()
    {
        return QAbstractEventDispatcher::instance()->registeredTimers(handler.get());
    }

    // Checks the pump's interval of 100 ms and its coarse timer type; the ASSERT only leaves this
    // helper, so the calling test goes on.
    void expectOnePump()
    {
        const QList<QAbstractEventDispatcher::TimerInfo> running = pumps();
        ASSERT_EQ(running.size(), 1);
        EXPECT_EQ(running[0].interval, 100);
        EXPECT_EQ(running[0].timerType, Qt::CoarseTimer);
    }

    // Replies come back on the same connection the requests went out on; after a timeout the
    // expectation fails and the body is empty.
    QByteArray reply()
    {
        QByteArray body;
        EXPECT_TRUE(frameOn(requests.get(), &body));
        return body;
    }

    // Members are destroyed in reverse order, so handler goes before backEnd, whose address it was
    // given.
    RecordingBackEnd backEnd;
    QTemporaryDir dir;
    QLocalServer server;
    QList<QLocalSocket*> serverSide;
    std::unique_ptr<QLocalSocket> requests;
    std::unique_ptr<QLocalSocket> callbacks;
    std::unique_ptr<CanonEdsHandler> handler;
};

// The four methods without a reply must write nothing at all: the first frame read has to be
// closeSession's lone u32, and no bytes may follow it.
TEST_F(CanonHandler, NoReplyMethodsLeaveNoGap)
{
    send("setLiveViewZoom", {Value::u32(7), Value::boolean(true)});
    send("setLiveViewPosition", {Value::u32(7), Value::dbl(0.5), Value::dbl(0.25)});
    send("extendShutdownTimer", {Value::u32(7)});
    // -3 checks that a signed i32 argument arrives at the back end as a negative step.
    send("driveFocus", {Value::u32(7), Value::i32(-3)});
    send("closeSession", {Value::u32(9)});
    Reader r(reply());
    EXPECT_EQ(r.u32(), 130u);
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(backEnd.calls, QStringList({"setLiveViewZoom 1", "setLiveViewPosition",
                                          "extendShutdownTimer", "driveFocus", "closeSession 9"}));
    EXPECT_EQ(backEnd.focusStep, -3);
    EXPECT_EQ(requests->bytesAvailable(), 0);
}

// 0.5 and 0.25 are exact in float, so an exact comparison is valid after the narrowing.
TEST_F(CanonHandler, PositionDoublesReachTheBackEndAsFloats)
{
    send("setLiveViewPosition", {Value::u32(1), Value::dbl(0.5), Value::dbl(0.25)});
    send("closeSession", {Value::u32(1)});
    // The reply is read only to wait until both frames have been handled.
    reply();
    EXPECT_EQ(backEnd.x, 0.5f);
    EXPECT_EQ(backEnd.y, 0.25f);
}

// "InitializeSDK" differs only in case: the back end records nothing for it and no reply frame
// comes for it, so the first frame read belongs to closeSession.
TEST_F(CanonHandler, MethodNamesAreCaseSensitive)
{
    send("InitializeSDK");
    send("closeSession", {Value::u32(4)});
    Reader r(reply());
    EXPECT_EQ(r.u32(), 130u);
    EXPECT_EQ(backEnd.calls, QStringList({"closeSession 4"}));
}

struct OptionsRow {
    const char* label;
    QList<int> options;
};

void PrintTo(const OptionsRow& row, std::ostream* os) { *os << row.label; }

class CanonHandlerOptions : public CanonHandler, public ::testing::WithParamInterface<OptionsRow> {};

// The expected body is the count followed by each value, all as 4-byte big-endian, with nothing
// else; an empty list gives just 00000000. The bodies are compared as hex so that a failure prints
// readable bytes.
TEST_P(CanonHandlerOptions, RepliesCountThenInt32Values)
{
    backEnd.options = GetParam().options;
    send("getSettingOptions", {Value::u32(1), Value::u32(0x100)});
    QByteArray body = reply();
    QByteArray expected;
    // The cast through quint32 turns -1 into ffffffff rather than extending the sign any further.
    auto be32 = [&](qint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            expected.append(char((quint32(v) >> shift) & 0xff));
    };
    be32(GetParam().options.size());
    for (int v : GetParam().options)
        be32(v);
    EXPECT_EQ(body.toHex(), expected.toHex());
    EXPECT_EQ(backEnd.calls, QStringList({"getSettingOptions 0x100"}));
}

INSTANTIATE_TEST_SUITE_P(Lists, CanonHandlerOptions,
                         ::testing::Values(OptionsRow{"empty", {}},
                                           OptionsRow{"negative_and_large", {-1, 0x2f051f, 7}}),
                         [](const ::testing::TestParamInfo<OptionsRow>& row) {
                             return std::string(row.param.label);
                         });

// A successful initializeSDK must start the pump; two getEvents calls show it ticks more than
// once, and 350 ms with no calls after the stop spans more than three 100 ms intervals.
TEST_F(CanonHandler, StartedPumpTicksAndStopsBeforeTheSdkStops)
{
    send("initializeSDK");
    EXPECT_EQ(Reader(reply()).u32(), 0u);
    ASSERT_TRUE(spin([&] { return backEnd.getEventsCalls >= 2; }));
    expectOnePump();
    send("terminateSDK");
    EXPECT_EQ(Reader(reply()).u32(), 0u);
    // Gone already while the SDK stops, not only afterwards.
    EXPECT_EQ(backEnd.pumpsAtTerminate, 0);
    int atTerminate = backEnd.getEventsAtTerminate;
    spinFor(350);
    EXPECT_EQ(backEnd.getEventsCalls, atTerminate);
}

// One scenario for the pump: what initializeSDK answers, how many times it is sent, what
// terminateSDK answers, and how many pump timers are expected.
struct PumpRow {
    const char* label;
    quint32 initializeResult;
    int starts;
    quint32 terminateResult;
    int pumps;  // pump timers running after the starts
};

void PrintTo(const PumpRow& row, std::ostream* os) { *os << row.label; }

class CanonPump : public CanonHandler, public ::testing::WithParamInterface<PumpRow> {};

// A second timer would tick unseen once its id is overwritten, so the timers
// themselves are counted; and no tick may follow the stop.
TEST_P(CanonPump, OneTimerAtMostAndNoTickAfterTheStop)
{
    // The rows cover a start sent twice, which must still leave one timer; a start that fails,
    // which must leave none; and a stop that fails, after which the pump must still be gone.
    const PumpRow& row = GetParam();
    backEnd.initializeResult = row.initializeResult;
    backEnd.terminateResult = row.terminateResult;
    for (int i = 0; i < row.starts; ++i) {
        send("initializeSDK");
        EXPECT_EQ(Reader(reply()).u32(), row.initializeResult);
    }
    if (row.pumps == 1) {
        expectOnePump();
    } else {
        EXPECT_TRUE(pumps().isEmpty());
    }
    spinFor(250);
    // Only a failed start is checked for zero getEvents calls, since a running pump ticks during
    // the 250 ms.
    if (row.initializeResult != 0) {
        EXPECT_EQ(backEnd.getEventsCalls, 0);
    }
    send("terminateSDK");
    EXPECT_EQ(Reader(reply()).u32(), row.terminateResult);
    // This holds for every row, including stop_fails, where terminateSDK returns nonzero.
    EXPECT_EQ(backEnd.pumpsAtTerminate, 0);
    EXPECT_TRUE(pumps().isEmpty());
    int atTerminate = backEnd.getEventsAtTerminate;
    spinFor(350);
    EXPECT_EQ(backEnd.getEventsCalls, atTerminate);
}

INSTANTIATE_TEST_SUITE_P(Starts, CanonPump,
                         ::testing::Values(PumpRow{"started_twice", 0, 2, 0, 1},
                                           PumpRow{"start_failed", 0x61, 1, 0, 0},
                                           PumpRow{"stop_fails", 0, 1, 0x2, 1}),
                         [](const ::testing::TestParamInfo<PumpRow>& row) {
                             return std::string(row.param.label);
                         });

// Events raised while the callback socket is gone are dropped, not queued. Once the request
// channel's server end is set as the callback socket, only the later propertyEvent comes through,
// on the requests client, as its name string followed by three u32 values.
TEST_F(CanonHandler, EventsWithoutCallbackConnectionAreDropped)
{
    delete serverSide[1];
    emit backEnd.stateEvent(0x301, 0);
    emit backEnd.newCameraAdded();
    handler->setCallbackSocket(serverSide[0]);  // nothing was queued for later
    emit backEnd.propertyEvent(0x101, 0x406, 0);
    QByteArray body;
    ASSERT_TRUE(frameOn(requests.get(), &body));
    Reader r(body);
    EXPECT_EQ(r.str(), "propertyEvent");
    EXPECT_EQ(r.u32(), 0x101u);
    EXPECT_EQ(r.u32(), 0x406u);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_TRUE(r.atEnd());
    // No further frame follows, so neither of the earlier events was delivered late.
    EXPECT_EQ(requests->bytesAvailable(), 0);
}

}  // namespace
