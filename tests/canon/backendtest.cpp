// The Canon back end against the simulated SDK, in process: event delivery,
// camera list and sessions, asserted on the SDK's journal; the closed records
// kept for the SDK are asserted on the back end's own state.
#include "autoreleased.h"
#include "cameradata.h"
#include "canoncallbacks.h"
#include "canonedsinterface.h"
#include "canonedsstate.h"
#include "edsdksim.h"
#include "helperclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Every Qt message raised while a test runs is collected here as plain text, so tests can assert
// on the back end's log lines. SetUp clears it and logLines searches it.
QStringList logged;

// Installed in SetUp in place of the previous handler. It drops the message type and context and
// keeps only the text, so two lines that differ only in severity look the same to the tests.
void recordLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

// One line of the simulated SDK's journal. JSON numbers are read as doubles and cast to qint64, so
// seq and result compare as integers; a missing field becomes 0.
struct Call {
    qint64 seq;
    QString name;
    QJsonObject args;
    qint64 result;
};

// Each test gets a fresh interface, a journal file in its own temporary directory, and a list of
// the interface's signals rendered as text. Asserting on that list shows exactly when a signal was
// delivered.
class CanonBackEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        klhost::ensureApplication();
        ASSERT_TRUE(dir.isValid());
        journalPath = dir.filePath("journal.jsonl");
        // The journal is set before any world is built or the SDK is started, so every SDK call a
        // test makes, including the start itself, is journaled.
        edsdksim_setJournal(journalPath.toUtf8().constData());
        logged.clear();
        // The old handler is kept so that TearDown can put it back; otherwise log capture would
        // leak into later tests.
        previousHandler = qInstallMessageHandler(recordLog);
        // Signals are recorded as strings in arrival order. For example, a state event 0x304 with
        // param 7 becomes "state 0x304 7". Property events print the event and id in hex and the
        // param in decimal.
        QObject::connect(&iface, &CanonEdsInterface::newCameraAdded, [this] { seen << "newCameraAdded"; });
        QObject::connect(&iface, &CanonEdsInterface::stateEvent, [this](quint32 e, quint32 p) {
            seen << QString("state 0x%1 %2").arg(e, 0, 16).arg(p);
        });
        QObject::connect(&iface, &CanonEdsInterface::propertyEvent,
                         [this](quint32 e, quint32 id, quint32 p) {
                             seen << QString("property 0x%1 0x%2 %3").arg(e, 0, 16).arg(id, 0, 16).arg(p);
                         });
    }

    void TearDown() override
    {
        // Terminate runs even for tests that never started the SDK. It is wrapped in autoreleased
        // like every other SDK call here, so the simulated SDK's no-pool call count checked below
        // can stay at zero.
        autoreleased([] { return EdsTerminateSDK(); });
        qInstallMessageHandler(previousHandler);
        EXPECT_EQ(edsdksim_noPoolCallCount(), 0);
        // The journal is closed only after terminate, so the terminate call is journaled too.
        edsdksim_setJournal(nullptr);
    }

    // A fresh camera world, and the SDK started the way the handler starts it.
    void world(const char* scenario)
    {
        // A null scenario gives the simulator's default world. A failed reset or start aborts the
        // helper and marks the test failed.
        ASSERT_EQ(edsdksim_reset(scenario), 0);
        ASSERT_EQ(autoreleased([&] { return iface.initializeSDK(); }), 0u);
    }

    quint32 open(const QString& name)
    {
        // The returned handle is 0 when the open fails, and every test treats 0 as "no session".
        return iface.openSession(name);
    }

    QString control(const QString& line)
    {
        // Sends one JSON command line to the simulated SDK and returns its reply as text. Callers
        // check the reply for "true" or "\"ok\":true" rather than parsing it.
        return QString::fromUtf8(edsdksim_control(line.toUtf8().constData()));
    }

    // Rereads the whole journal file on each call, so it always reflects every SDK call made so
    // far. An empty filter returns all calls; otherwise only calls whose "call" field equals the
    // filter are returned.
    QList<Call> journal(const QString& only = QString())
    {
        QList<Call> calls;
        QFile file(journalPath);
        // A journal that cannot be opened yields an empty list, which tests then read as "no such
        // call".
        if (!file.open(QIODevice::ReadOnly))
            return calls;
        for (const QByteArray& line : file.readAll().split('\n')) {
            QJsonObject o = QJsonDocument::fromJson(line).object();
            // Blank lines, including the one after the final newline, parse to an empty object and
            // are skipped.
            if (o.isEmpty() || (!only.isEmpty() && o.value("call").toString() != only))
                continue;
            calls << Call{qint64(o.value("seq").toDouble()), o.value("call").toString(),
                          o.value("args").toObject(), qint64(o.value("result").toDouble())};
        }
        return calls;
    }

    // A prefix match on whole log lines. The prefix is escaped, so quotes, dots and hex digits in
    // it are matched literally.
    QStringList logLines(const QString& start)
    {
        return logged.filter(QRegExp("^" + QRegExp::escape(start)));
    }

    CanonEdsInterface iface;
    QTemporaryDir dir;
    QString journalPath;
    // Filled only when queued signals are delivered, which several tests below show happens on a
    // later event-loop turn, not inside the call that caused them.
    QStringList seen;
    QtMessageHandler previousHandler = nullptr;
};

