// Live view of the Canon helper: starting and stopping, frames, the zoom wish,
// the zoom position and the focus drive, asserted on what the camera was told.
#include "canonsession.h"

#include <cmath>
#include <cstring>
#include <limits>

using klhost::Value;

namespace {

// Live view running to the host, frames ready at once.
const char* liveViewOn =
    R"({"cameras":[{"description":"Canon EOS 60D","liveView":{"notReadyFrames":0},
        "properties":{"0x501":1,"0x500":2}}]})";

class CanonLiveView : public CanonSession {
protected:
    QByteArray frame() { return call("getLiveView", {Value::u32(session)}).bytes(); }
    // Property writes after the mark as "id=value", in order.
    QStringList writes()
    {
        QStringList all;
        for (const JournalCall& c : journal("EdsSetPropertyData"))
            all << QString("0x%1=%2").arg(c.u("property"), 0, 16).arg(c.args.value("value").toVariant().toString());
        return all;
    }
    QList<quint32> commands()
    {
        QList<quint32> all;
        for (const JournalCall& c : journal("EdsSendCommand"))
            all << c.u("command");
        return all;
    }
};

struct StartRow {
    const char* label;
    const char* properties;
    quint32 result;
    QStringList writes;
    QList<quint32> commands;
};

std::ostream& operator<<(std::ostream& os, const StartRow& row) { return os << row.label; }

class CanonLiveViewStart : public CanonLiveView, public ::testing::WithParamInterface<StartRow> {};

TEST_P(CanonLiveViewStart, SwitchesOutputToTheHost)
{
    const StartRow& row = GetParam();
    begin(QString(R"({"cameras":[{"description":"Canon EOS 60D","properties":%1}]})")
              .arg(row.properties));
    EXPECT_EQ(callU32("startLiveView", {Value::u32(session)}), row.result);
    EXPECT_EQ(writes(), row.writes);
    EXPECT_EQ(commands(), row.commands);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, CanonLiveViewStart,
    ::testing::Values(
        StartRow{"Off", R"({"0x501":0})", 0, {"0x504=0", "0x501=1", "0x500=2", "0x507=1"}, {0x102}},
        StartRow{"AlreadyOn", R"({"0x501":1,"0x500":1})", 0, {"0x504=0", "0x500=2", "0x507=1"}, {}},
        StartRow{"ExposureModeAbove8", R"({"0x400":9})", 134, {}, {}},
        StartRow{"ExposureMode8", R"({"0x400":8,"0x501":1})", 0, {"0x504=0", "0x500=2", "0x507=1"}, {}}),
    RowName());

TEST_F(CanonLiveView, StartFailingToSwitchOnStillSendsTheStartCommand)
{
    begin(R"({"faults":[{"call":"EdsSetPropertyData","code":"0x31","match":"0x501"}]})");
    EXPECT_EQ(callU32("startLiveView", {Value::u32(session)}), 0x31u);
    EXPECT_EQ(logCount("error setting evf mode 0x31"), 1);
    EXPECT_EQ(commands(), QList<quint32>({0x102}));
    EXPECT_TRUE(journal("EdsSetPropertyData", 0x500).isEmpty());
}

TEST_F(CanonLiveView, StopTakesOnlyTheHostOut)
{
    begin(R"({"cameras":[{"description":"Canon EOS 60D","properties":{"0x501":1,"0x500":3}}]})");
    EXPECT_EQ(callU32("stopLiveView", {Value::u32(session)}), 0u);
    EXPECT_EQ(writes(), QStringList({"0x500=1"}));
    // No longer to the host: no frame and no camera call for one.
    mark();
    EXPECT_TRUE(frame().isNull());
    EXPECT_TRUE(journal("EdsCreateMemoryStream").isEmpty());
}

