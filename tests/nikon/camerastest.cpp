// The cameras of a module: their names, selection, release, coming and going,
// and what a camera handle means once its camera is gone.

#include "nikonsession.h"

#include <QJsonArray>

#include "rowname.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace klhost;

namespace {

// The selection's writes (0x823C, 0x823D) on camera `camera`, in order.
QStringList writesOn(const NikonSession& s, int camera)
{
    // Walks the CapSet lines in journal order and keeps only the two selection capabilities for
    // the given camera id, so a test can check both which were written and in which order.
    QStringList caps;
    for (const QJsonObject& line : s.journal("MAIDEntryPoint", "CapSet")) {
        const QString cap = line.value("cap").toString();
        if (line.value("camera").toInt() == camera && (cap == "0x823C" || cap == "0x823D"))
            caps << cap;
    }
    return caps;
}

// Calls that did more than give the module a step.
int commands(const NikonSession& s)
{
    // Every entry-point line except "Async" counts, so a before/after difference of zero shows
    // that nothing but steps reached a module in between.
    int count = 0;
    for (const QJsonObject& line : s.journal("MAIDEntryPoint"))
        count += line.value("cmd").toString() != "Async" ? 1 : 0;
    return count;
}

// Names of the objects closed through the entry point, in journal order, e.g. "source:1" once a
// camera's source is closed.
QStringList closedObjects(const NikonSession& s)
{
    QStringList objects;
    for (const QJsonObject& line : s.journal("MAIDEntryPoint", "Close"))
        objects << line.value("obj").toString();
    return objects;
}

struct ListRow {
    const char* name;
    const char* scenario;
    const char* bundle; // empty: the folder of bundles
    quint32 moduleType;
    // Expected names in list order; its size is also the element count the helper must log.
    QList<QString> names;
};

// Lets gtest name each parameterised case by the row's name instead of dumping its bytes.
void PrintTo(const ListRow& row, std::ostream* os) { *os << row.name; }

class CameraList : public ::testing::TestWithParam<ListRow> {};

TEST_P(CameraList, NamesEachSourceByItsTypeValue)
{
    const ListRow& row = GetParam();
    NikonSession s(row.scenario);
    ASSERT_TRUE(s.started());
    // An empty bundle string has '\0' as its first char, so it picks the folder of bundles; any
    // other value names a single bundle.
    const QString folder = *row.bundle ? NikonSession::bundlePath(row.bundle) : NikonSession::modulesDir();
    const quint32 module = s.initialize(folder, row.moduleType);
    ASSERT_NE(module, 0u);
    EXPECT_EQ(s.callStrings("getCameraList", {Value::u32(row.moduleType), Value::u32(module)}), row.names);
    // Exactly one count line must match, e.g. two expected names require "stEnum.ulElements 2";
    // the whole helper log is printed on failure.
    EXPECT_EQ(s.helper().logLines(QString("stEnum.ulElements %1").arg(row.names.size())).size(), 1)
        << s.helper().log().toStdString();
}

// The last two rows fail every read of 0x81D7: a failed camera repeats the name before it ("Nikon
// D3" twice), and a failed first camera falls back to the module's name.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraList,
    ::testing::Values(
        ListRow{"typeValueWinsWhateverTheModule", R"({"cameras":[{"type":44}]})", "", 3, {"Nikon D3"}},
        ListRow{"unlistedValueTakesTheModuleName", R"({"cameras":[{"type":7}]})", "", 21, {"Nikon D810"}},
        ListRow{"unknownModuleAndValue", R"({"cameras":[{"type":0}]})", "Type0014", 22, {"Nikon Unknown"}},
        ListRow{"twoCamerasInModuleOrder", R"({"cameras":[{"type":44},{"type":51}]})", "", 21,
                {"Nikon D3", "Nikon D600"}},
        ListRow{"failedReadTakesThePreviousName",
                R"({"cameras":[{"type":44},{"type":51}],
                    "faults":[{"call":"CapGet:0x81D7","camera":2,"always":true}]})",
                "", 21, {"Nikon D3", "Nikon D3"}},
        ListRow{"failedFirstReadTakesTheModuleName",
                R"({"cameras":[{"type":44}], "faults":[{"call":"CapGet:0x81D7","always":true}]})", "", 21,
                {"Nikon D810"}}),
    rowName<ListRow>);

