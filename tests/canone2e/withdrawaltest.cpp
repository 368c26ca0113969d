// A session whose object-event handler the SDK would not take back: the
// camera goes on raising events after the session is gone, and the helper
// must neither follow them into the session nor fall over.

#include "canonprocesstest.h"

#include <QFile>

using namespace klhost;

namespace {

// Camera 1 loses its session; camera 2 keeps one and shoots through it all;
// camera 3 gets one after the loss.
const char kThreeCameras[] = R"({"cameras":[
    {"id":1,"description":"Canon EOS 60D","progressSteps":2,"files":[{"name":"IMG_%04d.JPG"}]},
    {"id":2,"description":"Canon EOS 7D","progressSteps":2,"files":[{"name":"IMG_%04d.JPG"}]},
    {"id":3,"description":"Canon EOS 5D Mark II"}]})";

constexpr int kWaitMs = 30000;
constexpr quint32 kRefused = 0x61; // the code the failing SDK calls answer

QJsonObject fail(const char* call, int skip = 0) {
    return {{"cmd", "fail"}, {"call", call}, {"code", qint64(kRefused)}, {"skip", skip}};
}

struct WithdrawalRow {
    const char* label;
    bool opens;                // the session opens, and its close meets the fault
    QList<QJsonObject> faults; // set up just before the close, or before the open
    bool bodyEventsReachHost;  // the back end still carries camera 1's property and state events
};

void PrintTo(const WithdrawalRow& row, std::ostream* os) {
    *os << row.label;
}

class CanonFailedWithdrawal : public CanonProcessTest,
                              public ::testing::WithParamInterface<WithdrawalRow> {
protected:
    quint32 open(const QString& name) { return callU32("openSession", {Value::str(name)}); }
    quint32 close(quint32 session) { return callU32("closeSession", {Value::u32(session)}); }

    void injectFaults() {
        for (const QJsonObject& f : GetParam().faults)
            ASSERT_TRUE(control(f).value("ok").toBool());
    }

    // Values of the events of that name whose value at `index` is `value`.
    QList<QList<quint32>> eventsWith(const QString& name, int count, int index, quint32 value) {
        QList<QList<quint32>> found;
        for (const Event& e : helper().events())
            if (e.name == name) {
                const QList<quint32> values = eventValues(e, count).values;
                if (values.value(index) == value)
                    found << values;
            }
        return found;
    }

    // Every "downloadProgress" event so far.
    QList<QList<quint32>> progress() {
        QList<QList<quint32>> found;
        for (const Event& e : helper().events())
            if (e.name == "downloadProgress")
                found << eventValues(e, 2).values;
        return found;
    }

    QList<QJsonObject> callbacksOf(const QString& handler, int camera, qint64 after) {
        QList<QJsonObject> found;
        for (const QJsonObject& line : calls("callback", after)) {
            const QJsonObject args = line.value("args").toObject();
            if (args.value("handler").toString() == handler &&
                args.value("camera").toInt() == camera)
                found << line;
        }
        return found;
    }
};