// ---- event delivery --------------------------------------------------------

TEST_F(CanonBackEnd, PluggedCameraIsAnnouncedOnALaterTurn)
{
    // The handler itself runs and logs during getEvents, but newCameraAdded reaches the test only
    // after processEvents.
    world(nullptr);
    ASSERT_TRUE(control(R"({"cmd":"plug","camera":{"description":"Canon EOS 7D"}})").contains("true"));
    iface.getEvents();
    EXPECT_EQ(logLines("handleCameraAdded").size(), 1);
    EXPECT_TRUE(seen.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, QStringList({"newCameraAdded"}));
}

TEST_F(CanonBackEnd, StateEventsOfOneStepArriveInOrder)
{
    world(nullptr);
    // The camera list is fetched before the state events are queued, and the call is wrapped in
    // autoreleased like every SDK call.
    autoreleased([&] { return iface.getCameraList(); });
    control(R"({"cmd":"state","id":1,"event":"0x304","param":7})");
    control(R"({"cmd":"state","id":1,"event":"0x303","param":2})");
    iface.getEvents();
    EXPECT_TRUE(seen.isEmpty());
    QCoreApplication::processEvents();
    // Two events queued within one SDK step arrive in the order they were sent, and each is logged
    // once.
    EXPECT_EQ(seen, QStringList({"state 0x304 7", "state 0x303 2"}));
    EXPECT_EQ(logLines("handleStateEvent").size(), 2);
}

