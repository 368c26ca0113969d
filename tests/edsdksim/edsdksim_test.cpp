/*
 * Exercises the simulated EDSDK linked into the test process: handlers run only inside
 * EdsGetEvent, references are counted and refuse a second release, shots yield files whose bytes a
 * download must reproduce, live view hands out JPEG frames, property writes may show late, and
 * faults fire from control commands. Each fixture test opens an autorelease pool, resets the
 * simulator with a scenario (null gives the default single camera) and initializes the SDK. The
 * static handlers all record into one Events value passed as their context. edsdksim_control takes
 * one JSON command and returns a JSON reply; the same commands can also arrive over a local socket
 * named by EDSDKSIM_CONTROL.
 */
#include "cf/cf.h"
#include "edsdk/edsdk.h"
#include "edsdksim.h"
#include "foundation/autoreleasepool.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Everything the handlers saw; in these tests it fills only while EdsGetEvent runs. items keeps
// the refs of transfer requests, which the test releases itself after downloading.
struct Events {
    std::vector<EdsUInt32> state;
    std::vector<EdsUInt32> propertyIds;
    std::vector<EdsBaseRef> items;
    int added = 0;
    std::vector<EdsUInt32> progress;
};

// Keeps only the event code; the event parameter is ignored.
EdsError onState(EdsStateEvent event, EdsUInt32, EdsVoid *ctx)
{
    static_cast<Events *>(ctx)->state.push_back(event);
    return EDS_ERR_OK;
}

EdsError onProperty(EdsPropertyEvent, EdsPropertyID id, EdsUInt32, EdsVoid *ctx)
{
    static_cast<Events *>(ctx)->propertyIds.push_back(id);
    return EDS_ERR_OK;
}

// Only transfer requests are kept; every other object event is dropped here, and the handler takes
// no reference of its own to the ref.
EdsError onObject(EdsObjectEvent event, EdsBaseRef ref, EdsVoid *ctx)
{
    if (event == kEdsObjectEvent_DirItemRequestTransfer)
        static_cast<Events *>(ctx)->items.push_back(ref);
    return EDS_ERR_OK;
}

EdsError onAdded(EdsVoid *ctx)
{
    ++static_cast<Events *>(ctx)->added;
    return EDS_ERR_OK;
}

// Records each reported percent and never sets the cancel flag.
EdsError onProgress(EdsUInt32 percent, EdsVoid *ctx, EdsBool *)
{
    static_cast<Events *>(ctx)->progress.push_back(percent);
    return EDS_ERR_OK;
}

// A reply that is not a JSON object parses to an empty object, so a following value("ok").toBool()
// reads false rather than crashing.
QJsonObject control(const char *line)
{
    return QJsonDocument::fromJson(edsdksim_control(line)).object();
}

class EdsdkSimTest : public ::testing::Test
{
protected:
    // The pool opens before any SDK call so that the simulator's count of calls made without a
    // pool is not raised by setup.
    void SetUp() override
    {
        pool = NSAutoreleasePool::alloc()->init();
        useScenario(nullptr);
    }
    // Releases whatever pool `pool` holds at the end, so a test that releases the pool itself must
    // store a fresh one there.
    void TearDown() override { pool->release(); }

    // Also called again from tests to switch scenario: the reset drops the default camera and the
    // SDK is initialized anew. A fatal ASSERT here returns only from this helper, not from the
    // test.
    void useScenario(const char *json)
    {
        ASSERT_EQ(0, edsdksim_reset(json));
        ASSERT_EQ(EDS_ERR_OK, EdsInitializeSDK());
    }

