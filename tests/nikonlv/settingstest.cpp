// Enumerated settings of a selected Nikon camera by capability id, their
// values listed by name, the battery level and the bracketing state.

#include "lvcalls.h"
#include "rowname.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace klhost;

namespace {

// Wraps camera fields into a scenario with one camera, so "battery":5 becomes
// {"cameras":[{"battery":5}]}; an empty argument still gives one camera with no fields of its own.
QByteArray cameraWith(const char* cameraFields)
{
    return QString(R"({"cameras":[{%1}]})").arg(cameraFields).toUtf8();
}

// One SetSetting case: the scenario, the capability and value sent, the code SetSetting must
// answer, and the values the module must have journaled as writes to camera 1.
struct SetRow {
    const char* name;
    const char* scenario;
    quint32 capId;
    qint32 value;
    qint32 result;
    QList<QJsonValue> writes; // what reached the camera
};

// GoogleTest prints a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const SetRow& row, std::ostream* os) { *os << row.name; }

class SetSetting : public ::testing::TestWithParam<SetRow> {};

TEST_P(SetSetting, AnswersItsResultCode)
{
    const SetRow& row = GetParam();
    NikonSession s(row.scenario);
    // The ASSERT ends the case when nothing was selected, so no request below is sent with handle
    // 0.
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    EXPECT_EQ(s.callI32("SetSetting", {Value::u32(camera), Value::i32(qint32(row.capId)), Value::i32(row.value)}),
              row.result);
    // Converts the id into the journal's key form: 0x823E gives "823e" from QString::number, then
    // "0x823E" after toUpper.
    EXPECT_EQ(writesTo(s, QString("0x%1").arg(QString::number(row.capId, 16).toUpper())), row.writes);
}

// A value the camera refuses still answers 0 and still shows as a write, while each negative code
// (-3 unknown, -4 not an enumeration, -5 not readable, -6 failed record read) is expected to leave
// no write at all.
INSTANTIATE_TEST_SUITE_P(
    Table, SetSetting,
    ::testing::Values(
        SetRow{"accepted", "{}", 0x8120, 2, 0, {2}},
        SetRow{"refusedByTheCameraStillAnswersZero", "{}", 0x8120, 9, 0, {9}},
        SetRow{"packedStringsByIndex",
               R"({"cameras":[{"caps":[{"id":"0x8130","type":"strings","strings":["A","BC"]}]}]})", 0x8130, 1, 0,
               {1}},
        SetRow{"unknownCapability", "{}", 0x9999, 1, -3, {}},
        SetRow{"notAnEnumeration", "{}", 0x823E, 1, -4, {}},
        SetRow{"settableButNotReadable",
               R"({"cameras":[{"caps":[{"id":"0x8120","type":"enum","ops":"sa","values":[0,1,2]}]}]})", 0x8120, 1,
               -5, {}},
        SetRow{"recordReadFails", R"({"faults":[{"call":"CapGet:0x8120","always":true}]})", 0x8120, 1, -6, {}}),
    rowName<SetRow>);

// A set value is what a later get answers: 3 written to 0x8111 reads back as 3.
TEST(SetSetting, ValueIsReadBack)
{
    NikonSession s;
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    ASSERT_EQ(s.callI32("SetSetting", {Value::u32(camera), Value::i32(0x8111), Value::i32(3)}), 0);
    EXPECT_EQ(s.callI32("GetSetting", {Value::u32(camera), Value::i32(0x8111)}), 3);
}

struct GetRow {
    const char* name;
    const char* scenario; // the whole scenario
    quint32 capId;
    qint32 result;
};

void PrintTo(const GetRow& row, std::ostream* os) { *os << row.name; }

class GetSetting : public ::testing::TestWithParam<GetRow> {};

// Every failure row expects -1 whatever its cause, while a readable enumeration answers its
// current value, such as 2 in the currentValue row.
TEST_P(GetSetting, AnswersTheValueOrMinusOne)
{
    const GetRow& row = GetParam();
    NikonSession s(row.scenario);
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    EXPECT_EQ(s.callI32("GetSetting", {Value::u32(camera), Value::i32(qint32(row.capId))}), row.result);
}

// The faults rows make every CapGet or CapGetArray on 0x8120 fail, so the record read and the
// element read are each covered on their own.
INSTANTIATE_TEST_SUITE_P(
    Table, GetSetting,
    ::testing::Values(
        GetRow{"currentValue", R"({"cameras":[{"caps":[{"id":"0x8116","value":2}]}]})", 0x8116, 2},
        GetRow{"unknownCapability", "{}", 0x9999, -1},
        GetRow{"notAnEnumeration", "{}", 0x823E, -1},
        GetRow{"notReadable", R"({"cameras":[{"caps":[{"id":"0x8120","type":"enum","ops":"sa"}]}]})", 0x8120, -1},
        GetRow{"noElements", R"({"cameras":[{"caps":[{"id":"0x8120","type":"enum","values":[]}]}]})", 0x8120, -1},
        GetRow{"recordReadFails", R"({"faults":[{"call":"CapGet:0x8120","always":true}]})", 0x8120, -1},
        GetRow{"elementReadFails", R"({"faults":[{"call":"CapGetArray:0x8120","always":true}]})", 0x8120, -1}),
    rowName<GetRow>);

struct OptionsRow {
    const char* name;
    const char* scenario; // fields of the one camera
    quint32 capId;
    QList<QString> options;
};

void PrintTo(const OptionsRow& row, std::ostream* os) { *os << row.name; }

class SettingOptions : public ::testing::TestWithParam<OptionsRow> {};

// The row's scenario goes through cameraWith and therefore holds only camera fields; the empty
// scenarios of zoomRates and notAnEnumeration still yield a selectable camera.
TEST_P(SettingOptions, ListsTheValuesByName)
{
    const OptionsRow& row = GetParam();
    NikonSession s(cameraWith(row.scenario));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    EXPECT_EQ(s.callStrings("getSettingOptions", {Value::u32(camera), Value::i32(qint32(row.capId))}), row.options);
}

// A value the table does not name falls back to a text with its number, such as "FocusMode 3". A
// capability with no names gives "Undefined String" for each element, and each failure case gives
// an empty list.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingOptions,
    ::testing::Values(
        OptionsRow{"packedStrings", R"("caps":[{"id":"0x8130","type":"strings","strings":["A","BC"]}])", 0x8130,
                   {"A", "BC"}},
        OptionsRow{"focusModes", R"("caps":[{"id":"0x8120","type":"enum","values":[0,1,2,3]}])", 0x8120,
                   {"MF", "AFs", "AFc", "FocusMode 3"}},
        OptionsRow{"exposureModes", R"("caps":[{"id":"0x8111","type":"enum","values":[0,3,7]}])", 0x8111,
                   {"Program", "Manual", "ExposureMode 7"}},
        OptionsRow{"meteringModes", R"("caps":[{"id":"0x8116","type":"enum","values":[2,1]}])", 0x8116,
                   {"Spot", "CenterWeighted"}},
        OptionsRow{"pictureControls", R"("caps":[{"id":"0x822E","type":"enum","values":[1,100,104,209,210]}])",
                   0x822E,
                   {"Standard", "Picture Control 100", "Option Picture Control 4", "Custom Picture Control 9",
                    "Picture Control 210"}},
        OptionsRow{"flashModes", R"("caps":[{"id":"0x35","type":"enum","values":[0,5]}])", 0x35,
                   {"FlashMode 0", "FlashMode 5"}},
        OptionsRow{"zoomRates", "", 0x823F, {"Full", "25%", "33%", "50%", "66%", "100%"}},
        OptionsRow{"unnamedCapability", R"("caps":[{"id":"0x8190","type":"enum","values":[1,2]}])", 0x8190,
                   {"Undefined String", "Undefined String"}},
        OptionsRow{"notAnEnumeration", "", 0x823E, {}},
        OptionsRow{"notReadable", R"("caps":[{"id":"0x8120","type":"enum","ops":"sa","values":[0,1]}])", 0x8120, {}},
        OptionsRow{"noElements", R"("caps":[{"id":"0x8120","type":"enum","values":[]}])", 0x8120, {}}),
    rowName<OptionsRow>);