TEST_F(CanonBackEnd, HandlersWithoutContextPassNothingOn)
{
    world(nullptr);
    // With no context, neither the state handler nor the camera-added handler logs or emits
    // anything. The property handler still logs its line, with the param in hex (3 becomes 0x3),
    // but emits nothing.
    handleStateEvent(0x301, 0, nullptr);
    handlePropertyEvent(0x101, 0x406, 3, nullptr);
    handleCameraAdded(nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(logLines("handleStateEvent").isEmpty());
    EXPECT_EQ(logLines("handlePropertyEvent inEvent 0x101, inPropertyID 0x406, inParam 0x3").size(), 1);
}

TEST_F(CanonBackEnd, DownloadFailureStateEventComesOnTheNextTurn)
{
    world(nullptr);
    // Called directly with the interface as context: the state signal is still deferred to the
    // next event-loop turn.
    handleStateEvent(0x305, 0, &iface);
    EXPECT_TRUE(seen.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, QStringList({"state 0x305 0"}));
}

TEST_F(CanonBackEnd, FailedStartRegistersNoCameraAddedHandler)
{
    // The world is reset without world(), so the failure can be armed before the SDK is started.
    ASSERT_EQ(edsdksim_reset(nullptr), 0);
    control(R"({"cmd":"fail","call":"EdsInitializeSDK","code":"0x31"})");
    EXPECT_EQ(autoreleased([&] { return iface.initializeSDK(); }), 0x31u);
    // When the start fails with 0x31, no camera-added handler registration appears in the journal.
    EXPECT_TRUE(journal("EdsSetCameraAddedHandler").isEmpty());
}

TEST_F(CanonBackEnd, StopAnswersAndLogsTheSdksResultInDecimal)
{
    world(nullptr);
    control(R"({"cmd":"fail","call":"EdsTerminateSDK","code":"0x20"})");
    EXPECT_EQ(autoreleased([&] { return iface.terminateSDK(); }), 0x20u);
    // The SDK's 0x20 is passed back unchanged and logged in decimal as 32.
    EXPECT_EQ(logLines("leave terminateSDK 32").size(), 1);
}

// ---- camera list and sessions ------------------------------------------------

struct OpenRow {
    const char* label;
    const char* scenario;
    QString name;
    bool opens;
    quint32 closeResult;
    bool sdkClose;
};

// Makes gtest failure messages show the row's label instead of a byte dump of the struct.
void PrintTo(const OpenRow& row, std::ostream* os) { *os << row.label; }

class CanonSessionOpen : public CanonBackEnd, public ::testing::WithParamInterface<OpenRow> {};

TEST_P(CanonSessionOpen, OpensAndClosesAsTheCameraAllows)
{
    const OpenRow& row = GetParam();
    world(row.scenario);
    quint32 session = open(row.name);
    if (!row.opens) {
        EXPECT_EQ(session, 0u);
        // Closing the 0 handle of a failed open answers 130, the same answer a second close gets
        // for a handle already gone.
        EXPECT_EQ(iface.closeSession(session), 130u);
        return;
    }
    ASSERT_NE(session, 0u);
    EXPECT_EQ(iface.closeSession(session), row.closeResult);
    EXPECT_EQ(journal("EdsCloseSession").size(), row.sdkClose ? 1 : 0);
    // After a successful close the handle is unknown, so closing it again answers 130.
    EXPECT_EQ(iface.closeSession(session), 130u);
}

// Name matching is exact: a different case or a trailing blank finds no camera. A legacy camera
// answering 2 to the open still gets a session, but its close makes no EdsCloseSession call. A
// non-legacy camera answering 2 gets no session.
INSTANTIATE_TEST_SUITE_P(
    Cameras, CanonSessionOpen,
    ::testing::Values(
        OpenRow{"plain", R"({"cameras":[{"description":"Canon EOS 60D"}]})", "Canon EOS 60D", true, 0, true},
        OpenRow{"legacy_answering_2",
                R"({"cameras":[{"description":"Canon EOS 40D","legacy":true,"openSessionResult":2}]})",
                "Canon EOS 40D", true, 0, false},
        OpenRow{"non_legacy_answering_2",
                R"({"cameras":[{"description":"Canon EOS 60D","openSessionResult":2}]})", "Canon EOS 60D",
                false, 0, false},
        OpenRow{"other_case", R"({"cameras":[{"description":"Canon EOS 60D"}]})", "canon eos 60d", false, 0,
                false},
        OpenRow{"trailing_blank", R"({"cameras":[{"description":"Canon EOS 60D"}]})", "Canon EOS 60D ",
                false, 0, false}),
    [](const ::testing::TestParamInfo<OpenRow>& row) { return std::string(row.param.label); });

TEST_F(CanonBackEnd, UnknownNameIsLoggedQuoted)
{
    world(R"({"cameras":[{"description":"Canon EOS 60D"}]})");
    EXPECT_EQ(open("Canon EOS 60D "), 0u);
    // The name is quoted in the log so the trailing blank that made the lookup fail stays visible.
    EXPECT_EQ(logLines("couldn't get cameraRef for").value(0),
              QString("couldn't get cameraRef for \"Canon EOS 60D \""));
}

TEST_F(CanonBackEnd, SameDescriptionOpensTheFirstCamera)
{
    // Two cameras share one description: the list reports both, and the open goes to the first, id
    // 1.
    world(R"({"cameras":[{"id":1,"description":"Canon EOS 7D"},{"id":2,"description":"Canon EOS 7D"}]})");
    EXPECT_EQ(autoreleased([&] { return iface.getCameraList(); }),
              QList<QString>({"Canon EOS 7D", "Canon EOS 7D"}));
    ASSERT_NE(open("Canon EOS 7D"), 0u);
    QList<Call> opens = journal("EdsOpenSession");
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens[0].args.value("camera").toInt(), 1);
}