    // The first listed camera with its session open.
    EdsCameraRef openFirstCamera()
    {
        // EXPECT rather than ASSERT throughout, since gtest's ASSERT macros need a void function.
        // The list is released as soon as the camera ref is taken; the camera stays live on its
        // own count. The handlers are registered before the session opens, all with `events` as
        // context.
        EdsCameraListRef list = nullptr;
        EXPECT_EQ(EDS_ERR_OK, EdsGetCameraList(&list));
        EdsCameraRef cam = nullptr;
        EXPECT_EQ(EDS_ERR_OK, EdsGetChildAtIndex(list, 0, &cam));
        EdsRelease(list);
        EdsSetPropertyEventHandler(cam, kEdsPropertyEvent_All, onProperty, &events);
        EdsSetCameraStateEventHandler(cam, kEdsStateEvent_All, onState, &events);
        EdsSetObjectEventHandler(cam, kEdsObjectEvent_All, onObject, &events);
        EXPECT_EQ(EDS_ERR_OK, EdsOpenSession(cam));
        return cam;
    }

    EdsUInt32 readUInt(EdsBaseRef ref, EdsPropertyID id)
    {
        // Prefilled so that a call which writes nothing leaves this value rather than a plausible
        // 0.
        EdsUInt32 v = 0xdeadbeef;
        EXPECT_EQ(EDS_ERR_OK, EdsGetPropertyData(ref, id, 0, sizeof v, &v));
        return v;
    }

    void writeUInt(EdsBaseRef ref, EdsPropertyID id, EdsUInt32 v)
    {
        EXPECT_EQ(EDS_ERR_OK, EdsSetPropertyData(ref, id, 0, sizeof v, &v));
    }

    NSAutoreleasePool *pool = nullptr;
    Events events;
};

// A property write, a state command and a plugged-in camera all queue up; none reaches a handler
// until EdsGetEvent, which delivers each once, so a second EdsGetEvent adds nothing.
TEST_F(EdsdkSimTest, HandlersRunOnlyInsideGetEvent)
{
    EdsSetCameraAddedHandler(onAdded, &events);
    EdsCameraRef cam = openFirstCamera();
    writeUInt(cam, kEdsPropID_Tv, 0x70);
    ASSERT_TRUE(control(R"({"cmd":"state","id":1,"event":"0x304","param":5})").value("ok").toBool());
    ASSERT_TRUE(control(R"({"cmd":"plug","camera":{"description":"Canon EOS 7D"}})").value("ok").toBool());
    EXPECT_TRUE(events.propertyIds.empty());
    EXPECT_TRUE(events.state.empty());
    EXPECT_EQ(0, events.added);

    ASSERT_EQ(EDS_ERR_OK, EdsGetEvent());
    EXPECT_EQ(std::vector<EdsUInt32>{kEdsPropID_Tv}, events.propertyIds);
    EXPECT_EQ(std::vector<EdsUInt32>{kEdsStateEvent_ShutDownTimerUpdate}, events.state);
    EXPECT_EQ(1, events.added);

    ASSERT_EQ(EDS_ERR_OK, EdsGetEvent()); // delivered once only
    EXPECT_EQ(1u, events.propertyIds.size());
    EXPECT_EQ(1, events.added);
}

// Registering a null handler with a null context replaces the earlier one, so the shot's transfer
// request reaches no recorder, and the item the event carried is freed with it.
TEST_F(EdsdkSimTest, NullContextHandlerStillRunsButWithoutContext)
{
    EdsCameraRef cam = openFirstCamera();
    EdsSetObjectEventHandler(cam, kEdsObjectEvent_All, nullptr, nullptr);
    ASSERT_EQ(EDS_ERR_OK, EdsSendCommand(cam, kEdsCameraCommand_TakePicture, 0));
    ASSERT_EQ(EDS_ERR_OK, EdsGetEvent());
    EXPECT_TRUE(events.items.empty());
    EXPECT_EQ(0, edsdksim_liveObjectCount("item")) << "an event nobody takes frees its item";
}

