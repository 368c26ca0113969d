// Which work of the Canon helper opens an autorelease pool of its own and
// which runs in the pool of the pass over the request connection, read from
// the pool depth the simulator journals with every SDK call. A pool missing
// from an operation, or one too many, changes the depth of all its calls.

#include "canonprocesstest.h"

#include <QJsonDocument>

#include <algorithm>
#include <functional>

using namespace klhost;

namespace {

// Live view runs to the host, so the zoom and position requests reach the camera.
const char kCamera[] = R"({"cameras":[{"id":1,"description":"Canon EOS 60D",
    "liveView":{"notReadyFrames":0},"properties":{"0x501":1,"0x500":2}}]})";

// A request pass runs in one pool; an operation with a pool of its own adds one.
constexpr int kPassPool = 1;
constexpr int kOwnPool = 2;

class CanonPools : public CanonProcessTest {
protected:
    // The highest seq so far, 0 when there is none. Handler lines carry
    // higher numbers than the call they ran in, whose line follows them.
    qint64 lastLine() const
    {
        qint64 last = 0;
        for (const QJsonObject& line : journal())
            last = qMax(last, seqOf(line));
        return last;
    }

    QList<QJsonObject> linesAfter(qint64 seq) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& line : journal())
            if (seqOf(line) > seq)
                found << line;
        return found;
    }

    static void expectDepth(const QList<QJsonObject>& lines, int depth)
    {
        for (const QJsonObject& line : lines)
            EXPECT_EQ(line.value("pool").toInt(), depth)
                << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
    }
};

struct PoolRow {
    const char* method;
    bool session;  // a session is opened before the request
    std::function<QList<Value>(quint32 session)> args;
    bool replies;
    int depth;  // pool depth of every SDK call the request makes
};

void PrintTo(const PoolRow& row, std::ostream* os) { *os << row.method; }

class CanonRequestPool : public CanonPools, public ::testing::WithParamInterface<PoolRow> {};

// The SDK is not started, so no pump step runs between the requests: every
// journal line after the mark is the request's own.
TEST_P(CanonRequestPool, EveryCallOfTheRequestRunsAtItsDepth)
{
    const PoolRow& row = GetParam();
    start(kCamera);
    quint32 session = 0;
    if (row.session) {
        session = callU32("openSession", {Value::str("Canon EOS 60D")});
        ASSERT_NE(session, 0u);
    }
    const qint64 mark = lastLine();
    if (row.replies) {
        ASSERT_TRUE(helper().call(row.method, row.args(session)).has_value());
    } else {
        ASSERT_TRUE(helper().send(row.method, row.args(session)));
        // Answered without any SDK call, after the request before it has run.
        ASSERT_TRUE(helper().call("isLiveViewZoom", {Value::u32(session)}).has_value());
    }
    const QList<QJsonObject> lines = linesAfter(mark);
    ASSERT_FALSE(lines.isEmpty()) << "the request reached no SDK call";
    expectDepth(lines, row.depth);
}

QList<Value> none(quint32)
{
    return {};
}