TEST(CameraList, LeavesOutASourceThatFailsToOpen)
{
    NikonSession s(R"({"module":{"announceAtStart":false},"cameras":[{"type":44},{"type":51}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    // The fault has no "always", so only the next Open is refused with -127: the first camera
    // fails, the second (type 51, "Nikon D600") still opens.
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "Open"}, {"result", -127}}).value("ok").toBool());
    EXPECT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}), QList<QString>{"Nikon D600"});
    // One failure line and one success line: each camera is tried exactly once.
    EXPECT_EQ(s.helper().logLines("Source object can't be opened.").size(), 1);
    EXPECT_EQ(s.helper().logLines("Source object is opened.").size(), 1);
    // Selection still counts every listed id: index 0 is the first camera.
    const quint32 camera = s.select(module, 0);
    EXPECT_NE(camera, 0u);
    // The writes land on camera id 1, the one whose Open failed while listing, in the order 0x823D
    // then 0x823C.
    EXPECT_EQ(writesOn(s, 1), (QStringList{"0x823D", "0x823C"}));
}

TEST(CameraList, ModuleHandleNotHeldGivesAnEmptyListWithoutAStep)
{
    // A module is open, so whatever reaches it shows in its journal; the
    // camera is not announced, so nothing comes from events meanwhile.
    NikonSession s(R"({"module":{"announceAtStart":false},"cameras":[{"type":44}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    // A second module whose handle is ended at once, giving a handle that was issued but is no
    // longer held.
    const quint32 ended = s.initialize();
    ASSERT_NE(module, 0u);
    ASSERT_NE(ended, 0u);
    ASSERT_EQ(s.callI32("TerminateSDK", {Value::u32(ended)}), 0);
    const int before = commands(s);
    const int stepsBefore = s.journal("MAIDEntryPoint", "Async").size();
    // Zero, the ended handle, and a value above both issued handles; each must answer an empty
    // list.
    for (const quint32 handle : {0u, ended, module + ended + 1})
        EXPECT_TRUE(s.callStrings("getCameraList", {Value::u32(21), Value::u32(handle)}).isEmpty()) << handle;
    // No command beyond steps reached either module for any of the three calls.
    EXPECT_EQ(commands(s), before);
    // The idle tick steps the open module once every 500 ms; a list's ten
    // steps in a row would show.
    EXPECT_LT(s.journal("MAIDEntryPoint", "Async").size() - stepsBefore, 10);
    // The live module still lists its camera, so the empty answers came from the handle, not from
    // the module.
    EXPECT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}), QList<QString>{"Nikon D3"});
}

TEST(CameraSelect, PicksTheSourceAtTheIndexAndRefusesPastTheEnd)
{
    NikonSession s(R"({"cameras":[{"type":44},{"type":51}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    // Two cameras give indexes 0 and 1; index 2 is past the end and yields 0, as does module
    // handle 0.
    EXPECT_EQ(s.select(module, 2), 0u);
    EXPECT_EQ(s.select(0, 0), 0u);
    // Index 1 is the second camera (id 2), so its writes appear on camera 2 and none on camera 1.
    const quint32 camera = s.select(module, 1);
    EXPECT_NE(camera, 0u);
    // The camera handle is distinct from the module handle, so the two cannot be confused by later
    // calls.
    EXPECT_NE(camera, module);
    EXPECT_EQ(writesOn(s, 2), (QStringList{"0x823D", "0x823C"}));
    EXPECT_TRUE(writesOn(s, 1).isEmpty());
    // Selecting it again hands back the same camera, not a second record.
    EXPECT_EQ(s.select(module, 1), camera);
    // Still two writes: the repeated selection did not write the capabilities again.
    EXPECT_EQ(writesOn(s, 2).size(), 2);
}

struct WriteRow {
    const char* name;
    const char* caps;
    QStringList writes;
};

void PrintTo(const WriteRow& row, std::ostream* os) { *os << row.name; }

class CameraSelectWrites : public ::testing::TestWithParam<WriteRow> {};

TEST_P(CameraSelectWrites, WriteOnlyWhatDiffers)
{
    // The row's caps JSON becomes the single camera's "caps" array, e.g. "[]" leaves both
    // capabilities at their defaults.
    NikonSession s(QString(R"({"cameras":[{"caps":%1}]})").arg(GetParam().caps).toUtf8());
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    EXPECT_NE(s.select(module, 0), 0u);
    EXPECT_EQ(writesOn(s, 1), GetParam().writes);
}

// A capability already holding its target (0x823D at 0, 0x823C at 1), read-only ("ops":"g") or
// removed is not written; only the rest are.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraSelectWrites,
    ::testing::Values(WriteRow{"bothDiffer", "[]", {"0x823D", "0x823C"}},
                      WriteRow{"bothAlreadySet", R"([{"id":"0x823D","value":0},{"id":"0x823C","value":1}])", {}},
                      WriteRow{"onlyTheSecondDiffers", R"([{"id":"0x823D","value":0}])", {"0x823C"}},
                      WriteRow{"readOnly", R"([{"id":"0x823D","ops":"g"},{"id":"0x823C","ops":"g"}])", {}},
                      WriteRow{"absent", R"([{"id":"0x823D","remove":true},{"id":"0x823C","remove":true}])", {}}),
    rowName<WriteRow>);

