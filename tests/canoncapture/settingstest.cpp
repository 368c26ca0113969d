// Settings, option lists and the firmware version of the Canon helper, with
// the write verification and the user-interface lock of legacy cameras.
#include "canonsession.h"

using klhost::Value;

namespace {

// Sends the helper's setting requests for the open session, each with `session` as first argument;
// `written` gathers the `value` field of each journaled EdsSetPropertyData line for one property
// id, in the order `journal` returns them.
class CanonSettings : public CanonSession {
protected:
    quint32 set(quint32 id, quint32 value)
    {
        return callU32("setSetting", {Value::u32(session), Value::u32(id), Value::u32(value)});
    }
    quint32 get(quint32 id) { return callU32("getSetting", {Value::u32(session), Value::u32(id)}); }
    QList<int> options(quint32 id)
    {
        return call("getSettingOptions", {Value::u32(session), Value::u32(id)}).intList();
    }
    QList<quint32> written(quint32 id)
    {
        QList<quint32> values;
        for (const JournalCall& c : journal("EdsSetPropertyData", id))
            values << c.u("value");
        return values;
    }
};

// One case of writing property 0x402: `value` is what setSetting writes, `written` the values the
// SDK is expected to receive, and `verifyLines` the count of "SetProperty i=" lines the wait for
// the camera should log.
struct WriteRow {
    const char* label;
    const char* property;  // the camera's property 0x402, as scenario JSON
    quint32 value;
    QList<quint32> written;
    int verifyLines;
};

// Google Test prints a row by its label alone.
std::ostream& operator<<(std::ostream& os, const WriteRow& row) { return os << row.label; }

class CanonSettingWrite : public CanonSettings, public ::testing::WithParamInterface<WriteRow> {};

// The scenario's 60D takes the row's JSON for 0x402, so a row can make the new value show late or
// never.
TEST_P(CanonSettingWrite, WritesAndWaitsForTheCameraToShowIt)
{
    const WriteRow& row = GetParam();
    begin(QString(R"({"cameras":[{"description":"Canon EOS 60D","properties":{"0x402":%1}}]})")
              .arg(row.property));
    EXPECT_EQ(set(0x402, row.value), 0u);
    EXPECT_EQ(written(0x402), row.written);
    EXPECT_EQ(logCount("SetProperty i="), row.verifyLines);
    if (row.verifyLines > 0) {
        // Only the last round's line is checked, index verifyLines - 1: ShowsAfterThreeReads
        // expects "i=2, id=0x402, set to 80 -> 72", the old value still read back.
        EXPECT_EQ(logCount(QString("SetProperty i=%1, id=0x402, set to %2 -> 72")
                               .arg(row.verifyLines - 1)
                               .arg(row.value)),
                  1);
    }
    // The value read first, then one read per round until the value shows.
    const int rounds = row.written.isEmpty() ? 0 : qMin(row.verifyLines + 1, 200);
    // Worked numbers: SameValueWritesNothing writes nothing, so 1 read; ShowsAtOnce 1 + min(1,
    // 200) = 2; ShowsAfterThreeReads 1 + 4 = 5; NeverShows 1 + min(201, 200) = 201, where the
    // rounds stop at 200.
    EXPECT_EQ(journal("EdsGetPropertyData", 0x402).size(), 1 + rounds);
}

// Writing 72, which the camera already holds, makes no SDK write and no verification rounds.
INSTANTIATE_TEST_SUITE_P(
    Writes, CanonSettingWrite,
    ::testing::Values(
        WriteRow{"SameValueWritesNothing", "72", 72, {}, 0},
        WriteRow{"ShowsAtOnce", "72", 80, {80}, 0},
        WriteRow{"ShowsAfterThreeReads", R"({"value":72,"delayReads":3})", 80, {80}, 3},
        WriteRow{"NeverShows", R"({"value":72,"neverShows":true})", 80, {80}, 200}),
    RowName());

// One fault injected into a write: `result` is the code setSetting should answer and `written` the
// values that still reach EdsSetPropertyData.
struct WriteFaultRow {
    const char* label;
    const char* fault;          // the SDK call that fails once
    quint32 id;                 // 0x402 (ISO speed) or 0x20, a boolean property
    quint32 result;
    QStringList lines;          // what the write logs about it
    QList<quint32> written;
};

// Google Test finds this PrintTo and prints only the label.
void PrintTo(const WriteFaultRow& row, std::ostream* os) { *os << row.label; }

class CanonSettingWriteFault : public CanonSettings, public ::testing::WithParamInterface<WriteFaultRow> {};

TEST_P(CanonSettingWriteFault, AnswersTheErrorWithItsLogLines)
{
    const WriteFaultRow& row = GetParam();
    begin(QString(R"({"cameras":[{"description":"Canon EOS 60D",
                      "properties":{"0x402":72,"0x20":{"type":1,"value":0}}}],"faults":[%1]})")
              .arg(row.fault));
    EXPECT_EQ(set(row.id, 80), row.result);
    EXPECT_EQ(written(row.id), row.written);
    // Lines are grouped by prefix in this list's order, not log order, and each is cut to start at
    // its prefix so anything before it on the line is dropped.
    QStringList lines;
    for (const QString start : {"ERROR GETTING SETTING", "Property id=", "Error getting property",
                                "Error setting property", "SetProperty i="})
        for (const QString& line : helper().logLines(start))
            lines << line.mid(line.indexOf(start));
    EXPECT_EQ(lines, row.lines);
}