// What the open did to the camera after its SDK session was opened: each call
// with the property it was about.
QStringList stepsAfterOpen(const QList<Call>& calls)
{
    QStringList steps;
    bool afterOpen = false;
    for (const Call& call : calls) {
        afterOpen = afterOpen || call.name == "EdsOpenSession";
        if (!afterOpen || call.name == "EdsOpenSession")
            continue;
        QString prop = call.args.contains("property")
                           ? QString(" 0x%1").arg(qint64(call.args.value("property").toDouble()), 0, 16)
                           : QString();
        steps << call.name + prop;
    }
    return steps;
}

// The full sequence for a non-legacy camera after its SDK session opens: SaveTo is written then
// read back, DriveMode is written, capacity is set, and the Evf AF mode is written last.
const QStringList openSteps = {"EdsSetPropertyData 0xb", "EdsGetPropertyData 0xb", "EdsSetPropertyData 0x401",
                               "EdsSetCapacity", "EdsSetPropertyData 0x50e"};

TEST_F(CanonBackEnd, OpenWritesReadsAndAnnouncesCapacityInOrder)
{
    world(R"({"cameras":[{"description":"Canon EOS 60D"}]})");
    ASSERT_NE(open("Canon EOS 60D"), 0u);
    EXPECT_EQ(stepsAfterOpen(journal()), openSteps);
    QList<Call> capacity = journal("EdsSetCapacity");
    ASSERT_EQ(capacity.size(), 1);
    // The success of both the SaveTo write and its read-back is logged with result 0x0.
    EXPECT_EQ(logLines("set kEdsPropID_SaveTo to 2 = 0x0").size(), 1);
    EXPECT_EQ(logLines("get kEdsPropID_SaveTo to 2 = 0x0").size(), 1);
}

struct OpenFaultRow {
    const char* label;
    const char* camera;  // the scenario's camera
    const char* fault;   // the call that fails once during the open
    QString line;        // the log line that carries its error
    QList<int> lockCommands;  // status commands sent, in order
    bool uiLocked;       // the record's lock flag once open
};

void PrintTo(const OpenFaultRow& row, std::ostream* os) { *os << row.label; }

class CanonOpenFault : public CanonBackEnd, public ::testing::WithParamInterface<OpenFaultRow> {};

// None of these stops the open: the error is logged, every later step still
// runs, and the host gets its session.
TEST_P(CanonOpenFault, IsLoggedAndTheOpenGoesOn)
{
    const OpenFaultRow& row = GetParam();
    // The row's camera and fault JSON are spliced into one scenario, so each case fails exactly
    // one call during the open.
    world(QString(R"({"cameras":[%1],"faults":[%2]})").arg(row.camera, row.fault).toUtf8().constData());
    // The session is opened by the description taken from the row's own camera JSON, so the name
    // and the scenario cannot drift apart.
    const QString name = QJsonDocument::fromJson(row.camera).object().value("description").toString();
    const quint32 session = open(name);
    ASSERT_NE(session, 0u);
    EXPECT_EQ(logLines(row.line), QStringList({row.line}));
    QStringList steps = stepsAfterOpen(journal());
    // Legacy cameras add lock and unlock status commands between the steps. These are removed here
    // and checked separately against lockCommands.
    steps.removeAll("EdsSendStatusCommand");
    EXPECT_EQ(steps, openSteps);
    QList<int> lock;
    for (const Call& call : journal("EdsSendStatusCommand"))
        lock << call.args.value("command").toInt();
    EXPECT_EQ(lock, row.lockCommands);
    CameraData* record = iface.openRecord(session);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->uiLocked, row.uiLocked);
    // After an open, capacitySet stays false in the record even when the capacity call succeeded.
    EXPECT_FALSE(record->capacitySet);
}

// The two camera shapes the fault rows use. Only the legacy one sends status commands during the
// open.
const char* const modern = R"({"description":"Canon EOS 60D"})";
const char* const legacy = R"({"description":"Canon EOS 40D","legacy":true})";

