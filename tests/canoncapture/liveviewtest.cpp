// Live view of the Canon helper: starting and stopping, frames, the zoom wish,
// the zoom position and the focus drive, asserted on what the camera was told.
#include "canonsession.h"

#include <QHash>
#include <QJsonDocument>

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
    const char* fault;  // an SDK call that fails once during the start, or null
    quint32 savedDof;   // depth-of-field preview the host set before, 0 for none
    quint32 result;
    const char* line;   // the log line of the start, or null for none
    QStringList writes;
    QList<quint32> commands;
};

void PrintTo(const StartRow& row, std::ostream* os) { *os << row.label; }

class CanonLiveViewStart : public CanonLiveView, public ::testing::WithParamInterface<StartRow> {};

TEST_P(CanonLiveViewStart, SwitchesOutputToTheHost)
{
    const StartRow& row = GetParam();
    begin(QString(R"({"cameras":[{"description":"Canon EOS 60D","properties":%1}],"faults":[%2]})")
              .arg(row.properties, row.fault ? row.fault : ""));
    if (row.savedDof != 0) {
        ASSERT_EQ(callU32("setSetting", {Value::u32(session), Value::u32(0x504), Value::u32(row.savedDof)}), 0u);
        mark();
    }
    EXPECT_EQ(callU32("startLiveView", {Value::u32(session)}), row.result);
    EXPECT_EQ(writes(), row.writes);
    EXPECT_EQ(commands(), row.commands);
    EXPECT_EQ(logCount("error "), row.line ? 1 : 0);
    if (row.line) {
        EXPECT_EQ(logCount(row.line), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, CanonLiveViewStart,
    ::testing::Values(
        StartRow{"Off", R"({"0x501":0})", nullptr, 0, 0, nullptr,
                 {"0x504=0", "0x501=1", "0x500=2", "0x507=1"}, {0x102}},
        StartRow{"AlreadyOn", R"({"0x501":1,"0x500":1})", nullptr, 0, 0, nullptr,
                 {"0x504=0", "0x500=2", "0x507=1"}, {}},
        StartRow{"ExposureModeAbove8", R"({"0x400":9})", nullptr, 0, 134, nullptr, {}, {}},
        StartRow{"ExposureMode8", R"({"0x400":8,"0x501":1})", nullptr, 0, 0, nullptr,
                 {"0x504=0", "0x500=2", "0x507=1"}, {}},
        StartRow{"SwitchOnRefusedStillSendsTheStartCommand", R"({"0x501":0})",
                 R"({"call":"EdsSetPropertyData","code":"0x31","match":"0x501"})", 0, 0x31,
                 "error setting evf mode 0x31", {"0x504=0", "0x501=1"}, {0x102}},
        // An unreadable mode counts as off: live view is switched on.
        StartRow{"ModeUnreadable", R"({"0x501":1})",
                 R"({"call":"EdsGetPropertyData","code":"0x41","match":"0x501"})", 0, 0,
                 "error getting evf mode 0x41", {"0x504=0", "0x501=1", "0x500=2", "0x507=1"}, {0x102}},
        // The zoom is left alone, but the preview the host set still comes back.
        StartRow{"OutputDeviceRefused", R"({"0x501":1})",
                 R"({"call":"EdsSetPropertyData","code":"0x42","match":"0x500"})", 1, 0x42,
                 "error setting kEdsPropID_Evf_OutputDevice 0x42", {"0x504=0", "0x500=2", "0x504=1"}, {}}),
    RowName());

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

// The camera's frames grow, shrink and grow again: each stream is made as
// large as the largest frame before it, not the last.
TEST_F(CanonLiveView, StreamIsSizedByTheLargestFrameSoFar)
{
    begin(liveViewOn);
    const QList<int> sizes = {300000, 100000, 200000, 400000};
    QList<int> lengths;
    for (int size : sizes) {
        ASSERT_TRUE(control({{"cmd", "frameBytes"}, {"id", 1}, {"bytes", size}}).value("ok").toBool());
        const QByteArray picture = frame();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.startsWith("\xFF\xD8"));
        lengths << picture.size();
    }
    EXPECT_EQ(lengths, sizes);

    QList<quint32> streamSizes;
    for (const JournalCall& c : journal("EdsCreateMemoryStream"))
        streamSizes << c.u("size");
    EXPECT_EQ(streamSizes, QList<quint32>({0, 300000, 300000, 300000}));
    // Every stream and image given back. A large frame's reply leaves before
    // its stream is released, so one more request makes sure that has happened.
    call("isLiveViewZoom", {Value::u32(session)});
    EXPECT_EQ(journal("EdsRelease").size(), 8);
}

struct FrameFaultRow {
    const char* label;
    const char* fault;     // the SDK call that fails once
    const char* line;      // what the frame request logs, or null for nothing
    QStringList released;  // what it gives back, in order: "stream", "image"
};

void PrintTo(const FrameFaultRow& row, std::ostream* os) { *os << row.label; }

class CanonFrameFault : public CanonLiveView, public ::testing::WithParamInterface<FrameFaultRow> {};

TEST_P(CanonFrameFault, GivesNoFrameAndReleasesWhatWasMade)
{
    const FrameFaultRow& row = GetParam();
    begin(liveViewOn);
    ASSERT_TRUE(control(QJsonDocument::fromJson(row.fault).object()).value("ok").toBool());
    EXPECT_TRUE(frame().isNull());
    if (row.line) {
        EXPECT_EQ(logCount(row.line), 1);
    }
    EXPECT_EQ(logCount("Could not"), row.line ? 1 : 0);

    QHash<QString, QString> made;  // journal name of each reference -> what it is
    for (const JournalCall& c : journal("EdsCreateMemoryStream"))
        if (c.result == 0)
            made.insert(c.args.value("stream").toString(), "stream");
    for (const JournalCall& c : journal("EdsCreateEvfImageRef"))
        if (c.result == 0)
            made.insert(c.args.value("image").toString(), "image");
    QStringList released;
    for (const JournalCall& c : journal("EdsRelease"))
        released << made.value(c.args.value("ref").toString(), c.args.value("ref").toString());
    EXPECT_EQ(released, row.released);
    const QJsonObject live = control({{"cmd", "stats"}}).value("live").toObject();
    EXPECT_EQ(live.value("memoryStream").toInt(-1), 0);
    EXPECT_EQ(live.value("evfImage").toInt(-1), 0);

    // Failed once only: the next request gets its frame.
    EXPECT_FALSE(frame().isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CanonFrameFault,
    ::testing::Values(
        FrameFaultRow{"StreamNotMade", R"({"cmd":"fail","call":"EdsCreateMemoryStream","code":"0x51"})",
                      "Could not create stream 0x51", {}},
        FrameFaultRow{"ImageNotMade", R"({"cmd":"fail","call":"EdsCreateEvfImageRef","code":"0x52"})",
                      "Could not create image ref 0x52", {"stream"}},
        FrameFaultRow{"FrameNotFetched", R"({"cmd":"fail","call":"EdsDownloadEvfImage","code":"0x53"})",
                      "Could not download image 0x53", {"stream", "image"}},
        // The camera has no frame ready yet (0xA102): quiet, but just as tidy.
        FrameFaultRow{"NoFrameReadyYet", R"({"cmd":"lateFrames","id":1,"count":1})", nullptr,
                      {"stream", "image"}}),
    RowName());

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

void PrintTo(const PositionRow& row, std::ostream* os) { *os << row.label; }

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

void PrintTo(const FocusRow& row, std::ostream* os) { *os << row.label; }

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