// A failing size query ends the write before any "Property id=" line; a failing value read ends it
// after; the boolean 0x20 logs none of these prefixes; a refused write still reaches the SDK with
// 80 and logs no rounds.
INSTANTIATE_TEST_SUITE_P(
    Faults, CanonSettingWriteFault,
    ::testing::Values(
        WriteFaultRow{"SizeUnreadable", R"({"call":"EdsGetPropertySize","code":"0x41","match":"0x402"})",
                      0x402, 0x41, {"ERROR GETTING SETTING 0x402"}, {}},
        WriteFaultRow{"ValueUnreadable", R"({"call":"EdsGetPropertyData","code":"0x42","match":"0x402"})",
                      0x402, 0x42,
                      {"Property id=0x402, was=0, setting to 80", "Error getting property id=0x402, error=0x42"},
                      {}},
        WriteFaultRow{"BooleanUnreadable", R"({"call":"EdsGetPropertyData","code":"0x43","match":"0x20"})",
                      0x20, 0x43, {}, {}},
        WriteFaultRow{"WriteRefused", R"({"call":"EdsSetPropertyData","code":"0x44","match":"0x402"})",
                      0x402, 0x44,
                      {"Property id=0x402, was=72, setting to 80", "Error setting property id=0x402, error=0x44"},
                      {80}}),
    RowName());

// Unlike 0x402, property 0x504 is written although the camera already holds 1.
TEST_F(CanonSettings, DepthOfFieldPreviewIsAlwaysWrittenAndKept)
{
    begin(R"({"cameras":[{"description":"Canon EOS 60D","properties":{"0x504":1}}]})");
    EXPECT_EQ(set(0x504, 1), 0u);
    EXPECT_EQ(written(0x504), QList<quint32>({1}));
    // Kept: live-view start puts it back after switching it off.
    mark();
    ASSERT_EQ(callU32("startLiveView", {Value::u32(session)}), 0u);
    EXPECT_EQ(written(0x504), QList<quint32>({0, 1}));
}

// When writing 1 to 0x504 fails, live-view start only writes 0 and no 1 after it.
TEST_F(CanonSettings, FailedDepthOfFieldWriteIsNotKept)
{
    begin(R"({"cameras":[{"description":"Canon EOS 60D","properties":{"0x504":1}}],
             "faults":[{"call":"EdsSetPropertyData","code":"0x41","match":"0x504"}]})");
    EXPECT_EQ(set(0x504, 1), 0x41u);
    EXPECT_EQ(logCount("Error setting property id=0x504, error=0x41"), 1);
    mark();
    ASSERT_EQ(callU32("startLiveView", {Value::u32(session)}), 0u);
    EXPECT_EQ(written(0x504), QList<quint32>({0}));
}