TEST(CameraEvents, PluggedWhileIdleIsAnnouncedBeforeAnyRequest)
{
    // The camera starts absent, so nothing is announced until the test plugs it in.
    NikonSession s(R"({"cameras":[{"id":1,"type":51,"present":false}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    ASSERT_TRUE(s.control({{"cmd", "plug"}, {"id", 1}}).value("ok").toBool());
    const int index = s.helper().waitForEvent("newCameraAdded");
    ASSERT_GE(index, 0);
    // The announcement carries no values; the host must ask for the list itself.
    EXPECT_TRUE(s.helper().events()[index].values().atEnd());
    EXPECT_EQ(s.helper().logLines("calling fireNewCameraAdded").size(), 1);
    // The tick opened the source before the host asked.
    EXPECT_EQ(s.journal("MAIDEntryPoint", "Open").size(), 2);
    EXPECT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}), QList<QString>{"Nikon D600"});
    // Listing reuses the source the tick opened, so the list's own open line never appears.
    EXPECT_TRUE(s.helper().logLines("Source object is opened.").isEmpty());
}

TEST(CameraEvents, AnnouncedCameraWhoseChildrenCannotBeListedIsNotAnnouncedToTheHost)
{
    NikonSession s(R"({"cameras":[{"id":1,"type":44,"present":false},{"id":2,"type":51,"present":false}],
                       "faults":[{"call":"EnumChildren","camera":1,"always":true}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    ASSERT_TRUE(s.control({{"cmd", "plug"}, {"id", 1}}).value("ok").toBool());
    ASSERT_TRUE(s.control({{"cmd", "plug"}, {"id", 2}}).value("ok").toBool());
    // Only one announcement is awaited: the first camera's children fail to enumerate, so only the
    // second reaches the host.
    ASSERT_GE(s.helper().waitForEvent("newCameraAdded"), 0);
    // Both sources were opened by the announcements, the first one in vain.
    EXPECT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}),
              (QList<QString>{"Nikon D3", "Nikon D600"}));
    EXPECT_TRUE(s.helper().logLines("Source object is opened.").isEmpty());
    const QList<QJsonObject> enumerations = s.journal("MAIDEntryPoint", "EnumChildren");
    ASSERT_EQ(enumerations.size(), 2);
    // The first enumeration is camera 1's and fails with the faulted -127; the second succeeds.
    EXPECT_EQ(enumerations[0].value("result").toInt(), -127);
    // The failed camera produced no host event, though both cameras appear in the list.
    EXPECT_EQ(s.events("newCameraAdded").size(), 1);
    EXPECT_EQ(s.helper().logLines("calling fireNewCameraAdded").size(), 1);
}

TEST(CameraEvents, SelectedCameraUnpluggedStaysSelectedUntilReleased)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    quint32 module = 0;
    const quint32 camera = s.selectFirstCamera(&module);
    ASSERT_NE(camera, 0u);
    ASSERT_TRUE(s.control({{"cmd", "unplug"}, {"id", 1}}).value("ok").toBool());
    const int index = s.helper().waitForEvent("statusEvent");
    ASSERT_GE(index, 0);
    Reader values = s.helper().events()[index].values();
    // The status event gives the camera handle first, then status 0 for the unplug.
    EXPECT_EQ(values.u32(), camera);
    EXPECT_EQ(values.u32(), 0u);
    // An unplugged but selected camera keeps its source open until the host releases it.
    EXPECT_TRUE(closedObjects(s).isEmpty());
    // Still held: a camera operation does not answer as for 0.
    EXPECT_EQ(s.callI32("checkForImages", {Value::u32(camera)}), 0);

    EXPECT_EQ(s.callI32("releaseCamera", {Value::u32(camera)}), 0);
    // Releasing closes the withdrawn camera's source only now, and afterwards the handle answers
    // -1 as an unknown one does.
    EXPECT_EQ(closedObjects(s), QStringList{"source:1"});
    EXPECT_EQ(s.callI32("checkForImages", {Value::u32(camera)}), -1);
}