// Releasing the list takes its count to 0; after that, a second release and any other use of the
// same ref answer EDS_ERR_INVALID_HANDLE. The camera's count is separate and needs its own
// release.
TEST_F(EdsdkSimTest, ReferencesAreCountedAndDoubleReleaseIsRefused)
{
    EdsCameraListRef list = nullptr;
    ASSERT_EQ(EDS_ERR_OK, EdsGetCameraList(&list));
    EdsUInt32 count = 0;
    ASSERT_EQ(EDS_ERR_OK, EdsGetChildCount(list, &count));
    ASSERT_EQ(1u, count);
    EdsCameraRef cam = nullptr;
    ASSERT_EQ(EDS_ERR_OK, EdsGetChildAtIndex(list, 0, &cam));
    EXPECT_EQ(1, edsdksim_liveObjectCount("cameraList"));
    EXPECT_EQ(1, edsdksim_liveObjectCount("camera"));

    EXPECT_EQ(EDS_ERR_OK, EdsRelease(list));
    EXPECT_EQ(0, edsdksim_liveObjectCount("cameraList"));
    EXPECT_EQ(EDS_ERR_INVALID_HANDLE, EdsRelease(list));
    EXPECT_EQ(EDS_ERR_INVALID_HANDLE, EdsGetChildCount(list, &count));

    EXPECT_EQ(EDS_ERR_OK, EdsRelease(cam));
    EXPECT_EQ(0, edsdksim_liveObjectCount("camera"));
    EXPECT_EQ(EDS_ERR_INVALID_HANDLE, EdsRelease(cam));
}

// A legacy camera reports its description and subtype 0, and its open answers 2, yet the session
// still works: a status command succeeds and the control view shows the UI locked.
TEST_F(EdsdkSimTest, LegacyCameraAnswersTwoYetOpensItsSession)
{
    useScenario(R"({"cameras":[{"description":"Canon EOS 40D","legacy":true}]})");
    EdsCameraListRef list = nullptr;
    EdsGetCameraList(&list);
    EdsCameraRef cam = nullptr;
    EdsGetChildAtIndex(list, 0, &cam);
    EdsRelease(list);
    EdsDeviceInfo info;
    ASSERT_EQ(EDS_ERR_OK, EdsGetDeviceInfo(cam, &info));
    EXPECT_STREQ("Canon EOS 40D", info.deviceDescription);
    EXPECT_EQ(0u, info.deviceSubType);
    EXPECT_EQ(EdsError(2), EdsOpenSession(cam));
    EXPECT_EQ(EDS_ERR_OK, EdsSendStatusCommand(cam, kEdsCameraStatusCommand_UILock, 0));
    EXPECT_TRUE(control(R"({"cmd":"camera","id":1})").value("uiLocked").toBool());
}

// files holds the expected names in the order the transfer requests arrive; a null scenario means
// the default camera's single JPEG.
struct ShotCase {
    const char *name;
    const char *scenario;
    std::vector<const char *> files;
};

void PrintTo(const ShotCase &row, std::ostream *os) { *os << row.name; }

class ShotDownloadTest : public EdsdkSimTest, public ::testing::WithParamInterface<ShotCase>
{
};