// The fault needs a whole scenario, not camera fields, so it cannot go through cameraWith and sits
// outside the table.
TEST(SettingOptions, FailedElementReadListsNothing)
{
    NikonSession s(R"({"faults":[{"call":"CapGetArray:0x8120","always":true}]})");
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    EXPECT_TRUE(s.callStrings("getSettingOptions", {Value::u32(camera), Value::i32(0x8120)}).isEmpty());
}

struct BatteryRow {
    const char* name;
    const char* scenario;
    qint32 level;
};

void PrintTo(const BatteryRow& row, std::ostream* os) { *os << row.name; }

class BatteryLevel : public ::testing::TestWithParam<BatteryRow> {};

// A level of 0 is a real reading and stays apart from the -1 answered when the read fails or is
// not allowed.
TEST_P(BatteryLevel, AsTheCameraReportsIt)
{
    const BatteryRow& row = GetParam();
    NikonSession s(row.scenario);
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    EXPECT_EQ(s.callI32("getBatteryLevel", {Value::u32(camera)}), row.level);
}

// The faults row makes every CapGet on 0x31 fail, and the notReadable row declares 0x31 with no
// operations.
INSTANTIATE_TEST_SUITE_P(
    Table, BatteryLevel,
    ::testing::Values(BatteryRow{"reported", R"({"cameras":[{"battery":55}]})", 55},
                      BatteryRow{"empty", R"({"cameras":[{"battery":0}]})", 0},
                      BatteryRow{"readFails", R"({"faults":[{"call":"CapGet:0x31","always":true}]})", -1},
                      BatteryRow{"notReadable", R"({"cameras":[{"caps":[{"id":"0x31","type":"integer","ops":""}]}]})",
                                 -1}),
    rowName<BatteryRow>);