TEST(CameraEvents, UnselectedCameraUnpluggedIsAnnouncedAndClosed)
{
    NikonSession s(R"({"cameras":[{"id":1},{"id":2}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}).size(), 2);
    // Counted before the unplug, so the wait below looks only at announcements that come after it.
    const int before = s.events("newCameraAdded").size();
    ASSERT_TRUE(s.control({{"cmd", "unplug"}, {"id", 2}}).value("ok").toBool());
    ASSERT_GE(s.helper().waitForEvent("newCameraAdded", 10000, before), 0);
    // The unselected camera's source is closed at once, and the host is told through another
    // newCameraAdded, not a status event.
    EXPECT_EQ(closedObjects(s), QStringList{"source:2"});
    EXPECT_EQ(s.helper().logLines("calling fireNewCameraAdded even though camera remove. to remove from list.").size(),
              1);
    EXPECT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}).size(), 1);
    EXPECT_TRUE(s.events("statusEvent").isEmpty());
}

TEST(CameraEvents, LiveViewStatusChangeOfASelectedCameraIsStatusTwo)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    quint32 module = 0;
    const quint32 camera = s.selectFirstCamera(&module);
    ASSERT_NE(camera, 0u);
    // Another capability's change is neither reported nor logged.
    ASSERT_TRUE(s.control({{"cmd", "set"}, {"id", 1}, {"cap", "0x8120"}, {"value", 2}}).value("ok").toBool());
    ASSERT_TRUE(s.control({{"cmd", "set"}, {"id", 1}, {"cap", "0x823E"}, {"value", 1}}).value("ok").toBool());
    const int index = s.helper().waitForEvent("statusEvent");
    ASSERT_GE(index, 0);
    Reader values = s.helper().events()[index].values();
    EXPECT_EQ(values.u32(), camera);
    // Status 2, the value for a live view status change, unlike 0 for an unplug.
    EXPECT_EQ(values.u32(), 2u);
    EXPECT_EQ(s.events("statusEvent").size(), 1);
    EXPECT_EQ(s.helper().logLines("LiveViewStatus changed!").size(), 1);
}

// The four ways a handle can be one that is not a held camera.
enum class Ending { Released, Terminated, ModuleHandle, NeverIssued };

struct HandleRow {
    const char* name;
    Ending ending;
};

void PrintTo(const HandleRow& row, std::ostream* os) { *os << row.name; }

class CameraHandle : public ::testing::TestWithParam<HandleRow> {};

TEST_P(CameraHandle, EndedOrForeignHandleIsTreatedAsZero)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    quint32 module = 0;
    const quint32 camera = s.selectFirstCamera(&module);
    ASSERT_NE(camera, 0u);
    // The handle serves while it is held (an image check is not started: its
    // poll would keep reading the camera while the handle is measured below).
    ASSERT_EQ(s.callI32("GetSetting", {Value::u32(camera), Value::i32(0x8120)}), 1);
    ASSERT_NE(s.callI32("preCaptureImage", {Value::u32(camera), Value::str(s.folder() + "/shot")}), -1);

    quint32 handle = camera;
    switch (GetParam().ending) {
    case Ending::Released: EXPECT_EQ(s.callI32("releaseCamera", {Value::u32(camera)}), 0); break;
    case Ending::Terminated: EXPECT_EQ(s.callI32("TerminateSDK", {Value::u32(module)}), 0); break;
    case Ending::ModuleHandle: handle = module; break;
    // Larger than both issued handles, so it matches neither.
    case Ending::NeverIssued: handle = camera + module + 1; break;
    }
    const int before = commands(s);
    // Each call must give the answer it gives for handle 0: -1 for the checks, pre-capture,
    // settings writes and zoom, 0 for capture, GetSetting and release.
    EXPECT_EQ(s.callI32("checkForImages", {Value::u32(handle)}), -1);
    EXPECT_EQ(s.callI32("preCaptureImage", {Value::u32(handle), Value::str(s.folder() + "/shot")}), -1);
    EXPECT_EQ(s.callI32("captureImage", {Value::u32(handle), Value::str(s.folder() + "/shot")}), 0);
    EXPECT_EQ(s.callI32("GetSetting", {Value::u32(handle), Value::i32(0x8120)}), 0);
    EXPECT_EQ(s.callI32("SetSetting", {Value::u32(handle), Value::i32(0x8120), Value::i32(1)}), -1);
    EXPECT_EQ(s.callI32("setLiveViewZoom", {Value::u32(handle), Value::boolean(true)}), -1);
    EXPECT_EQ(s.callI32("releaseCamera", {Value::u32(handle)}), 0);
    // Nothing reached the module through the handle.
    EXPECT_EQ(commands(s), before);
}