// The shutter press queues one transfer request per file of the shot; none is delivered before
// EdsGetEvent.
TEST_P(ShotDownloadTest, DownloadWritesExactlyTheFileBytesWithProgress)
{
    useScenario(GetParam().scenario);
    EdsCameraRef cam = openFirstCamera();
    ASSERT_EQ(EDS_ERR_OK, EdsSendCommand(cam, kEdsCameraCommand_PressShutterButton,
                                         kEdsCameraCommand_ShutterButton_Completely_NonAF));
    EXPECT_TRUE(events.items.empty());
    ASSERT_EQ(EDS_ERR_OK, EdsGetEvent());
    ASSERT_EQ(GetParam().files.size(), events.items.size());

    QTemporaryDir dir;
    for (size_t i = 0; i < events.items.size(); ++i) {
        EdsDirectoryItemInfo info;
        ASSERT_EQ(EDS_ERR_OK, EdsGetDirectoryItemInfo(events.items[i], &info));
        EXPECT_STREQ(GetParam().files[i], info.fileName);

        // Each file gets its own path, named by its index in the temporary directory, handed over
        // as a POSIX-style CFURL built from the UTF-8 bytes.
        const QByteArray path = dir.filePath(QString::number(i)).toUtf8();
        CFStringRef str = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(path.constData()),
                                                  path.size(), kCFStringEncodingUTF8, false);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, str, kCFURLPOSIXPathStyle, false);
        EdsStreamRef stream = nullptr;
        ASSERT_EQ(EDS_ERR_OK, EdsCreateFileStreamEx(url, kEdsFileCreateDisposition_CreateAlways, kEdsAccess_ReadWrite, &stream));
        ASSERT_EQ(EDS_ERR_OK, EdsSetProgressCallback(stream, onProgress, kEdsProgressOption_Periodically, &events));
        events.progress.clear();
        ASSERT_EQ(EDS_ERR_OK, EdsDownload(events.items[i], info.size, stream));
        ASSERT_EQ(EDS_ERR_OK, EdsDownloadComplete(events.items[i]));
        // The test holds the item refs, so each must be released here; the closing checks expect
        // no live item or file stream.
        EdsRelease(stream);
        EdsRelease(events.items[i]);
        CFRelease(url);
        CFRelease(str);

        // Periodic progress comes in quarter steps, the same four values for every row, including
        // the 5000-byte file.
        EXPECT_EQ((std::vector<EdsUInt32>{25, 50, 75, 100}), events.progress);
        // Called once with no buffer to learn the size, then again to fill it; the arguments are
        // camera 1, shot 1 and file index i.
        const long size = edsdksim_fileBytes(1, 1, static_cast<int>(i), nullptr, 0);
        QByteArray expected(static_cast<int>(size), '\0');
        edsdksim_fileBytes(1, 1, static_cast<int>(i), expected.data(), size);
        QFile f(QString::fromUtf8(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(expected, f.readAll());
        EXPECT_EQ(info.size, static_cast<EdsUInt32>(size));
    }
    EXPECT_EQ(0, edsdksim_liveObjectCount("item"));
    EXPECT_EQ(0, edsdksim_liveObjectCount("fileStream"));
}

INSTANTIATE_TEST_SUITE_P(
    Shots, ShotDownloadTest,
    ::testing::Values(ShotCase{"DefaultJpeg", nullptr, {"IMG_0001.JPG"}},
                      ShotCase{"JpegRawAndThumbnail",
                               R"({"cameras":[{"files":["IMG_%04d.JPG",{"name":"IMG_%04d.CR2","size":5000},"IMG_%04d.THM"]}]})",
                               {"IMG_0001.JPG", "IMG_0001.CR2", "IMG_0001.THM"}},
                      ShotCase{"AnyName", R"({"cameras":[{"files":["shot-%d.tif"]}]})", {"shot-1.tif"}}),
    [](const ::testing::TestParamInfo<ShotCase> &row) { return std::string(row.param.name); });

// Shot 3's first file decodes as a JPEG whose "shot" text is 3; a file index the shot lacks
// answers -1.
TEST_F(EdsdkSimTest, CapturedJpegDecodesAndCarriesItsShotNumber)
{
    const long size = edsdksim_fileBytes(1, 3, 0, nullptr, 0);
    QByteArray bytes(static_cast<int>(size), '\0');
    ASSERT_EQ(size, edsdksim_fileBytes(1, 3, 0, bytes.data(), size));
    QImage img = QImage::fromData(bytes, "JPG");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(QStringLiteral("3"), img.text("shot"));
    EXPECT_EQ(-1, edsdksim_fileBytes(1, 1, 5, nullptr, 0));
}

// One live-view fetch as the back end makes it: stream, image, download, zoom, bytes.
struct Frame {
    // Each field keeps its default unless the download succeeds; the position starts at -1 so an
    // unread position stands out.
    EdsError result = EDS_ERR_OK;
    QByteArray bytes;
    EdsUInt32 zoom = 0;
    EdsPoint position{-1, -1};
};

