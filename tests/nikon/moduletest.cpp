// Opening and closing modules: which bundle a module type loads, what a
// failure logs and leaves behind, handles of several modules.

#include "nikonsession.h"

#include <QDir>
#include <QFile>

#include "rowname.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace klhost;

namespace {

// Counts journaled closes of the module object; tests compare it before and after TerminateSDK or
// a failed initialisation.
int moduleCloses(const NikonSession& s) { return s.journalCount("Close", "obj", "module"); }

// Where InitializeSDK looks: an empty folder, a folder holding only a link to the Type0014 bundle,
// that bundle itself, or the folder of all bundles.
enum class Folder { Empty, OnlyType0014, Type0014Bundle, Modules };

struct InitRow {
    const char* name;
    Folder folder;
    qint32 type;
    bool opens;
    const char* missingBundle; // appended to the folder in the failure log line
};

void PrintTo(const InitRow& row, std::ostream* os) { *os << row.name; }

class ModuleInit : public ::testing::TestWithParam<InitRow> {};

TEST_P(ModuleInit, LoadsTheBundleOfTheTypeFromTheFolder)
{
    const InitRow& row = GetParam();
    NikonSession s;
    ASSERT_TRUE(s.started());
    QString folder;
    switch (row.folder) {
    case Folder::Empty: folder = s.folder() + "/empty"; break;
    case Folder::OnlyType0014: folder = s.folder() + "/one"; break;
    case Folder::Type0014Bundle: folder = NikonSession::bundlePath("Type0014"); break;
    case Folder::Modules: folder = NikonSession::modulesDir(); break;
    }
    // Both folders are made for every row so that each Folder value names an existing directory;
    // the link gives "/one" its single bundle.
    QDir().mkpath(s.folder() + "/empty");
    QDir().mkpath(s.folder() + "/one");
    ASSERT_TRUE(QFile::link(NikonSession::bundlePath("Type0014"), s.folder() + "/one/Type0014 Module.bundle"));

    // The type picks the bundle name within the folder, or whether the folder itself is taken as
    // the bundle.
    const quint32 module = s.callU32("InitializeSDK", {Value::str(folder), Value::i32(row.type)});
    if (row.opens) {
        EXPECT_NE(module, 0u);
        // Only the module object: the camera it announces may already have
        // been opened by a tick on a slow machine.
        int moduleOpens = 0;
        // The module object's open is journaled with obj "none"; opens of announced sources are
        // skipped.
        for (const QJsonObject& open : s.journal("MAIDEntryPoint", "Open"))
            moduleOpens += open.value("obj").toString() == "none";
        EXPECT_EQ(moduleOpens, 1);
        EXPECT_TRUE(s.helper().logLines("Failed in loading L").isEmpty());
    } else {
        EXPECT_EQ(module, 0u);
        // The log quotes the folder followed by the bundle the type maps to, e.g. ".../empty" plus
        // "/Type0014 Module.bundle" for type 21.
        EXPECT_EQ(s.helper().logLines(QString("Failed in loading L \"%1%2\"").arg(folder, row.missingBundle)).size(), 1)
            << s.helper().log().toStdString();
        // A bundle that failed to load made no entry-point call at all.
        EXPECT_TRUE(s.journal("MAIDEntryPoint").isEmpty());
    }
}

// Types 21, 20 and 0 map to Type0014, Type0013 and D1 inside the folder; 22 and -1 take the folder
// itself as the bundle, which fails on a folder of bundles.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleInit,
    ::testing::Values(InitRow{"folderWithoutBundles", Folder::Empty, 21, false, "/Type0014 Module.bundle"},
                      InitRow{"type21LoadsType0014", Folder::OnlyType0014, 21, true, ""},
                      InitRow{"type20LooksForType0013", Folder::OnlyType0014, 20, false, "/Type0013 Module.bundle"},
                      InitRow{"type0LooksForD1", Folder::OnlyType0014, 0, false, "/D1 Module.bundle"},
                      InitRow{"type22LoadsTheFolderItself", Folder::Type0014Bundle, 22, true, ""},
                      InitRow{"minusOneLoadsTheFolderItself", Folder::Type0014Bundle, -1, true, ""},
                      InitRow{"type22OnAFolderOfBundles", Folder::Modules, 22, false, ""}),
    rowName<InitRow>);