QList<Value> sessionOnly(quint32 session)
{
    return {Value::u32(session)};
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CanonRequestPool,
    ::testing::Values(
        PoolRow{"initializeSDK", false, none, true, kPassPool},
        PoolRow{"terminateSDK", false, none, true, kPassPool},
        PoolRow{"getCameraList", false, none, true, kPassPool},
        PoolRow{"openSession", false,
                [](quint32) { return QList<Value>{Value::str("Canon EOS 60D")}; }, true, kOwnPool},
        PoolRow{"closeSession", true, sessionOnly, true, kOwnPool},
        PoolRow{"getEvents", false, none, true, kOwnPool},
        PoolRow{"preCaptureImage", true,
                [](quint32 s) {
                    return QList<Value>{Value::u32(s), Value::str("shot"), Value::boolean(true)};
                },
                true, kOwnPool},
        PoolRow{"startLiveView", true, sessionOnly, true, kOwnPool},
        PoolRow{"stopLiveView", true, sessionOnly, true, kOwnPool},
        PoolRow{"getLiveView", true, sessionOnly, true, kOwnPool},
        PoolRow{"setLiveViewZoom", true,
                [](quint32 s) { return QList<Value>{Value::u32(s), Value::boolean(true)}; }, false,
                kPassPool},
        PoolRow{"setLiveViewPosition", true,
                [](quint32 s) {
                    return QList<Value>{Value::u32(s), Value::dbl(0.5), Value::dbl(0.5)};
                },
                false, kPassPool},
        PoolRow{"extendShutdownTimer", true, sessionOnly, false, kPassPool},
        PoolRow{"driveFocus", true,
                [](quint32 s) { return QList<Value>{Value::u32(s), Value::i32(2)}; }, false,
                kPassPool},
        PoolRow{"getFirmwareVersion", true, sessionOnly, true, kPassPool},
        PoolRow{"getSettingOptions", true,
                [](quint32 s) { return QList<Value>{Value::u32(s), Value::u32(0x402)}; }, true,
                kPassPool},
        PoolRow{"getSetting", true,
                [](quint32 s) { return QList<Value>{Value::u32(s), Value::u32(0x402)}; }, true,
                kPassPool},
        PoolRow{"setSetting", true,
                [](quint32 s) {
                    return QList<Value>{Value::u32(s), Value::u32(0x402), Value::u32(0x50)};
                },
                true, kPassPool}),
    [](const ::testing::TestParamInfo<PoolRow>& row) { return std::string(row.param.method); });

// The capture runs in its own pool inside the pass, the SDK step at its end
// included; the download it leads to runs later from a queued call, in a pool
// of its own outside any pass.
TEST_F(CanonPools, CaptureNestsItsPoolAndTheDownloadHasItsOwnOutsideThePass)
{
    start(R"({"cameras":[{"id":1,"description":"Canon EOS 60D",
        "files":[{"name":"IMG_%04d.JPG","size":900}]}]})");
    const quint32 session = callU32("openSession", {Value::str("Canon EOS 60D")});
    ASSERT_NE(session, 0u);
    const qint64 mark = lastLine();
    EXPECT_EQ(callU32("captureImage", {Value::u32(session), Value::str(path("pooled"))}), 0u);
    ASSERT_TRUE(waitUntil([&] { return !helper().logLines("Download complete").isEmpty(); }));

    // No pump runs: the capture's own step is the only one. Its line follows
    // those of the handlers it ran, so in file order it ends the capture.
    ASSERT_EQ(calls("EdsGetEvent", mark).size(), 1);
    QList<QJsonObject> capture;
    QList<QJsonObject> download;
    bool captured = false;
    for (const QJsonObject& line : linesAfter(mark)) {
        (captured ? download : capture) << line;
        captured = captured || line.value("call") == "EdsGetEvent";
    }
    ASSERT_FALSE(calls("callback", mark).isEmpty());  // the object event, inside the step
    ASSERT_EQ(capture.last().value("call").toString(), "EdsGetEvent");
    expectDepth(capture, kOwnPool);
    ASSERT_TRUE(std::any_of(download.begin(), download.end(),
                            [](const QJsonObject& line) { return line.value("call") == "EdsDownload"; }));
    expectDepth(download, kPassPool);
}

// Pump steps come from the timer, outside any pass, each in its own pool; the
// handlers the SDK calls during a step run in it too.
TEST_F(CanonPools, PumpStepsRunInTheirOwnPoolOutsideAnyPass)
{
    start(kCamera);
    ASSERT_EQ(callU32("initializeSDK"), 0u);
    const qint64 mark = lastLine();
    ASSERT_TRUE(control({{"cmd", "plug"}, {"camera", QJsonObject{{"description", "Canon EOS 7D"}}}})
                    .value("ok")
                    .toBool());
    ASSERT_TRUE(waitUntil([&] { return calls("EdsGetEvent", mark).size() >= 3; }));
    ASSERT_FALSE(calls("callback", mark).isEmpty());
    expectDepth(linesAfter(mark), kPassPool);
}

}  // namespace