// The memory stream starts empty and takes the downloaded frame. Zoom and position are read from
// the image ref only on success, and the bytes are copied out before the stream is released, since
// the pointer points into the stream. Both refs are released on every path, which the live-object
// checks rely on.
Frame fetchFrame(EdsCameraRef cam)
{
    Frame f;
    EdsStreamRef stream = nullptr;
    EdsEvfImageRef image = nullptr;
    EdsCreateMemoryStream(0, &stream);
    EdsCreateEvfImageRef(stream, &image);
    f.result = EdsDownloadEvfImage(cam, image);
    if (f.result == EDS_ERR_OK) {
        EdsGetPropertyData(image, kEdsPropID_Evf_Zoom, 0, sizeof f.zoom, &f.zoom);
        EdsGetPropertyData(image, kEdsPropID_Evf_ZoomPosition, 0, sizeof f.position, &f.position);
        EdsUInt64 length = 0;
        void *data = nullptr;
        EdsGetLength(stream, &length);
        EdsGetPointer(stream, &data);
        f.bytes = QByteArray(static_cast<const char *>(data), static_cast<int>(length));
    }
    EdsRelease(stream);
    EdsRelease(image);
    return f;
}

// Without a scenario the camera streams from the first request once live view
// reaches the host, so a session driven by hand gets a frame at once.
TEST_F(EdsdkSimTest, CameraWithoutAScenarioStreamsFromTheFirstRequest)
{
    EdsCameraRef cam = openFirstCamera();
    // Until both Evf_Mode and the PC output device are written, a fetch answers
    // EDS_ERR_OBJECT_NOTREADY.
    EXPECT_EQ(EDS_ERR_OBJECT_NOTREADY, fetchFrame(cam).result) << "live view off";
    writeUInt(cam, kEdsPropID_Evf_Mode, 1);
    writeUInt(cam, kEdsPropID_Evf_OutputDevice, kEdsEvfOutputDevice_PC);
    const Frame f = fetchFrame(cam);
    ASSERT_EQ(EDS_ERR_OK, f.result);
    EXPECT_FALSE(QImage::fromData(f.bytes, "JPG").isNull());
}

TEST_F(EdsdkSimTest, LiveViewAnswersNotReadyFirstThenFramesThatDecodeWithZoomAndPosition)
{
    // With notReadyFrames 1, the first fetch after live view is enabled answers not ready, and the
    // frame numbers start at 1 only after it.
    useScenario(R"({"cameras":[{"liveView":{"notReadyFrames":1}}]})");
    EdsCameraRef cam = openFirstCamera();
    EXPECT_EQ(EDS_ERR_OBJECT_NOTREADY, fetchFrame(cam).result) << "live view off";
    writeUInt(cam, kEdsPropID_Evf_Mode, 1);
    writeUInt(cam, kEdsPropID_Evf_OutputDevice, kEdsEvfOutputDevice_PC);
    EXPECT_EQ(EDS_ERR_OBJECT_NOTREADY, fetchFrame(cam).result) << "first frame not ready yet";

    // The zoom and position written to the camera come back on the next frame's image ref.
    writeUInt(cam, kEdsPropID_Evf_Zoom, kEdsEvfZoom_x5);
    EdsPoint at{2592, 1728};
    ASSERT_EQ(EDS_ERR_OK, EdsSetPropertyData(cam, kEdsPropID_Evf_ZoomPosition, 0, sizeof at, &at));
    Frame f = fetchFrame(cam);
    ASSERT_EQ(EDS_ERR_OK, f.result);
    EXPECT_EQ(5u, f.zoom);
    EXPECT_EQ(2592, f.position.x);
    EXPECT_EQ(1728, f.position.y);
    QImage img = QImage::fromData(f.bytes, "JPG");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(QStringLiteral("1"), img.text("frame"));
    EXPECT_EQ(QStringLiteral("2"), QImage::fromData(fetchFrame(cam).bytes, "JPG").text("frame"));

    // lateFrames makes the next fetch not ready again; the failed fetches still leave no memory
    // stream or evf image alive.
    ASSERT_TRUE(control(R"({"cmd":"lateFrames","id":1,"count":1})").value("ok").toBool());
    EXPECT_EQ(EDS_ERR_OBJECT_NOTREADY, fetchFrame(cam).result);
    EXPECT_EQ(0, edsdksim_liveObjectCount("memoryStream"));
    EXPECT_EQ(0, edsdksim_liveObjectCount("evfImage"));
}