// "match" picks which call of that name fails: 0 or 1 for the lock or unlock status command, a hex
// property for property calls. A failed lock leaves no unlock sent and the record unlocked; a
// failed unlock leaves the record locked.
INSTANTIATE_TEST_SUITE_P(
    Faults, CanonOpenFault,
    ::testing::Values(
        OpenFaultRow{"lock_fails", legacy, R"({"call":"EdsSendStatusCommand","code":"0x31","match":0})",
                     "NO LOCK 0x31", {0}, false},
        OpenFaultRow{"unlock_fails", legacy, R"({"call":"EdsSendStatusCommand","code":"0x32","match":1})",
                     "NO UNLOCK 0x32", {0, 1}, true},
        OpenFaultRow{"save_to_write_fails", modern,
                     R"({"call":"EdsSetPropertyData","code":"0x41","match":"0xB"})",
                     "set kEdsPropID_SaveTo to 2 = 0x41", {}, false},
        OpenFaultRow{"save_to_read_fails", modern,
                     R"({"call":"EdsGetPropertyData","code":"0x42","match":"0xB"})",
                     "get kEdsPropID_SaveTo to 2 = 0x42", {}, false},
        OpenFaultRow{"drive_mode_write_fails", modern,
                     R"({"call":"EdsSetPropertyData","code":"0x43","match":"0x401"})",
                     "set kEdsPropID_DriveMode to 0 = 0x43", {}, false},
        OpenFaultRow{"capacity_fails", modern, R"({"call":"EdsSetCapacity","code":"0x44"})",
                     "EdsSetCapacity 0x44", {}, false},
        OpenFaultRow{"af_mode_write_fails", modern,
                     R"({"call":"EdsSetPropertyData","code":"0x45","match":"0x50E"})",
                     "set kEdsPropID_Evf_AFMode to 1 = 0x45", {}, false}),
    [](const ::testing::TestParamInfo<OpenFaultRow>& row) { return std::string(row.param.label); });

// The SDK's refusal to close is the answer, yet the session ends all the same:
// handlers silenced, the camera reference given back, the handle gone.
TEST_F(CanonBackEnd, FailedSdkCloseIsAnsweredAndTheSessionStillEnds)
{
    world(R"({"cameras":[{"id":1,"description":"Canon EOS 60D"}],
              "faults":[{"call":"EdsCloseSession","code":"0x61"}]})");
    const quint32 session = open("Canon EOS 60D");
    ASSERT_NE(session, 0u);
    EXPECT_EQ(edsdksim_liveObjectCount("camera"), 1);
    // The seq of the last journaled call once the open is done. Only calls after it, the close's
    // own, are compared below.
    const qint64 opened = journal().last().seq;

    EXPECT_EQ(iface.closeSession(session), 0x61u);

    QStringList steps;
    for (const Call& call : journal()) {
        if (call.seq <= opened)
            continue;
        QString step = call.name;
        // Handler calls are told apart by their context argument. A missing or null context reads
        // as false, so those calls count as withdrawals.
        if (call.args.contains("context"))
            step += call.args.value("context").toBool() ? " with context" : " without context";
        // EdsRelease names the camera in "ref" and EdsCloseSession in "camera". Both are shown
        // with their result in hex.
        if (call.name == "EdsRelease" || call.name == "EdsCloseSession")
            step += QString(" camera %1 = 0x%2").arg(call.args.value(call.name == "EdsRelease" ? "ref" : "camera").toInt())
                        .arg(call.result, 0, 16);
        steps << step;
    }
    // All three handlers are withdrawn first, then the close is refused with 0x61, and the camera
    // reference is still released successfully.
    EXPECT_EQ(steps, QStringList({"EdsSetObjectEventHandler without context",
                                  "EdsSetPropertyEventHandler without context",
                                  "EdsSetCameraStateEventHandler without context",
                                  "EdsCloseSession camera 1 = 0x61", "EdsRelease camera 1 = 0x0"}));
    // The release leaves no live camera object in the simulator.
    EXPECT_EQ(edsdksim_liveObjectCount("camera"), 0);
    EXPECT_EQ(iface.openRecord(session), nullptr);
    EXPECT_EQ(iface.closeSession(session), 130u);
    EXPECT_EQ(journal("EdsCloseSession").size(), 1);
}