struct ModeRow {
    const char* name;
    const char* scenario;
    int writes;
};

void PrintTo(const ModeRow& row, std::ostream* os) { *os << row.name; }

class ModuleMode : public ::testing::TestWithParam<ModeRow> {};

TEST_P(ModuleMode, IsWrittenOnlyWhereSettable)
{
    NikonSession s(GetParam().scenario);
    ASSERT_TRUE(s.started());
    EXPECT_NE(s.initialize(), 0u);
    const QList<QJsonObject> writes = s.journal("MAIDEntryPoint", "CapSet");
    int modeWrites = 0;
    for (const QJsonObject& line : writes) {
        // Only writes of 0x8101 count; each must go to the module object with data type 3.
        if (line.value("cap").toString() == "0x8101") {
            ++modeWrites;
            EXPECT_EQ(line.value("dataType").toInt(), 3);
            EXPECT_EQ(line.value("obj").toString(), "module");
        }
    }
    EXPECT_EQ(modeWrites, GetParam().writes);
}

// The default scenario writes the mode once; a read-only or absent mode is not written.
INSTANTIATE_TEST_SUITE_P(Table, ModuleMode,
                         ::testing::Values(ModeRow{"settable", "{}", 1},
                                           ModeRow{"readOnly", R"({"module":{"modeSettable":false}})", 0},
                                           ModeRow{"absent", R"({"module":{"mode":false}})", 0}),
                         rowName<ModeRow>);

struct FailRow {
    const char* name;
    const char* fault;
    const char* log;
    int closes; // the module object is closed again when it was opened
};

void PrintTo(const FailRow& row, std::ostream* os) { *os << row.name; }

class ModuleInitFailure : public ::testing::TestWithParam<FailRow> {};

TEST_P(ModuleInitFailure, AnswersZeroLogsAndClosesWhatItOpened)
{
    const FailRow& row = GetParam();
    // The fault has no "always", so it refuses only the first matching call with -127 and the
    // retry below can succeed.
    NikonSession s(QString(R"({"faults":[{"call":"%1","result":-127}]})").arg(row.fault).toUtf8());
    ASSERT_TRUE(s.started());
    EXPECT_EQ(s.initialize(), 0u);
    EXPECT_EQ(s.helper().logLines(row.log).size(), 1) << s.helper().log().toStdString();
    // Zero closes when Open itself was refused; one when the module object was opened before the
    // failing step.
    EXPECT_EQ(moduleCloses(s), row.closes);
    // The module is whole again: a second attempt opens it.
    EXPECT_NE(s.initialize(), 0u);
}

// One row per initialisation step that can fail, each with the log line it must leave.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleInitFailure,
    ::testing::Values(FailRow{"openRefused", "Open", "Module object can't be opened.", 0},
                      FailRow{"capabilitiesRefused", "CapCount", "Failed in enumeration of capabilities.", 1},
                      FailRow{"procedureRefused", "CapSet:0x3", "Failed in setting a call back function.", 1},
                      FailRow{"modeRefused", "CapSet:0x8101", "Failed in setting kNkMAIDCapability_ModuleMode.", 1}),
    rowName<FailRow>);

TEST(ModuleTerminate, EndsTheHandleOnceAndAnswersZeroForHandlesNotHeld)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    // Handle 0 is answered with 0 and closes nothing.
    EXPECT_EQ(s.callI32("TerminateSDK", {Value::u32(0)}), 0);
    EXPECT_EQ(moduleCloses(s), 0);
    EXPECT_EQ(s.callI32("TerminateSDK", {Value::u32(module)}), 0);
    EXPECT_EQ(moduleCloses(s), 1);
    // Every object opened below it was closed first.
    const QList<QJsonObject> closes = s.journal("MAIDEntryPoint", "Close");
    EXPECT_EQ(closes.size(), s.journal("MAIDEntryPoint", "Open").size());
    EXPECT_EQ(closes.last().value("obj").toString(), "module");
    // A second TerminateSDK on the same handle still answers 0 but does not close the module
    // again.
    EXPECT_EQ(s.callI32("TerminateSDK", {Value::u32(module)}), 0);
    EXPECT_EQ(moduleCloses(s), 1);
    // An ended module lists nothing and selects nothing.
    EXPECT_TRUE(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}).isEmpty());
    EXPECT_EQ(s.select(module, 0), 0u);
}

