// The 100 ms event pump of the Canon helper, seen from the simulator's journal.

#include "canonprocesstest.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

const char kOneCamera[] = R"({"cameras":[{"id":1,"description":"Canon EOS 60D"}]})";

// Long enough for three ticks of a pump that wrongly kept running.
constexpr int kQuietMs = 350;

class CanonPump : public CanonProcessTest {
protected:
    int ticksAfter(qint64 seq) const { return calls("EdsGetEvent", seq).size(); }

    // One 100 ms timer can fire at most 5 % early, and after a late tick it
    // catches up by at most one. So within a measured stretch, one pump gives
    // no more than elapsed/90 + 2 ticks, while two pumps give about twice
    // elapsed/100.
    void expectOnePumpSince(qint64 seq, const QElapsedTimer& clock)
    {
        ASSERT_TRUE(waitUntil([&] { return ticksAfter(seq) >= 8; }));
        const int ticks = ticksAfter(seq);
        const qint64 elapsed = clock.elapsed();  // read after the ticks were counted
        EXPECT_LE(ticks, elapsed / 90 + 2) << ticks << " ticks in " << elapsed << " ms";
    }
};

TEST_F(CanonPump, EverySuccessfulStartLeavesExactlyOnePumpRunning)
{
    start(kOneCamera);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(callU32("initializeSDK"), 0u);
        expectOnePumpSince(lastSeq("EdsInitializeSDK"), clock);
    }
    EXPECT_EQ(calls("EdsInitializeSDK").size(), 2);
}

TEST_F(CanonPump, FailedStartIsRepliedAndRunsNoPump)
{
    start(R"({"cameras":[{"id":1}],"faults":[{"call":"EdsInitializeSDK","code":"0x61","times":1}]})");
    EXPECT_EQ(callU32("initializeSDK"), 0x61u);
    QThread::msleep(kQuietMs);
    EXPECT_TRUE(calls("EdsGetEvent").isEmpty());

    // The same wait after a start that works does show ticks.
    EXPECT_EQ(callU32("initializeSDK"), 0u);
    EXPECT_TRUE(waitUntil([&] { return ticksAfter(lastSeq("EdsInitializeSDK")) >= 2; }));
}

struct StopRow {
    const char* label;
    const char* scenario;
    quint32 result;
};

void PrintTo(const StopRow& row, std::ostream* os) { *os << row.label; }

class CanonPumpStop : public CanonPump, public ::testing::WithParamInterface<StopRow> {};

TEST_P(CanonPumpStop, StopEndsThePumpBeforeTheSdkStops)
{
    start(GetParam().scenario);
    ASSERT_EQ(callU32("initializeSDK"), 0u);
    ASSERT_TRUE(waitUntil([&] { return ticksAfter(0) >= 2; }));

    EXPECT_EQ(callU32("terminateSDK"), GetParam().result);
    const qint64 stopSeq = lastSeq("EdsTerminateSDK");
    ASSERT_NE(stopSeq, 0);
    QThread::msleep(kQuietMs);
    EXPECT_EQ(ticksAfter(stopSeq), 0);
    EXPECT_EQ(helper().logLines("leave terminateSDK " + QString::number(GetParam().result)).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, CanonPumpStop,
    ::testing::Values(StopRow{"stop_works", kOneCamera, 0},
                      StopRow{"stop_fails",
                              R"({"cameras":[{"id":1}],"faults":[{"call":"EdsTerminateSDK","code":7,"times":1}]})", 7}),
    [](const ::testing::TestParamInfo<StopRow>& row) { return std::string(row.param.label); });

}  // namespace