TEST_P(CanonFailedWithdrawal, CameraEventsReachNothingOfTheLostSession) {
    const WithdrawalRow& row = GetParam();
    start(kThreeCameras);
    ASSERT_EQ(callU32("initializeSDK"), 0u);
    ASSERT_EQ(cameraList(),
              QList<QString>({"Canon EOS 60D", "Canon EOS 7D", "Canon EOS 5D Mark II"}));
    const quint32 kept = open("Canon EOS 7D");
    ASSERT_NE(kept, 0u);

    const QString lostBase = path("lost");
    quint32 lost = 0;
    if (row.opens) {
        lost = open("Canon EOS 60D");
        ASSERT_NE(lost, 0u);
        // A path of its own, so that a download for it would have somewhere to go.
        ASSERT_EQ(callU32("preCaptureImage",
                          {Value::u32(lost), Value::str(lostBase), Value::boolean(false)}),
                  0u);
        injectFaults();
        EXPECT_EQ(close(lost), 0u);
        EXPECT_EQ(close(lost), 130u);
    } else {
        injectFaults();
        EXPECT_EQ(open("Canon EOS 60D"), 0u);
    }
    // The withdrawal itself was refused, so the SDK still holds the handler.
    const QList<QJsonObject> withdrawals = calls("EdsSetObjectEventHandler");
    ASSERT_FALSE(withdrawals.isEmpty());
    EXPECT_FALSE(withdrawals.last().value("args").toObject().value("context").toBool());
    EXPECT_EQ(withdrawals.last().value("result").toInt(), int(kRefused));
    const qint64 left = seqOf(withdrawals.last());
    // A handler registered on another camera does not free camera 1 of its hold.
    const quint32 later = open("Canon EOS 5D Mark II");
    ASSERT_NE(later, 0u);

    // The camera body: a shot, a property change and a state change.
    ASSERT_TRUE(control({{"cmd", "shoot"}, {"id", 1}}).value("ok").toBool());
    ASSERT_TRUE(control({{"cmd", "set"}, {"id", 1}, {"prop", "0x402"}, {"value", 0x58}})
                    .value("ok")
                    .toBool());
    ASSERT_TRUE(control({{"cmd", "state"}, {"id", 1}, {"event", 0x303}, {"param", 9}})
                    .value("ok")
                    .toBool());
    ASSERT_TRUE(waitUntil(
        [&] {
            return !callbacksOf("object", 1, left).isEmpty() &&
                   !callbacksOf("property", 1, left).isEmpty() &&
                   !callbacksOf("state", 1, left).isEmpty();
        },
        kWaitMs))
        << "the SDK did not hand camera 1's events over";

    // The helper lives on and the other session still shoots, whole.
    const QString keptBase = path("kept");
    ASSERT_EQ(
        callU32("preCaptureImage", {Value::u32(kept), Value::str(keptBase), Value::boolean(false)}),
        0u);
    ASSERT_EQ(callU32("captureImage", {Value::u32(kept), Value::str(keptBase)}), 0u);
    ASSERT_TRUE(waitUntil(
        [&] {
            return progress().contains(QList<quint32>({kept, 100}));
        },
        kWaitMs));
    const QJsonObject held = control({{"cmd", "file"}, {"id", 2}, {"shot", 1}, {"index", 0}});
    QFile written(keptBase + ".jpg");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(),
              QByteArray::fromBase64(held.value("base64").toString().toLatin1()));

    // Nothing was downloaded for camera 1's shot, and its file went back to the SDK.
    const QList<QJsonObject> streams = calls("EdsCreateFileStreamEx");
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams.first().value("args").toObject().value("path").toString(), keptBase + ".jpg");
    EXPECT_FALSE(QFile::exists(lostBase + ".jpg"));
    for (const QList<quint32>& report : progress())
        EXPECT_EQ(report.value(0), kept);
    EXPECT_EQ(helper().logLines("Download complete").size(), 1);
    EXPECT_TRUE(helper().logLines("Download error").isEmpty());
    EXPECT_EQ(control({{"cmd", "stats"}}).value("live").toObject().value("item").toInt(-1), 0);

    // Property and state events carry no session: they go on reaching the
    // host only where the back end is still their context.
    const int bodyEvents = row.bodyEventsReachHost ? 1 : 0;
    EXPECT_EQ(eventsWith("propertyEvent", 3, 1, 0x402).size(), bodyEvents);
    EXPECT_EQ(eventsWith("stateEvent", 2, 0, 0x303).size(), bodyEvents);

    EXPECT_EQ(close(later), 0u);
    EXPECT_EQ(close(kept), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Withdrawals, CanonFailedWithdrawal,
    ::testing::Values(WithdrawalRow{"at_close", true, {fail("EdsSetObjectEventHandler")}, false},
                      // The open registers the handler, then withdraws it when the session fails.
                      WithdrawalRow{"at_failed_open",
                                    false,
                                    {fail("EdsOpenSession"), fail("EdsSetObjectEventHandler", 1)},
                                    true}),
    [](const ::testing::TestParamInfo<WithdrawalRow>& row) {
        return std::string(row.param.label);
    });

} // namespace