struct BracketingRow {
    const char* name;
    const char* scenario;
    bool on;
};

void PrintTo(const BracketingRow& row, std::ostream* os) { *os << row.name; }

class Bracketing : public ::testing::TestWithParam<BracketingRow> {};

// Each call must write 0 to capability 0x81AF before answering. This holds even when reading
// 0x81B3 fails or is not allowed, where the answer is false although the camera has bracketing 1.
TEST_P(Bracketing, ReleasesTheHoldFirstEveryTime)
{
    const BracketingRow& row = GetParam();
    NikonSession s(row.scenario);
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    QList<QJsonValue> releases;
    // Two calls show that the write happens on every call, not only on the first.
    for (int call = 1; call <= 2; ++call) {
        EXPECT_EQ(callBool(s, "getBracketing", {Value::u32(camera)}), std::optional<bool>(row.on));
        // The expected list grows by one 0 per call: {0} after the first call, {0, 0} after the
        // second.
        releases << 0;
        EXPECT_EQ(writesTo(s, "0x81AF"), releases);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Bracketing,
    ::testing::Values(BracketingRow{"on", R"({"cameras":[{"bracketing":1}]})", true},
                      BracketingRow{"off", R"({"cameras":[{"bracketing":0}]})", false},
                      BracketingRow{"readFails",
                                    R"({"cameras":[{"bracketing":1}],"faults":[{"call":"CapGet:0x81B3","always":true}]})",
                                    false},
                      BracketingRow{"notReadable",
                                    R"({"cameras":[{"bracketing":1,"caps":[{"id":"0x81B3","type":"unsigned","ops":""}]}]})",
                                    false}),
    rowName<BracketingRow>);

// Handles that were not selected must answer each call's failure value without reaching the
// module.
TEST(SettingHandles, UnknownHandleTouchesNothing)
{
    NikonSession s;
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // Counting the journal here lets the final check look only at entries that these calls caused.
    const int before = s.journal("MAIDEntryPoint").size();
    // Handle 0 and camera + 100, which differs from the selected handle, are tried in turn.
    for (const quint32 handle : {0u, camera + 100}) {
        // 0 for a get, -1 for a set: the two differ on purpose.
        EXPECT_EQ(s.callI32("GetSetting", {Value::u32(handle), Value::i32(0x8120)}), 0);
        EXPECT_EQ(s.callI32("SetSetting", {Value::u32(handle), Value::i32(0x8120), Value::i32(1)}), -1);
        EXPECT_TRUE(s.callStrings("getSettingOptions", {Value::u32(handle), Value::i32(0x8120)}).isEmpty());
        EXPECT_EQ(s.callI32("getBatteryLevel", {Value::u32(handle)}), -1);
        EXPECT_EQ(callBool(s, "getBracketing", {Value::u32(handle)}), std::optional<bool>(false));
    }
    // Async entries are allowed; any other MAIDEntryPoint command after the count would mean that
    // an unknown handle was passed on.
    for (const QJsonObject& line : s.journal("MAIDEntryPoint").mid(before))
        EXPECT_EQ(line.value("cmd").toString(), "Async");
}

} // namespace
