// Camera list and sessions through the helper process.

#include "canonprocesstest.h"

using namespace klhost;

namespace {

// Camera 2 is marked legacy and its open answers 2, the case the legacy test drives; both
// descriptions are the exact strings that the open calls and the near-miss name rows are compared
// against.
const char kTwoCameras[] = R"({"cameras":[
    {"id":1,"description":"Canon EOS 60D"},
    {"id":2,"description":"Canon EOS 300D DIGITAL","legacy":true,"openSessionResult":2}]})";

class CanonSessions : public CanonProcessTest {
protected:
    // Every test starts from the two-camera scenario with the SDK initialized; a fatal failure
    // here makes gtest skip the test body.
    void SetUp() override
    {
        start(kTwoCameras);
        ASSERT_EQ(callU32("initializeSDK"), 0u);
    }

    quint32 open(const QString& name) { return callU32("openSession", {Value::str(name)}); }
    quint32 close(quint32 session) { return callU32("closeSession", {Value::u32(session)}); }

    // Picks the journal's EdsCloseSession lines whose "camera" argument matches, in journal order,
    // so a test can tell which camera the SDK actually closed rather than only how many closes
    // happened.
    QList<QJsonObject> closesOf(int cameraId) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& line : calls("EdsCloseSession"))
            if (line.value("args").toObject().value("camera").toInt() == cameraId)
                found << line;
        return found;
    }
};

TEST_F(CanonSessions, OpensTheListedCameraAndClosesItOnce)
{
    EXPECT_EQ(cameraList(), QList<QString>({"Canon EOS 60D", "Canon EOS 300D DIGITAL"}));
    const quint32 session = open("Canon EOS 60D");
    EXPECT_NE(session, 0u);
    ASSERT_EQ(calls("EdsOpenSession").size(), 1);
    EXPECT_EQ(calls("EdsOpenSession").first().value("args").toObject().value("camera").toInt(), 1);

    EXPECT_EQ(close(session), 0u);
    EXPECT_EQ(closesOf(1).size(), 1);
    // A second close of the same session answers 130 and, as the next check shows, reaches the SDK
    // no further.
    EXPECT_EQ(close(session), 130u);
    EXPECT_EQ(calls("EdsCloseSession").size(), 1);

    // The simulator's counters: "calls" above 0 shows the stats were really read, and
    // "noPoolCalls" must stay 0 through this test's calls.
    const QJsonObject stats = control({{"cmd", "stats"}});
    EXPECT_GT(stats.value("calls").toInt(), 0);
    EXPECT_EQ(stats.value("noPoolCalls").toInt(), 0);
}

TEST_F(CanonSessions, LegacyCameraAnsweringTwoGetsASessionClosedWithoutTheSdk)
{
    const quint32 modern = open("Canon EOS 60D");
    const quint32 legacy = open("Canon EOS 300D DIGITAL");
    EXPECT_NE(modern, 0u);
    EXPECT_NE(legacy, 0u);
    EXPECT_NE(legacy, modern);
    // The helper logs the legacy camera's answer of 2 exactly once, yet both opens above still
    // gave distinct nonzero sessions.
    EXPECT_EQ(helper().logLines("EdsOpenSession 0x2").size(), 1);

    EXPECT_EQ(close(legacy), 0u);
    // Closing the legacy session answers 0 without any EdsCloseSession for camera 2; the single
    // close in the journal at the end is the modern camera's.
    EXPECT_TRUE(closesOf(2).isEmpty());
    EXPECT_EQ(close(legacy), 130u);
    // The other session is untouched by all this.
    EXPECT_EQ(close(modern), 0u);
    EXPECT_EQ(calls("EdsCloseSession").size(), 1);
}

struct NameRow {
    const char* label;
    const char* name;
};

void PrintTo(const NameRow& row, std::ostream* os) { *os << row.label; }

class CanonSessionNames : public CanonSessions, public ::testing::WithParamInterface<NameRow> {};

// Each row differs from a listed description only by case, a trailing blank or by being empty, so
// a match must be exact: open answers 0, the lookup failure is logged once and no EdsOpenSession
// is made.
TEST_P(CanonSessionNames, NameThatOnlyResemblesADescriptionOpensNothing)
{
    const QString name = QString::fromUtf8(GetParam().name);
    EXPECT_EQ(open(name), 0u);
    EXPECT_EQ(helper().logLines("couldn't get cameraRef for \"" + name + "\"").size(), 1);
    EXPECT_TRUE(calls("EdsOpenSession").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, CanonSessionNames,
                         ::testing::Values(NameRow{"other_case", "canon eos 60D"},
                                           NameRow{"trailing_blank", "Canon EOS 60D "},
                                           NameRow{"empty", ""}),
                         [](const ::testing::TestParamInfo<NameRow>& row) { return std::string(row.param.label); });

}  // namespace