TEST_F(CanonBackEnd, HandlesAreUniqueAndNeverZero)
{
    world(R"({"cameras":[{"description":"Canon EOS 60D"}]})");
    quint32 first = open("Canon EOS 60D");
    quint32 second = open("Canon EOS 60D");
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    // A handle freed by a close is not handed to the next open: the third open here differs from
    // the still-open second one.
    EXPECT_EQ(iface.closeSession(first), 0u);
    quint32 third = open("Canon EOS 60D");
    EXPECT_NE(third, second);
    EXPECT_NE(third, 0u);
}

struct ModelRow {
    const char* label;
    const char* description;
    int oldRebel;
    int width;
    int height;
    bool pressShutter;
};

void PrintTo(const ModelRow& row, std::ostream* os) { *os << row.label; }

class CanonSessionModel : public CanonBackEnd, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(CanonSessionModel, RecordTakesModelTraits)
{
    const ModelRow& row = GetParam();
    // Each camera is legacy, and the description is used both in the scenario and as the open
    // name.
    QString scenario = QString(R"({"cameras":[{"description":"%1","legacy":true}]})").arg(row.description);
    world(scenario.toUtf8().constData());
    quint32 session = open(row.description);
    ASSERT_NE(session, 0u);
    CameraData* record = iface.openRecord(session);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->oldRebel, row.oldRebel);
    EXPECT_EQ(record->fullWidth, row.width);
    EXPECT_EQ(record->fullHeight, row.height);
    EXPECT_EQ(record->pressShutter, row.pressShutter);
    EXPECT_FALSE(record->capacitySet);
    // The full evf dimensions the record takes are also logged, in "W x H" form, for example "4272
    // x 2848".
    EXPECT_EQ(logLines("evfFullImageDimensions for").value(0),
              QString("evfFullImageDimensions for %1 = %2 x %3").arg(row.description).arg(row.width).arg(row.height));
}

// "REBEL" right after "EOS " at the start of the description sets oldRebel with 4000 x 3000. Found
// later in the text, it does not, and gives 4272 x 2848. An unknown model falls back to 4000 x
// 3000. KISS X3 sets pressShutter.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, CanonSessionModel,
    ::testing::Values(
        ModelRow{"rebel_prefix", "EOS DIGITAL REBEL XT", 1, 4000, 3000, false},
        ModelRow{"kiss_300d_prefix", "EOS Kiss REBEL 300D", 1, 4000, 3000, false},
        ModelRow{"rebel_later_in_text", "Canon EOS DIGITAL REBEL XSi", 0, 4272, 2848, false},
        ModelRow{"unknown_model", "Canon EOS 10D", 0, 4000, 3000, false},
        ModelRow{"kiss_x3", "Canon EOS KISS X3", 0, 4272, 2848, true}),
    [](const ::testing::TestParamInfo<ModelRow>& row) { return std::string(row.param.label); });

TEST_F(CanonBackEnd, LegacyOpenLocksAndUnlocksTheCamera)
{
    world(R"({"cameras":[{"description":"Canon EOS 40D","legacy":true}]})");
    quint32 session = open("Canon EOS 40D");
    ASSERT_NE(session, 0u);
    // A legacy open sends status command 0 and then 1, and the record ends up unlocked.
    QList<Call> status = journal("EdsSendStatusCommand");
    ASSERT_EQ(status.size(), 2);
    EXPECT_EQ(status[0].args.value("command").toInt(), 0);
    EXPECT_EQ(status[1].args.value("command").toInt(), 1);
    EXPECT_FALSE(iface.openRecord(session)->uiLocked);
}

// ---- closed records the SDK may still hold -----------------------------------

// One thing that happens to camera A or B, in order.
enum class Hold {
    Open,            // a session opens, registering the object handler with its record
    CloseRefused,    // the camera's latest session closes; the handler cannot be taken back
    OpenFailRefused, // the SDK session does not open and the handler cannot be taken back
    StopRefused,     // EdsTerminateSDK fails
    Stop,            // EdsTerminateSDK works
};

struct HoldStep {
    Hold what;
    int camera;            // 0 = A, 1 = B; the stops name none
    std::vector<int> held; // the records kept by the row so far (0 = first) that the
                           // back end holds once this step is done; the others are gone
};