struct RepeatCase {
    const char *name;
    const char *scenario;
    bool repeated;
};

void PrintTo(const RepeatCase &row, std::ostream *os) { *os << row.name; }

class RepeatFrameTest : public EdsdkSimTest, public ::testing::WithParamInterface<RepeatCase>
{
};

// A still scene hands out its first frame again byte for byte, counter and
// all; otherwise each frame is painted anew with its own number.
TEST_P(RepeatFrameTest, SecondFrameIsTheFirstOnlyForAStillScene)
{
    // Each scenario fixes frameBytes at 4096, so both frames must be exactly that size; only
    // repeatFrame decides whether the second frame carries number 1 again or 2.
    useScenario(GetParam().scenario);
    EdsCameraRef cam = openFirstCamera();
    writeUInt(cam, kEdsPropID_Evf_Mode, 1);
    writeUInt(cam, kEdsPropID_Evf_OutputDevice, kEdsEvfOutputDevice_PC);
    const Frame first = fetchFrame(cam);
    const Frame second = fetchFrame(cam);
    ASSERT_EQ(EDS_ERR_OK, first.result);
    ASSERT_EQ(EDS_ERR_OK, second.result);
    EXPECT_EQ(4096, second.bytes.size());
    EXPECT_EQ(GetParam().repeated, first.bytes == second.bytes);
    const QImage img = QImage::fromData(second.bytes, "JPG");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(QString(GetParam().repeated ? "1" : "2"), img.text("frame"));
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, RepeatFrameTest,
    ::testing::Values(
        RepeatCase{"FreshFrames",
                   R"({"cameras":[{"liveView":{"width":64,"height":48,"frameBytes":4096,"notReadyFrames":0}}]})", false},
        RepeatCase{"StillScene",
                   R"({"cameras":[{"liveView":{"width":64,"height":48,"frameBytes":4096,"notReadyFrames":0,"repeatFrame":true}}]})",
                   true}),
    [](const ::testing::TestParamInfo<RepeatCase> &row) { return std::string(row.param.name); });

// With the pool open, EdsGetEvent leaves the count alone; with it released, two calls add 2. The
// new pool is stored in `pool` so that TearDown has one to release.
TEST_F(EdsdkSimTest, CallsWithoutAnOpenPoolAreCounted)
{
    const int before = edsdksim_noPoolCallCount();
    EdsGetEvent();
    EXPECT_EQ(before, edsdksim_noPoolCallCount());
    pool->release();
    EdsGetEvent();
    EdsGetEvent();
    pool = NSAutoreleasePool::alloc()->init();
    EXPECT_EQ(before + 2, edsdksim_noPoolCallCount());
}

// reads lists what successive Tv reads return after the test writes 0x70; before the write shows,
// reads give the camera's earlier value, 0x68 in these rows. The scenario entry keyed "0x406" is
// the one these Tv reads follow.
struct DelayCase {
    const char *name;
    const char *scenario;
    std::vector<EdsUInt32> reads;
};

void PrintTo(const DelayCase &row, std::ostream *os) { *os << row.name; }

class DelayedValueTest : public EdsdkSimTest, public ::testing::WithParamInterface<DelayCase>
{
};

// With delayReads 2, two reads give the old value and the third the written one; neverShows keeps
// the old value on every read.
TEST_P(DelayedValueTest, WrittenValueShowsAfterItsDelay)
{
    useScenario(GetParam().scenario);
    EdsCameraRef cam = openFirstCamera();
    writeUInt(cam, kEdsPropID_Tv, 0x70);
    std::vector<EdsUInt32> reads;
    for (size_t i = 0; i < GetParam().reads.size(); ++i)
        reads.push_back(readUInt(cam, kEdsPropID_Tv));
    EXPECT_EQ(GetParam().reads, reads);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, DelayedValueTest,
    ::testing::Values(DelayCase{"AtOnce", nullptr, {0x70, 0x70}},
                      DelayCase{"AfterTwoReads", R"({"cameras":[{"properties":{"0x406":{"delayReads":2}}}]})", {0x68, 0x68, 0x70}},
                      DelayCase{"Never", R"({"cameras":[{"properties":{"0x406":{"neverShows":true}}}]})", {0x68, 0x68, 0x68}}),
    [](const ::testing::TestParamInfo<DelayCase> &row) { return std::string(row.param.name); });