struct UnloadRow {
    const char* name;
    const char* scenario;
    // TerminateSDK's answer: 0 when the module closed, 1 when its close was refused.
    qint32 terminated;
    bool loadedAfter;
};

void PrintTo(const UnloadRow& row, std::ostream* os) { *os << row.name; }

class ModuleUnload : public ::testing::TestWithParam<UnloadRow> {};

// The simulated module's own code stays loaded for good, so the module is
// loaded here from a bundle that passes every call on to it but can go.
TEST_P(ModuleUnload, ClosedModuleTakesItsCodeAlongAndARefusedOneKeepsIt)
{
    const UnloadRow& row = GetParam();
    NikonSession s(row.scenario);
    ASSERT_TRUE(s.started());
    const QString bundle = NikonSession::bundlePath("TestFixtureUnloadable");
    // Type 22 takes the given folder itself as the bundle, as the ModuleInit rows show.
    const quint32 module = s.initialize(bundle, 22);
    ASSERT_NE(module, 0u);
    ASSERT_TRUE(s.executableMapped(bundle));
    // The close is attempted once either way; a refused close with -121 keeps the bundle's code
    // mapped.
    EXPECT_EQ(s.callI32("TerminateSDK", {Value::u32(module)}), row.terminated);
    EXPECT_EQ(moduleCloses(s), 1);
    EXPECT_EQ(s.executableMapped(bundle), row.loadedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModuleUnload,
    ::testing::Values(UnloadRow{"closed", "{}", 0, false},
                      UnloadRow{"closeRefused", R"({"faults":[{"call":"Close:module","result":-121,"always":true}]})",
                                1, true}),
    rowName<UnloadRow>);

TEST(ModuleHandles, TwoModulesGetTwoHandlesAndBothHearTheirCameras)
{
    NikonSession s(R"({"cameras":[{"id":1,"present":false}]})");
    ASSERT_TRUE(s.started());
    // Two initialisations in one session must give two distinct handles.
    const quint32 first = s.initialize();
    const quint32 second = s.initialize();
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);

    // Nothing is requested from here on: the tick steps both modules, and
    // each opens the camera and tells the host.
    EXPECT_EQ(s.control({{"cmd", "plug"}, {"id", 1}}).value("ok").toBool(), true);
    const int one = s.helper().waitForEvent("newCameraAdded");
    ASSERT_GE(one, 0);
    // The second wait starts past the first announcement, so it needs a second one, from the other
    // module.
    ASSERT_GE(s.helper().waitForEvent("newCameraAdded", 10000, one + 1), 0);
    EXPECT_EQ(s.journal("MAIDEntryPoint", "Open").size(), 4); // two modules, a source in each

    // An ended module no longer hears the camera leave; the other one does.
    EXPECT_EQ(s.callI32("TerminateSDK", {Value::u32(first)}), 0);
    EXPECT_EQ(s.control({{"cmd", "unplug"}, {"id", 1}}).value("ok").toBool(), true);
    // Starting at index 2 skips the two plug announcements; only the remaining module's removal
    // notice can match, making three in all.
    ASSERT_GE(s.helper().waitForEvent("newCameraAdded", 10000, 2), 0);
    // The second module no longer lists the unplugged camera.
    EXPECT_TRUE(s.callStrings("getCameraList", {Value::u32(21), Value::u32(second)}).isEmpty());
    EXPECT_EQ(s.events("newCameraAdded").size(), 3);
}

} // namespace