struct HoldRow {
    const char* label;
    std::vector<HoldStep> steps;
};

void PrintTo(const HoldRow& row, std::ostream* os) {
    *os << row.label;
}

// The code every armed failure uses and every refused call must return. It is written into the
// control JSON in decimal, so 0x61 goes out as 97.
constexpr quint32 refused = 0x61;
// Camera ids 1 and 2, in the same order as heldNames, so camera index 0 is A and index 1 is B.
const char* const heldCameras =
    R"({"cameras":[{"id":1,"description":"Canon EOS 60D"},{"id":2,"description":"Canon EOS 7D"}]})";
const QString heldNames[] = {"Canon EOS 60D", "Canon EOS 7D"};

class CanonHeldRecords : public CanonBackEnd, public ::testing::WithParamInterface<HoldRow> {
protected:
    // A record that a step left to the SDK, known by its address and its camera
    // only: once the back end lets go of it, it is never read again.
    struct Kept {
        const CameraData* record;
        EdsCameraRef camera;
    };

    // The addresses of the records in the back end's heldBySdk list, in its order. The back end
    // keeps ownership; these pointers are only compared or read while still listed.
    std::vector<const CameraData*> held() {
        std::vector<const CameraData*> records;
        for (const std::unique_ptr<CameraData>& record : iface.state().heldBySdk)
            records.push_back(record.get());
        return records;
    }

    // The SDK's reference to the camera at that place in its list. The simulated
    // SDK hands out one reference per camera for the life of its world, so the
    // address names the camera after the reference is given back.
    EdsCameraRef cameraAt(int index) {
        // The reference is released before it is returned and is used only as an identity, as the
        // comment above explains.
        return autoreleased([&] {
            EdsCameraListRef list = nullptr;
            EdsCameraRef camera = nullptr;
            EXPECT_EQ(EdsGetCameraList(&list), EDS_ERR_OK);
            EXPECT_EQ(EdsGetChildAtIndex(list, index, &camera), EDS_ERR_OK);
            EdsRelease(camera);
            EdsRelease(list);
            return camera;
        });
    }

    // Arms one failure of the named call that returns refused after skip successful calls. The
    // helper asserts that the simulator accepted the command.
    void fail(const char* call, int skip = 0) {
        ASSERT_TRUE(control(QString(R"({"cmd":"fail","call":"%1","code":%2,"skip":%3})")
                                .arg(call)
                                .arg(refused)
                                .arg(skip))
                        .contains(R"("ok":true)"));
    }

    // The last withdrawal of an object handler was the one the SDK refused.
    void expectRefusedWithdrawal() {
        // The last object-handler call in the journal must have carried no context and returned
        // refused.
        QList<Call> calls = journal("EdsSetObjectEventHandler");
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_FALSE(calls.last().args.value("context").toBool());
        EXPECT_EQ(calls.last().result, qint64(refused));
    }

    void run(const HoldStep& step) {
        const QString& name = heldNames[step.camera];
        switch (step.what) {
        case Hold::Open:
            sessions[step.camera] = open(name);
            ASSERT_NE(sessions[step.camera], 0u);
            break;
        case Hold::CloseRefused: {
            const quint32 session = sessions[step.camera];
            // The record is read before the close, since openRecord no longer finds it afterwards.
            const CameraData* record = iface.openRecord(session);
            ASSERT_NE(record, nullptr);
            fail("EdsSetObjectEventHandler");
            // The close answers 0 even though the handler withdrawal is refused, and the handle is
            // gone at once.
            EXPECT_EQ(iface.closeSession(session), 0u);
            EXPECT_EQ(iface.closeSession(session), 130u);
            expectRefusedWithdrawal();
            // The record is kept with the reference captured for its camera, so the test can later
            // check that the held record still names that camera.
            kept.push_back({record, cameras[step.camera]});
            break;
        }
        case Hold::OpenFailRefused: {
            // A snapshot taken before the open, so the record this failed open leaves with the SDK
            // can be found as the one address that was not held before.
            const std::vector<const CameraData*> before = held();
            fail("EdsOpenSession");
            // The open's own registration works; taking it back does not.
            fail("EdsSetObjectEventHandler", 1);
            EXPECT_EQ(open(name), 0u);
            expectRefusedWithdrawal();
            std::vector<const CameraData*> added;
            for (const CameraData* record : held())
                if (std::find(before.begin(), before.end(), record) == before.end())
                    added.push_back(record);
            ASSERT_EQ(added.size(), 1u) << "the failed open left no record to the SDK";
            kept.push_back({added.front(), cameras[step.camera]});
            break;
        }
        case Hold::StopRefused:
            fail("EdsTerminateSDK");
            EXPECT_EQ(autoreleased([&] { return iface.terminateSDK(); }), refused);
            break;
        case Hold::Stop:
            EXPECT_EQ(autoreleased([&] { return iface.terminateSDK(); }), 0u);
            break;
        }
    }