// A failed write of the boolean 0x20 still answers 0, after one SDK write attempt and no
// verification rounds.
TEST_F(CanonSettings, BooleanWriteFailureAnswersZero)
{
    begin(R"({"cameras":[{"description":"Canon EOS 60D","properties":{"0x20":{"type":1,"value":0}}}],
             "faults":[{"call":"EdsSetPropertyData","code":"0x41","match":"0x20"}]})");
    EXPECT_EQ(set(0x20, 1), 0u);
    EXPECT_EQ(journal("EdsSetPropertyData", 0x20).size(), 1);
    EXPECT_EQ(logCount("SetProperty i="), 0);
}

// The refusal, 0x40, comes before any read or write of property 2; getSetting on it answers 0
// without a read, and the two requests log the data type line once between them.
TEST_F(CanonSettings, ValueWiderThan32BitsIsRefused)
{
    begin(R"({})");
    // Property 2, the product name, is text of 32 bytes.
    EXPECT_EQ(set(2, 0x41414141), 0x40u);
    EXPECT_TRUE(journal("EdsGetPropertyData", 2).isEmpty());
    EXPECT_TRUE(journal("EdsSetPropertyData", 2).isEmpty());
    EXPECT_EQ(get(2), 0u);
    EXPECT_EQ(logCount("dataType 0x2"), 1);
    EXPECT_TRUE(journal("EdsGetPropertyData", 2).isEmpty());
}

// 0x500, declared with type 20, still reads as its value 3; 0x999, absent from the scenario,
// answers 0.
TEST_F(CanonSettings, ReadsIntegersAndTheOutputDeviceWhateverItsType)
{
    begin(R"({"cameras":[{"description":"Canon EOS 60D",
             "properties":{"0x500":{"type":20,"value":3},"0x402":88}}]})");
    EXPECT_EQ(get(0x402), 88u);
    EXPECT_EQ(logCount("Property 0x402, value 88"), 1);
    EXPECT_EQ(get(0x500), 3u);
    EXPECT_EQ(get(0x999), 0u);
}

// Status command 0 fails on every call with 0x31, so setSetting answers 0 yet queries no size,
// writes nothing and never sends command 1; reading 0x402 still gives 72.
TEST_F(CanonSettings, LegacyLockFailureStopsWritesButNotReads)
{
    begin(R"({"cameras":[{"description":"Canon EOS 20D","legacy":true,"properties":{"0x402":72}}],
             "faults":[{"call":"EdsSendStatusCommand","code":"0x31","match":0,"times":"always"}]})",
          "Canon EOS 20D");
    EXPECT_EQ(set(0x402, 80), 0u);
    EXPECT_TRUE(journal("EdsGetPropertySize").isEmpty());
    EXPECT_TRUE(journal("EdsSetPropertyData").isEmpty());
    EXPECT_TRUE(journal("EdsSendStatusCommand", 1).isEmpty());
    EXPECT_EQ(logCount("NO LOCK 0x31"), 2);  // one at the opening, one here

    EXPECT_EQ(get(0x402), 72u);
}

// One setSetting on a legacy camera sends status command 0, then 1, and no others.
TEST_F(CanonSettings, LegacyCameraIsLockedAroundEachOperation)
{
    begin(R"({"cameras":[{"description":"Canon EOS 20D","legacy":true,"properties":{"0x402":72}}]})",
          "Canon EOS 20D");
    EXPECT_EQ(set(0x402, 80), 0u);
    QList<quint32> lock;
    for (const JournalCall& c : journal("EdsSendStatusCommand"))
        lock << c.u("command");
    EXPECT_EQ(lock, QList<quint32>({0, 1}));
}