TEST_F(CanonLiveView, StreamIsSizedByTheLargestFrameSoFar)
{
    begin(liveViewOn);
    const QByteArray first = frame();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first.startsWith("\xFF\xD8"));
    const QByteArray second = frame();
    ASSERT_FALSE(second.isNull());

    QList<JournalCall> streams = journal("EdsCreateMemoryStream");
    QList<JournalCall> fetched = journal("EdsDownloadEvfImage");
    ASSERT_EQ(streams.size(), 2);
    ASSERT_EQ(fetched.size(), 2);
    EXPECT_EQ(streams[0].u("size"), 0u);
    EXPECT_EQ(qint64(streams[1].u("size")), qint64(first.size()));
    EXPECT_EQ(fetched[0].out.value("length").toInt(), first.size());
    // Every stream and image given back.
    EXPECT_EQ(journal("EdsRelease").size(), 4);
}

// Frames large enough to leave straight from the camera's stream arrive whole,
// one reply per request, and the stream and image are still given back.
TEST_F(CanonLiveView, LargeFramesArriveWholeAndInStep)
{
    constexpr int frameBytes = 700 * 1024;
    begin(QString(R"({"cameras":[{"description":"Canon EOS 60D","liveView":{"notReadyFrames":0,"frameBytes":%1},
        "properties":{"0x501":1,"0x500":2}}]})")
              .arg(frameBytes));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QByteArray picture = frame();
        ASSERT_EQ(picture.size(), frameBytes);
        EXPECT_TRUE(picture.startsWith("\xFF\xD8"));
        const int end = picture.indexOf("\xFF\xD9");
        ASSERT_GT(end, 0);
        EXPECT_EQ(picture.mid(end + 2), QByteArray(frameBytes - end - 2, '\0'));
        EXPECT_FALSE(call("isLiveViewZoom", {Value::u32(session)}).boolean());
    }
    EXPECT_EQ(journal("EdsRelease").size(), 6);
}

TEST_F(CanonLiveView, NoFrameReadyIsQuiet)
{
    begin(R"({"cameras":[{"description":"Canon EOS 60D","liveView":{"notReadyFrames":1},
             "properties":{"0x501":1,"0x500":1}}]})");
    ASSERT_EQ(callU32("startLiveView", {Value::u32(session)}), 0u);
    EXPECT_TRUE(frame().isNull());
    EXPECT_EQ(journal("EdsDownloadEvfImage").value(0).result, 0xA102);
    EXPECT_EQ(logCount("Could not download image"), 0);
    EXPECT_FALSE(frame().isNull());
}

TEST_F(CanonLiveView, ZoomWishMadeWhileOffIsCarriedOutByTheFirstFrame)
{
    begin(R"({"cameras":[{"description":"Canon EOS 60D","liveView":{"notReadyFrames":0}}]})");
    send("setLiveViewZoom", {Value::u32(session), Value::boolean(true)});
    EXPECT_TRUE(journal("EdsSetPropertyData", 0x507).isEmpty());

    ASSERT_EQ(callU32("startLiveView", {Value::u32(session)}), 0u);
    mark();
    EXPECT_TRUE(frame().isNull());
    EXPECT_EQ(logCount("Trying to set live view zoom to 1"), 1);
    EXPECT_EQ(writes(), QStringList({"0x507=5"}));
    EXPECT_FALSE(frame().isNull());
    EXPECT_TRUE(call("isLiveViewZoom", {Value::u32(session)}).boolean());
}

struct PositionRow {
    const char* label;
    double x;
    double y;
    qint32 cameraX;
    qint32 cameraY;
};

std::ostream& operator<<(std::ostream& os, const PositionRow& row) { return os << row.label; }

class CanonZoomPosition : public CanonLiveView, public ::testing::WithParamInterface<PositionRow> {};