    // Filled by the test body before any step runs. The indices of kept are the numbers that
    // HoldStep::held refers to.
    EdsCameraRef cameras[2] = {};
    quint32 sessions[2] = {}; // the latest session opened on each camera
    std::vector<Kept> kept;
};

// The back end holds exactly the records the row names after each step, each
// one closed and still naming its camera; the rest are gone, and only their
// addresses are compared.
TEST_P(CanonHeldRecords, StayClosedUntilTheSdkLetsGo) {
    world(heldCameras);
    cameras[0] = cameraAt(0);
    cameras[1] = cameraAt(1);
    // Distinct references are needed for the per-record camera check to tell A from B.
    ASSERT_NE(cameras[0], cameras[1]);
    int number = 0;
    for (const HoldStep& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << number++);
        ASSERT_NO_FATAL_FAILURE(run(step));
        for (int index : step.held)
            ASSERT_LT(std::size_t(index), kept.size()) << "the row names a record not kept yet";
        const std::vector<const CameraData*> now = held();
        // Equal sizes, together with the per-record check below, mean the back end holds no record
        // beyond those the row names.
        EXPECT_EQ(now.size(), step.held.size());
        for (std::size_t index = 0; index < kept.size(); ++index) {
            const Kept& record = kept[index];
            const bool wanted =
                std::find(step.held.begin(), step.held.end(), int(index)) != step.held.end();
            const bool holds = std::find(now.begin(), now.end(), record.record) != now.end();
            EXPECT_EQ(holds, wanted) << "record " << index;
            if (!holds)
                continue;
            // Each record still held must be closed and must still point at the camera it was kept
            // for.
            EXPECT_FALSE(record.record->open) << "record " << index;
            EXPECT_EQ(record.record->camera, record.camera) << "record " << index;
        }
        // A freed record's address may come back for a later one.
        if (HasFailure())
            return;
    }
}

// A refused stop keeps every held record. A new session on A frees only A's record, leaving B's as
// record 1. A successful stop frees them all.
INSTANTIATE_TEST_SUITE_P(
    Holds, CanonHeldRecords,
    ::testing::Values(
        HoldRow{"refused_withdrawal_at_close", {{Hold::Open, 0, {}}, {Hold::CloseRefused, 0, {0}}}},
        HoldRow{"refused_withdrawal_at_failed_open", {{Hold::OpenFailRefused, 0, {0}}}},
        HoldRow{"kept_across_refused_stop",
                {{Hold::Open, 0, {}},
                 {Hold::CloseRefused, 0, {0}},
                 {Hold::OpenFailRefused, 1, {0, 1}},
                 {Hold::StopRefused, 0, {0, 1}}}},
        // B's session opens first, so that the only registration after both
        // records are kept is the new session's on A.
        HoldRow{"new_session_frees_that_camera_only",
                {{Hold::Open, 1, {}},
                 {Hold::Open, 0, {}},
                 {Hold::CloseRefused, 0, {0}},
                 {Hold::CloseRefused, 1, {0, 1}},
                 {Hold::Open, 0, {1}}}},
        HoldRow{"stop_frees_them_all",
                {{Hold::Open, 0, {}},
                 {Hold::CloseRefused, 0, {0}},
                 {Hold::OpenFailRefused, 1, {0, 1}},
                 {Hold::Stop, 0, {}}}}),
    [](const ::testing::TestParamInfo<HoldRow>& row) { return std::string(row.param.label); });

} // namespace