// results lists what each successive EdsGetPropertyData call on Tv answers once the fault command
// is in place.
struct FaultCase {
    const char *name;
    const char *command;
    std::vector<EdsError> results;
};

void PrintTo(const FaultCase &row, std::ostream *os) { *os << row.name; }

class FaultTest : public EdsdkSimTest, public ::testing::WithParamInterface<FaultCase>
{
};

// Traced through the rows: a fault fires once by default and on every call with "always"; skip
// lets that many calls through first; times sets how many calls fail after that; match restricts
// the fault, and the skip count, to one property; the code is accepted as a hex string or a
// number.
TEST_P(FaultTest, FaultsFireAsOftenAsAsked)
{
    EdsCameraRef cam = openFirstCamera();
    ASSERT_TRUE(control(GetParam().command).value("ok").toBool());
    std::vector<EdsError> results;
    for (size_t i = 0; i < GetParam().results.size(); ++i) {
        EdsUInt32 v = 0;
        results.push_back(EdsGetPropertyData(cam, kEdsPropID_Tv, 0, sizeof v, &v));
    }
    EXPECT_EQ(GetParam().results, results);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"Once", R"({"cmd":"fail","call":"EdsGetPropertyData","code":"0x41"})", {0x41, 0}},
        FaultCase{"Always",
                  R"({"cmd":"fail","call":"EdsGetPropertyData","code":7,"times":"always"})",
                  {7, 7, 7}},
        FaultCase{"OtherPropertyOnly",
                  R"({"cmd":"fail","call":"EdsGetPropertyData","code":7,"match":"0x100"})",
                  {0, 0}},
        FaultCase{"ThirdUseOnly",
                  R"({"cmd":"fail","call":"EdsGetPropertyData","code":7,"skip":2})",
                  {0, 0, 7, 0}},
        FaultCase{"SecondUseOfThatProperty",
                  R"({"cmd":"fail","call":"EdsGetPropertyData","code":9,"skip":1,"match":"0x406"})",
                  {0, 9, 0}},
        FaultCase{"ThirdUseTwice",
                  R"({"cmd":"fail","call":"EdsGetPropertyData","code":7,"times":2,"skip":2})",
                  {0, 0, 7, 7, 0}}),
    [](const ::testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

// Not a fixture test, so no pool is opened here. The variable is set before the reset and the
// first EdsGetEvent, which opens the socket; a command written to the socket is answered only once
// a later SDK call serves it, which is why EdsGetEvent runs before the reply is awaited.
TEST(EdsdkSimControlSocket, ServesCommandsFromInsideSdkCalls)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("control");
    qputenv("EDSDKSIM_CONTROL", path.toUtf8());
    edsdksim_reset(nullptr);
    EdsGetEvent(); // opens the socket
    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write("{\"cmd\":\"set\",\"id\":1,\"prop\":\"0x406\",\"value\":112}\n");
    ASSERT_TRUE(client.waitForBytesWritten(1000));
    EdsGetEvent();
    ASSERT_TRUE(client.waitForReadyRead(1000));
    const QJsonObject reply = QJsonDocument::fromJson(client.readLine()).object();
    EXPECT_TRUE(reply.value("ok").toBool());
    // The value set over the socket reads back through the in-process control, so both routes act
    // on the same camera state.
    EXPECT_EQ(112, control(R"({"cmd":"get","id":1,"prop":"0x406"})").value("value").toInt());
    client.disconnectFromServer();
    qunsetenv("EDSDKSIM_CONTROL");
    // With the variable unset, the next EdsGetEvent closes the socket and removes its file.
    EdsGetEvent(); // closes it again
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