// The model's full live-view space is 5184 x 3456.
TEST_P(CanonZoomPosition, IsWrittenInCameraCoordinates)
{
    const PositionRow& row = GetParam();
    begin(liveViewOn);
    send("setLiveViewPosition", {Value::u32(session), Value::dbl(row.x), Value::dbl(row.y)});
    QList<JournalCall> set = journal("EdsSetPropertyData", 0x508);
    ASSERT_EQ(set.size(), 1);
    const QByteArray bytes = QByteArray::fromHex(set[0].args.value("value").toString().toLatin1());
    ASSERT_EQ(bytes.size(), 8);
    qint32 point[2];
    std::memcpy(point, bytes.constData(), 8);
    EXPECT_EQ(point[0], row.cameraX);
    EXPECT_EQ(point[1], row.cameraY);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CanonZoomPosition,
    ::testing::Values(PositionRow{"Origin", 0.1, 0.1, 0, 0},
                      PositionRow{"Middle", 0.6, 0.6, 2592, 1728},
                      PositionRow{"BeyondBothEnds", 1.5, -0.5, 5184, 0},
                      PositionRow{"FarBeyond", 1e30, -1e30, 5184, 0},
                      PositionRow{"NotANumber", std::nan(""), std::nan(""), 0, 0}),
    RowName());

TEST_F(CanonLiveView, PositionIsNotWrittenWhileLiveViewIsOff)
{
    begin(R"({})");
    send("setLiveViewPosition", {Value::u32(session), Value::dbl(0.5), Value::dbl(0.5)});
    EXPECT_TRUE(journal("EdsSetPropertyData").isEmpty());
}

TEST_F(CanonLiveView, PositionReadsBackFromTheLastFrame)
{
    begin(R"({"cameras":[{"description":"Canon EOS 60D","liveView":{"notReadyFrames":0},
             "properties":{"0x501":1,"0x500":2,"0x508":[4666,0]}}]})");
    // Before any frame: the camera's origin.
    QPointF before = call("getLiveViewPosition", {Value::u32(session)}).pointF();
    EXPECT_EQ(before.y(), double(0.1f));
    ASSERT_FALSE(frame().isNull());
    QPointF read = call("getLiveViewPosition", {Value::u32(session)}).pointF();
    EXPECT_EQ(read.x(), 1.0);
    EXPECT_EQ(read.y(), double(0.1f));
}

struct FocusRow {
    const char* label;
    qint32 step;
    quint32 drive;
};

std::ostream& operator<<(std::ostream& os, const FocusRow& row) { return os << row.label; }

class CanonFocus : public CanonLiveView, public ::testing::WithParamInterface<FocusRow> {};

TEST_P(CanonFocus, SendsTheDriveValueOfTheStep)
{
    const FocusRow& row = GetParam();
    begin(liveViewOn);
    send("driveFocus", {Value::u32(session), Value::i32(row.step)});
    QList<JournalCall> sent = journal("EdsSendCommand", 0x103);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].u("param"), row.drive);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CanonFocus,
    ::testing::Values(FocusRow{"Zero", 0, 0x8001}, FocusRow{"FourOutOfRange", 4, 0x8001},
                      FocusRow{"MinusSevenOutOfRange", -7, 0x8001},
                      FocusRow{"MinusThree", -3, 0x8003}, FocusRow{"MinusOne", -1, 0x8001},
                      FocusRow{"Three", 3, 0x3}),
    RowName());

TEST_F(CanonLiveView, ShutdownTimerIsExtendedOnlyForAnOpenSession)
{
    begin(R"({})");
    send("extendShutdownTimer", {Value::u32(session + 7)});
    EXPECT_TRUE(journal("EdsSendCommand").isEmpty());
    EXPECT_EQ(logCount("kEdsCameraCommand_ExtendShutDownTimer"), 0);
    send("extendShutdownTimer", {Value::u32(session)});
    EXPECT_EQ(commands(), QList<quint32>({1}));
    EXPECT_EQ(logCount("kEdsCameraCommand_ExtendShutDownTimer 0x0"), 1);
}

}  // namespace
