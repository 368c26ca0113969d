// The glue when the module changes its tree inside a wait: an event procedure
// removes or adds children while an outer glue call still works on them. The
// module's event comes at a chosen call (the simulator's "when" trigger), so
// it lands in that call's wait. Every object is closed once, what the module
// withdrew is unlisted, and nothing is used after it was freed (the
// sanitized run checks that).
#include "Function.h"
#include "RefObj.h"
#include "cameradata.h"
#include "nikonmaid.h"
#include "simglue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

// The back end exists only so that the event procedures act and announce.
void ensureApplication()
{
    static int argc = 0;
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, nullptr); // for the rest of the process
}

class Nesting : public SimGlue {
protected:
    void SetUp() override
    {
        SimGlue::SetUp();
        ensureApplication();
        maid = std::make_unique<NikonMaid>();
        QObject::connect(maid.get(), &NikonMaid::newCameraAdded, [this] { ++announced; });
    }
    void TearDown() override
    {
        SimGlue::TearDown();
        maid.reset();
    }

    void startWorld(const char* scenario)
    {
        start(scenario);
        module->maid = maid.get();
    }
    // The module runs `then` once the next call named `call` (of camera 5
    // and what hangs below it) has been served.
    void when(const char* call, const QJsonObject& then)
    {
        control({{"cmd", "when"}, {"call", call}, {"camera", 5}, {"then", then}});
    }
    // Writes of the progress or event procedure since the mark that install
    // one (a refused install has no value), not those that take one away.
    Lines installs() const
    {
        Lines out;
        for (const std::string& line : calls()) {
            const bool procedure =
                line.rfind("CapSet 0x2=", 0) == 0 || line.rfind("CapSet 0x3=", 0) == 0;
            if (procedure && line.substr(line.find('=') + 1) != "removed")
                out.push_back(line);
        }
        return out;
    }
    // Gives the module steps until nothing it planned is left.
    void settle()
    {
        for (int i = 0; i < 20 && pendingWork() > 0; ++i)
            Command_Async(module);
    }

    std::unique_ptr<NikonMaid> maid;
    int announced = 0;
};

const QJsonObject kUnplug{{"cmd", "unplug"}, {"id", 5}};
const QJsonObject kItemWithdrawn{{"cmd", "event"}, {"id", 5}, {"event", 1}, {"param", "0x100"}};

// ---- A removal while the same record is being removed ---------------------

enum class Outer { RemoveSource, RemoveItem, CloseModule };

struct RemovalRow {
    const char* name;
    bool withImage;    // the source holds item 0x100 with its data object
    QJsonObject then;  // what the module does at the first removal of a procedure
    Outer outer;
    Lines closes;
    int announced;     // "newCameraAdded" from the module's removal
};
void PrintTo(const RemovalRow& row, std::ostream* os) { *os << row.name; }

class RemovalDuringRemoval : public Nesting, public ::testing::WithParamInterface<RemovalRow> {};