// `describable` false makes EdsGetPropertyDesc for 0x100 fail on every call; `count` is the
// expected number of options.
struct OptionRow {
    const char* label;
    const char* camera;
    bool legacy;
    bool describable;
    int count;
};

std::ostream& operator<<(std::ostream& os, const OptionRow& row) { return os << row.label; }

class CanonImageQualityOptions : public CanonSettings,
                                 public ::testing::WithParamInterface<OptionRow> {};

TEST_P(CanonImageQualityOptions, ComeFromTheCameraOrTheBuiltInLists)
{
    const OptionRow& row = GetParam();
    QString faults = row.describable
                         ? QString()
                         : R"(,"faults":[{"call":"EdsGetPropertyDesc","match":"0x100","times":"always"}])";
    // 0x100 always has an empty option list; the fault text begins with its own comma so it can
    // follow the cameras array or be left out.
    begin(QString(R"({"cameras":[{"description":"%1","legacy":%2,
                     "properties":{"0x100":{"value":"0x240000","options":[]}}}]%3})")
              .arg(row.camera, row.legacy ? "true" : "false", faults),
          row.camera);
    QList<int> list = options(0x100);
    EXPECT_EQ(list.size(), row.count);
    if (row.count == 7) {
        EXPECT_EQ(list.value(3), 0x2130000);
    }
    if (row.count == 22) {
        EXPECT_EQ(list.value(21), 0x21f000f);
    }
}

// Built-in lists come only for legacy cameras whose description fails; a non-legacy camera, or a
// legacy one with a readable empty description, gets none.
INSTANTIATE_TEST_SUITE_P(
    Cameras, CanonImageQualityOptions,
    ::testing::Values(OptionRow{"OldRebel", "EOS DIGITAL REBEL", true, false, 7},
                      OptionRow{"OtherLegacy", "Canon EOS 20D", true, false, 22},
                      OptionRow{"NotLegacy", "Canon EOS 60D", false, false, 0},
                      OptionRow{"LegacyWithEmptyDescription", "Canon EOS 20D", true, true, 0}),
    RowName());

// Options come back in the camera's order; an unknown property gives an empty list.
TEST_F(CanonSettings, OptionsAreTheCamerasInItsOrder)
{
    begin(R"({})");
    EXPECT_EQ(options(0x402), QList<int>({0x00, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70}));
    EXPECT_TRUE(options(0x999).isEmpty());
}

// `sessionOffset` is added to the open session's handle so a row can name a session that is not
// open; a null `version` means no string is expected.
struct FirmwareRow {
    const char* label;
    const char* faults;
    quint32 sessionOffset;
    QString version;
};

std::ostream& operator<<(std::ostream& os, const FirmwareRow& row) { return os << row.label; }

class CanonFirmware : public CanonSettings, public ::testing::WithParamInterface<FirmwareRow> {};

TEST_P(CanonFirmware, IsReadOrExplained)
{
    const FirmwareRow& row = GetParam();
    begin(QString(R"({"cameras":[{"description":"Canon EOS 60D","firmware":"3.0.7"}],"faults":[%1]})")
              .arg(row.faults));
    QString version = call("getFirmwareVersion", {Value::u32(session + row.sessionOffset)}).str();
    EXPECT_EQ(version, row.version);
    // QString's == treats null and empty as equal, so nullness is checked apart.
    EXPECT_EQ(version.isNull(), row.version.isNull());
}

// A failing read of property 7 gives "N/A"; session + 5, not open, gives a null string.
INSTANTIATE_TEST_SUITE_P(
    Versions, CanonFirmware,
    ::testing::Values(
        FirmwareRow{"Read", "", 0, "3.0.7"},
        FirmwareRow{"Unreadable", R"({"call":"EdsGetPropertyData","match":7})", 0, "N/A"},
        FirmwareRow{"UnknownSession", "", 5, QString()}),
    RowName());

}  // namespace