INSTANTIATE_TEST_SUITE_P(Table, CameraHandle,
                         ::testing::Values(HandleRow{"released", Ending::Released},
                                           HandleRow{"moduleTerminated", Ending::Terminated},
                                           HandleRow{"moduleHandleAsCamera", Ending::ModuleHandle},
                                           HandleRow{"neverIssued", Ending::NeverIssued}),
                         rowName<HandleRow>);

TEST(CameraRelease, ClosesTheSourceOnceAndLogsEveryTime)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    quint32 module = 0;
    const quint32 camera = s.selectFirstCamera(&module);
    ASSERT_NE(camera, 0u);
    // Releasing 0 is accepted and logged but closes nothing.
    EXPECT_EQ(s.callI32("releaseCamera", {Value::u32(0)}), 0);
    EXPECT_EQ(s.callI32("releaseCamera", {Value::u32(camera)}), 0);
    EXPECT_EQ(s.callI32("releaseCamera", {Value::u32(camera)}), 0);
    // One log line per release call, three in all, including the 0 and the repeat.
    EXPECT_EQ(s.helper().logLines("In release camera").size(), 3);
    // Only the first release of the camera closes its source; the repeat finds nothing left to
    // close.
    EXPECT_EQ(closedObjects(s), QStringList{"source:1"});
    // The camera can be selected afresh, under a new handle.
    const quint32 again = s.select(module, 0);
    EXPECT_NE(again, 0u);
    // A fresh selection is a new record, so its handle differs from the released one.
    EXPECT_NE(again, camera);
}

} // namespace

namespace {

TEST(CameraEvents, SelectedCameraThatReturnsIsOpenedAfreshAndTheOldHandleKeepsNoSource)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    quint32 module = 0;
    const quint32 camera = s.selectFirstCamera(&module);
    ASSERT_NE(camera, 0u);
    // While the camera is present and selected, preCaptureImage does not give -2.
    ASSERT_NE(s.callI32("preCaptureImage", {Value::u32(camera), Value::str(s.folder() + "/shot")}), -2);
    ASSERT_TRUE(s.control({{"cmd", "unplug"}, {"id", 1}}).value("ok").toBool());
    const int gone = s.helper().waitForEvent("statusEvent");
    ASSERT_GE(gone, 0);
    ASSERT_TRUE(s.control({{"cmd", "plug"}, {"id", 1}}).value("ok").toBool());
    // The wait starts past the unplug's status event, so only the return's announcement satisfies
    // it.
    ASSERT_GE(s.helper().waitForEvent("newCameraAdded", 10000, gone + 1), 0);
    // The withdrawn source was closed before the returning one was opened.
    EXPECT_EQ(closedObjects(s), QStringList{"source:1"});
    // After the return the old handle has no source, so pre-capture answers -2 instead of reaching
    // the camera.
    EXPECT_EQ(s.callI32("preCaptureImage", {Value::u32(camera), Value::str(s.folder() + "/shot")}), -2);
    EXPECT_EQ(s.callI32("releaseCamera", {Value::u32(camera)}), 0);
    // Releasing the old handle closes nothing more, since its source was already closed on the
    // unplug.
    EXPECT_EQ(closedObjects(s), QStringList{"source:1"});
    const quint32 again = s.select(module, 0);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, camera);
}

} // namespace