TEST_P(RemovalDuringRemoval, TheCallAtWorkClosesAndUnlistsOnce)
{
    const RemovalRow& row = GetParam();
    startWorld(R"({"cameras":[{"id":5}],"timing":{"CapSet":2}})");
    LPRefObj source = add(module, 5);
    if (row.withImage) {
        shoot(5);
        add(add(source, 0x100), 1);
    }
    settle();
    when("CapSet:0x2", row.then);
    mark();

    switch (row.outer) {
    case Outer::RemoveSource: EXPECT_TRUE(RemoveChild(module, 5)); break;
    case Outer::RemoveItem: EXPECT_TRUE(RemoveChild(source, 0x100)); break;
    case Outer::CloseModule: EXPECT_EQ(Close_Module(module), 1); break;
    }
    settle();
    EXPECT_EQ(only("Close"), row.closes);
    EXPECT_EQ(announced, row.announced);
    if (row.outer == Outer::RemoveItem) {
        ASSERT_EQ(module->childCount, 1u);
        EXPECT_EQ(ids(module->children[0]), std::vector<SLONG>{});
    } else {
        EXPECT_EQ(module->childCount, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Withdrawn, RemovalDuringRemoval,
    ::testing::Values(
        RemovalRow{"source_while_its_procedures_go", false, kUnplug, Outer::RemoveSource,
                   {"Close source:5"}, 1},
        RemovalRow{"source_while_its_image_closes", true, kUnplug, Outer::RemoveSource,
                   {"Close data:1@0x100", "Close item:0x100", "Close source:5"}, 1},
        RemovalRow{"item_while_it_closes", true, kItemWithdrawn, Outer::RemoveItem,
                   {"Close data:1@0x100", "Close item:0x100"}, 0},
        RemovalRow{"source_while_the_module_closes", true, kUnplug, Outer::CloseModule,
                   {"Close data:1@0x100", "Close item:0x100", "Close source:5", "Close module"}, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Nesting, CameraPluggedWhileTheModuleClosesIsNotOpened)
{
    startWorld(R"({"cameras":[{"id":5,"present":false}],"timing":{"CapSet":2}})");
    // The module object's own procedures go last; the camera arrives then.
    control({{"cmd", "when"}, {"call", "CapSet:0x2"}, {"then", QJsonObject{{"cmd", "plug"}, {"id", 5}}}});
    mark();
    EXPECT_EQ(Close_Module(module), 1);
    EXPECT_EQ(only("Open"), Lines{});
    EXPECT_EQ(only("Close"), (Lines{"Close module"}));
    EXPECT_EQ(announced, 0);
}

TEST_F(Nesting, CameraBackWhileItsOldSourceClosesIsOpenedAndAnnouncedAfresh)
{
    startWorld(R"({"cameras":[{"id":5}],"timing":{"CapSet":2}})");
    LPRefObj old = add(module, 5);
    settle();
    // The camera leaves while the old source's procedures go, and comes back
    // before it has closed: two children of id 5 are listed for a while, and
    // the arrival's look-up must find the new one, not the one on its way out.
    when("CapSet:0x2", kUnplug);
    when("CapSet:0x3", QJsonObject{{"cmd", "plug"}, {"id", 5}});
    mark();
    EXPECT_TRUE(RemoveChild(module, 5));
    settle();
    EXPECT_EQ(only("Open"), (Lines{"Open 5"}));
    EXPECT_EQ(only("Close"), (Lines{"Close source:5"}));
    EXPECT_EQ(only("EnumChildren"), (Lines{"EnumChildren"}));
    // The departure and the arrival.
    EXPECT_EQ(announced, 2);
    ASSERT_EQ(module->childCount, 1u);
    EXPECT_NE(module->children[0], old);
    EXPECT_FALSE(IsLeaving(module->children[0]));
}

// ---- A camera whose source is closed ----------------------------------------

enum class Closing { RemoveSource, CloseModule };

struct BoundRow {
    const char* name;
    Closing closing;
};
void PrintTo(const BoundRow& row, std::ostream* os) { *os << row.name; }

class BoundSourceClosed : public Nesting, public ::testing::WithParamInterface<BoundRow> {};

TEST_P(BoundSourceClosed, TheCameraLosesItBeforeTheRecordIsFreed)
{
    startWorld(R"({"cameras":[{"id":5}]})");
    LPRefObj source = add(module, 5);
    CameraData camera;
    camera.source = source;
    source->cameraData = &camera;
    switch (GetParam().closing) {
    case Closing::RemoveSource: EXPECT_TRUE(RemoveChild(module, 5)); break;
    case Closing::CloseModule: EXPECT_EQ(Close_Module(module), 1); break;
    }
    EXPECT_EQ(camera.source, nullptr);
    EXPECT_TRUE(camera.sourceGone);
    ReleaseRemovedRecords();
}

INSTANTIATE_TEST_SUITE_P(Closed, BoundSourceClosed,
                         ::testing::Values(BoundRow{"removed", Closing::RemoveSource},
                                           BoundRow{"with_its_module", Closing::CloseModule}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- A removal while the record is being added ----------------------------

struct AdditionRow {
    const char* name;
    bool announcedByModule; // the module announces the camera; else the glue opens it
    const char* call;       // the call in whose wait the camera leaves again
    Lines installs;         // procedures installed on it: only once its addition was done
};
void PrintTo(const AdditionRow& row, std::ostream* os) { *os << row.name; }

class WithdrawnWhileAdded : public Nesting, public ::testing::WithParamInterface<AdditionRow> {};

TEST_P(WithdrawnWhileAdded, IsClosedOnceAndNotListed)
{
    const AdditionRow& row = GetParam();
    QJsonObject world = QJsonDocument::fromJson(R"({"cameras":[{"id":5}]})").object();
    world.insert("timing", QJsonObject{{row.call, 2}});
    if (row.announcedByModule)
        world.insert("cameras", QJsonArray{QJsonObject{{"id", 5}, {"present", false}}});
    startWorld(QJsonDocument(world).toJson(QJsonDocument::Compact).constData());
    when(row.call, kUnplug);
    if (row.announcedByModule)
        control({{"cmd", "plug"}, {"id", 5}});
    mark();

    if (row.announcedByModule)
        settle(); // the arrival, and inside its waits the departure
    else
        EXPECT_FALSE(AddChild(module, 5));
    settle();
    EXPECT_EQ(only("Open"), (Lines{"Open 5"}));
    EXPECT_EQ(only("Close"), (Lines{"Close source:5"}));
    EXPECT_EQ(module->childCount, 0u);
    EXPECT_EQ(GetRefChildPtr_ID(module, 5), nullptr);
    // The departure is announced; an arrival that did not last is not.
    EXPECT_EQ(announced, 1);
    // A child withdrawn while it is being added gets no procedures.
    EXPECT_EQ(installs(), row.installs);
}

INSTANTIATE_TEST_SUITE_P(
    Opened, WithdrawnWhileAdded,
    ::testing::Values(AdditionRow{"by_the_glue", false, "CapCount:source", {}},
                      AdditionRow{"on_the_modules_announcement", true, "CapCount:source", {}},
                      // The descriptions arrive all the same: the procedures could be installed.
                      AdditionRow{"by_the_glue_while_described", false, "CapInfo:source", {}},
                      AdditionRow{"on_the_modules_announcement_while_described", true, "CapInfo:source", {}},
                      AdditionRow{"while_its_children_are_enumerated", true, "EnumChildren",
                                  {"CapSet 0x2=installed", "CapSet 0x3=installed"}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- A removal while another glue call waits on the record ----------------

enum class Waiting { SetUnsigned, Acquire, Reenumeration };

struct WaitRow {
    const char* name;
    const char* scenario;
    const char* call; // the call in whose wait the module removes the object
    QJsonObject then;
    Waiting waiting;
    Lines closes;
    const char* notSent; // a call the waiting function must not make afterwards
};
void PrintTo(const WaitRow& row, std::ostream* os) { *os << row.name; }

class RemovedDuringAWait : public Nesting, public ::testing::WithParamInterface<WaitRow> {};

TEST_P(RemovedDuringAWait, TheWaitingCallSendsNothingMoreToIt)
{
    const WaitRow& row = GetParam();
    startWorld(row.scenario);
    LPRefObj source = add(module, 5);
    LPRefObj data = nullptr;
    if (row.waiting == Waiting::Acquire) {
        shoot(5);
        data = add(add(source, 0x100), 1);
    }
    settle();
    when(row.call, row.then);
    mark();

    CameraData camera;
    ULONG done = 0;
    switch (row.waiting) {
    case Waiting::SetUnsigned: EXPECT_FALSE(SetUnsignedCapability(source, 0x823E, 0)); break;
    case Waiting::Acquire: EXPECT_FALSE(IssueAcquire(&camera, data, &done)); break;
    case Waiting::Reenumeration:
        control({{"cmd", "caps"}, {"id", 5}, {"caps", QJsonArray{QJsonObject{{"id", "0x9001"}, {"type", "unsigned"}}}}});
        break;
    }
    settle();
    EXPECT_EQ(only("Close"), row.closes);
    EXPECT_EQ(only(row.notSent), Lines{});
    EXPECT_EQ(done, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Removed, RemovedDuringAWait,
    ::testing::Values(
        WaitRow{"source_while_a_value_is_read_before_its_write",
                R"({"cameras":[{"id":5,"caps":[{"id":"0x823E","value":1}]}],"timing":{"CapGet:0x823E":2}})",
                "CapGet:0x823E", kUnplug, Waiting::SetUnsigned, {"Close source:5"}, "CapSet 0x823E"},
        WaitRow{"image_while_its_data_procedure_is_installed",
                R"({"cameras":[{"id":5}],"timing":{"CapSet:0x4":2}})", "CapSet:0x4", kItemWithdrawn,
                Waiting::Acquire, {"Close data:1@0x100", "Close item:0x100"}, "CapStart"},
        WaitRow{"source_while_its_descriptions_are_fetched_again",
                R"({"cameras":[{"id":5}],"timing":{"CapCount:source":2}})", "CapCount:source", kUnplug,
                Waiting::Reenumeration, {"Close source:5"}, "CapInfo"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
