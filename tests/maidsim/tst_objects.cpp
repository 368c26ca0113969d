// The object tree, capability descriptions, completion timing, faults and
// cameras coming and going.
#include "simfixture.h"

namespace {

// The two cameras have different types, so reading the type tells which object was opened.
const QByteArray kTwoCameras = R"({"cameras":[{"id":1,"type":58},{"id":2,"type":44}]})";

// True when any recorded event matches the object, event and param exactly; order and repeats
// don't matter.
bool hasEvent(const QList<SimClient::Event>& events, NkMAIDObject* object, ULONG event, ULONG param)
{
    for (const SimClient::Event& e : events) {
        if (e.object == object && e.event == event && e.param == param)
            return true;
    }
    return false;
}

} // namespace

TEST_F(SimTest, ModuleListsCamerasAndAnnouncesThemAtTheFirstStep)
{
    load(kTwoCameras);
    ASSERT_NE(openModule(), nullptr);
    EXPECT_EQ(module->ulType, ULONG(kNkMAIDObjectType_Module));
    // Children are listed right after the open, before any step, while their announcements wait
    // for the first step.
    EXPECT_EQ(sim.children(module), (QList<ULONG>{1, 2}));
    // Cleared so that only events from this step are checked.
    sim.events.clear();
    sim.step();
    EXPECT_TRUE(hasEvent(sim.events, module, kNkMAIDEvent_AddChild, 1));
    EXPECT_TRUE(hasEvent(sim.events, module, kNkMAIDEvent_AddChild, 2));

    NkMAIDObject* second = sim.open(module, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ulType, ULONG(kNkMAIDObjectType_Source));
    ULONG type = 0;
    EXPECT_EQ(sim.getUnsigned(second, kNkMAIDCapability_CameraType, &type), 0);
    EXPECT_EQ(type, 44u);
    EXPECT_EQ(sim.open(module, 2), nullptr) << "an open object is not opened twice";
    EXPECT_EQ(sim.open(module, 7), nullptr) << "an id the module does not list";
    // The client counts any callback that runs while no module call is in progress, and there must
    // be none.
    EXPECT_EQ(sim.callbacksOutsideCalls, 0);
}

TEST_F(SimTest, DescriptionsCarryIdTypeAndOperations)
{
    // With modeSettable false, the ModuleMode description lacks the Set operation and a set is
    // refused.
    load(R"({"module":{"modeSettable":false}})");
    ASSERT_NE(openModule(), nullptr);
    bool sawMode = false;
    for (const NkMAIDCapInfo& info : sim.caps(module)) {
        if (info.ulID != kNkMAIDCapability_ModuleMode)
            continue;
        sawMode = true;
        EXPECT_EQ(info.ulType, ULONG(kNkMAIDCapType_Unsigned));
        EXPECT_EQ(info.ulOperations & kNkMAIDCapOperation_Set, 0u);
    }
    EXPECT_TRUE(sawMode);
    EXPECT_NE(sim.setUnsigned(module, kNkMAIDCapability_ModuleMode, 1), 0);

    ULONG count = 0;
    ASSERT_EQ(sim.waited(module, kNkMAIDCommand_GetCapCount, 0, kNkMAIDDataType_UnsignedPtr, NKPARAM(&count)), 0);
    // Asks for one entry more than the count just read, as a client with a stale count would, and
    // the module must refuse.
    std::vector<NkMAIDCapInfo> info(count + 1);
    EXPECT_NE(sim.waited(module, kNkMAIDCommand_GetCapInfo, count + 1, kNkMAIDDataType_CapInfoPtr,
                         NKPARAM(info.data())), 0)
        << "a stale count is refused";
}

TEST_F(SimTest, CompletionComesInsideTheCallOrAfterTheGivenSteps)
{
    // Timing delays completion of the named call by three steps, while untimed calls complete
    // inside the call.
    load(R"({"timing":{"CapGet:0x81D7":3}})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_NE(source, nullptr);

    int done = 0;
    ULONG value = 0;
    // BatteryLevel has no timing entry, so it completes inside the call with the default value 80.
    ASSERT_EQ(sim.call(source, kNkMAIDCommand_CapGet, kNkMAIDCapability_BatteryLevel, kNkMAIDDataType_IntegerPtr,
                       NKPARAM(&value), true, &done), 0);
    EXPECT_EQ(done, 1) << "no timing: completed inside the call";
    EXPECT_EQ(value, 80u);

    done = 0;
    // The sentinel shows whether the record gets filled before the completion.
    value = 0xDEADBEEF;
    ASSERT_EQ(sim.call(source, kNkMAIDCommand_CapGet, kNkMAIDCapability_CameraType, kNkMAIDDataType_UnsignedPtr,
                       NKPARAM(&value), true, &done), 0);
    EXPECT_EQ(done, 0);
    sim.step();
    sim.step();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(value, 0xDEADBEEFu) << "a later completion fills the record only when it comes";
    sim.step();
    EXPECT_EQ(done, 1) << "completed in the third step";
    EXPECT_EQ(value, 58u);
    EXPECT_EQ(sim.callbacksOutsideCalls, 0);
}

TEST_F(SimTest, RefusedCommandStillCompletes)
{
    // The always-on fault refuses the read, yet with default timing 1 its completion still comes
    // at the next step.
    load(R"({"faults":[{"call":"CapGet:0x81D7","result":-127,"always":true}],"timing":{"default":1}})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_NE(source, nullptr);
    int done = 0;
    ULONG value = 0;
    EXPECT_EQ(sim.call(source, kNkMAIDCommand_CapGet, kNkMAIDCapability_CameraType, kNkMAIDDataType_UnsignedPtr,
                       NKPARAM(&value), true, &done), -127);
    sim.step();
    EXPECT_EQ(done, 1);
}

// results lists one expected return per attempt, and its size sets the number of attempts.
struct FaultRow {
    const char* name;
    const char* fault; // control line fields after "cmd"
    QList<NKERROR> results; // of the faulted call made again and again
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

class FaultSwitch : public SimTest, public ::testing::WithParamInterface<FaultRow> {};

// Each faulted call is tried several times: a fault that fires once lets the
// others through, one that skips uses lets those through first.
TEST_P(FaultSwitch, FailsOnceOrAlwaysWithTheGivenResult)
{
    load("{}");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_NE(source, nullptr);
    const FaultRow row = GetParam();
    // The fault is armed over the control channel from the row's fields.
    ASSERT_TRUE(reply(QByteArray("{\"cmd\":\"fault\",") + row.fault + "}").value("ok").toBool());

    QList<NKERROR> results;
    // The call repeated depends on the fault's name: a step for Async, the cap-count query for
    // CapCount, and the camera-type read otherwise.
    for (int i = 0; i < row.results.size(); ++i) {
        ULONG value = 0;
        const QString call = QString::fromLatin1(row.fault);
        if (call.contains("Async"))
            results.append(sim.step());
        else if (call.contains("CapCount"))
            results.append(sim.waited(source, kNkMAIDCommand_GetCapCount, 0, kNkMAIDDataType_UnsignedPtr,
                                      NKPARAM(&value)));
        else
            results.append(sim.getUnsigned(source, kNkMAIDCapability_CameraType, &value));
    }
    EXPECT_EQ(results, row.results);
}

// Without "always" a fault fires once, and "skip" lets that many uses pass first, so skip 2 fails
// the third. Camera 9 is not the open camera 1, so its fault never fires.
INSTANTIATE_TEST_SUITE_P(
    Calls, FaultSwitch,
    ::testing::Values(
        FaultRow{"cameraTypeReadAlways",
                 R"("call":"CapGet:0x81D7","result":-127,"always":true)",
                 {-127, -127}},
        FaultRow{"cameraTypeReadOnce", R"("call":"CapGet:0x81D7","result":-126)", {-126, 0}},
        FaultRow{"asyncStepOnce", R"("call":"Async","result":-121)", {-121, 0}},
        FaultRow{"enumerationRestart", R"("call":"CapCount","result":-124)", {-124, 0}},
        FaultRow{"otherCameraUntouched", R"("call":"CapGet","result":-127,"camera":9)", {0, 0}},
        FaultRow{"cameraTypeReadThirdOnly",
                 R"("call":"CapGet:0x81D7","result":-126,"skip":2)",
                 {0, 0, -126, 0}},
        FaultRow{"asyncStepSecondOnly", R"("call":"Async","result":-121,"skip":1)", {0, -121, 0}}),
    simtest::rowName<FaultRow>);

TEST_F(SimTest, PlugAndUnplugAreAnnouncedAtTheNextStep)
{
    load("{}");
    ASSERT_NE(openModule(), nullptr);
    sim.step();
    sim.events.clear();

    ASSERT_TRUE(reply(R"({"cmd":"plug","camera":{"id":5,"type":50}})").value("ok").toBool());
    EXPECT_TRUE(sim.events.isEmpty()) << "nothing is called outside a call";
    sim.step();
    EXPECT_TRUE(hasEvent(sim.events, module, kNkMAIDEvent_AddChild, 5));
    // The plugged camera is listed after camera 1 of the default scenario.
    EXPECT_EQ(sim.children(module), (QList<ULONG>{1, 5}));

    NkMAIDObject* source = sim.open(module, 5);
    ASSERT_NE(source, nullptr);
    sim.events.clear();
    ASSERT_TRUE(reply(R"({"cmd":"unplug","id":5})").value("ok").toBool());
    sim.step();
    EXPECT_TRUE(hasEvent(sim.events, module, kNkMAIDEvent_RemoveChild, 5));
    EXPECT_EQ(sim.children(module), (QList<ULONG>{1}));
    ULONG type = 0;
    EXPECT_NE(sim.getUnsigned(source, kNkMAIDCapability_CameraType, &type), 0) << "the camera is gone";
    EXPECT_EQ(sim.close(source), 0) << "its object still closes";
    EXPECT_EQ(sim.callbacksOutsideCalls, 0);
}

TEST_F(SimTest, LiveViewStatusChangeRaisesSourceEvent)
{
    // Camera 2 carries a prohibit bit, so setting its live-view status is refused and the bits
    // read back as given.
    load(R"({"cameras":[{"id":1},{"id":2,"prohibit":"0x100"}]})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    NkMAIDObject* prohibited = sim.open(module, 2);
    ASSERT_NE(prohibited, nullptr);
    sim.step();
    sim.events.clear();

    EXPECT_EQ(sim.setUnsigned(source, kNkMAIDCapability_LiveViewStatus, 1), 0);
    EXPECT_NE(sim.setUnsigned(prohibited, kNkMAIDCapability_LiveViewStatus, 1), 0);
    ULONG bits = 0;
    EXPECT_EQ(sim.getUnsigned(prohibited, kNkMAIDCapability_LiveViewProhibit, &bits), 0);
    EXPECT_EQ(bits, 0x100u);
    sim.step();
    // The change event comes at the next step, and only for the camera whose status changed.
    EXPECT_TRUE(hasEvent(sim.events, source, kNkMAIDEvent_CapValueChange, kNkMAIDCapability_LiveViewStatus));
    EXPECT_FALSE(hasEvent(sim.events, prohibited, kNkMAIDEvent_CapValueChange, kNkMAIDCapability_LiveViewStatus));

    sim.events.clear();
    // A value changed through the control channel raises the same change event and reads back.
    ASSERT_TRUE(reply(R"({"cmd":"set","id":1,"cap":"0x823E","value":0})").value("ok").toBool());
    sim.step();
    EXPECT_TRUE(hasEvent(sim.events, source, kNkMAIDEvent_CapValueChange, kNkMAIDCapability_LiveViewStatus));
    ULONG status = 1;
    EXPECT_EQ(sim.getUnsigned(source, kNkMAIDCapability_LiveViewStatus, &status), 0);
    EXPECT_EQ(status, 0u);
}

TEST_F(SimTest, EachModuleHearsItsOwnNewsAtItsOwnStep)
{
    // announceAtStart false keeps the default cameras unannounced, so only the plugged camera
    // shows.
    load(R"({"module":{"announceAtStart":false}})");
    NkMAIDObject* first = openModule();
    NkMAIDObject* second = sim.open(nullptr, NKMAID_MODULE_ID);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(reply(R"({"cmd":"plug","camera":{"id":5}})").value("ok").toBool());

    // An Async call on one module delivers only that module's pending news.
    sim.call(second, kNkMAIDCommand_Async, 0, 0, 0, false);
    EXPECT_FALSE(hasEvent(sim.events, first, kNkMAIDEvent_AddChild, 5));
    EXPECT_TRUE(hasEvent(sim.events, second, kNkMAIDEvent_AddChild, 5));
    sim.call(first, kNkMAIDCommand_Async, 0, 0, 0, false);
    EXPECT_TRUE(hasEvent(sim.events, first, kNkMAIDEvent_AddChild, 5));

    // A step without an object, as a client's wait gives, serves both.
    sim.events.clear();
    ASSERT_TRUE(reply(R"({"cmd":"unplug","id":5})").value("ok").toBool());
    sim.step();
    EXPECT_TRUE(hasEvent(sim.events, first, kNkMAIDEvent_RemoveChild, 5));
    EXPECT_TRUE(hasEvent(sim.events, second, kNkMAIDEvent_RemoveChild, 5));

    // What is still due for a module that closed goes with any step.
    sim.events.clear();
    ASSERT_TRUE(reply(R"({"cmd":"plug","id":5})").value("ok").toBool());
    EXPECT_EQ(sim.close(second), 0);
    sim.call(first, kNkMAIDCommand_Async, 0, 0, 0, false);
    // After the step nothing is pending, and only one event reached the client: the one for the
    // module still open.
    EXPECT_EQ(reply(R"({"cmd":"state"})").value("pending").toInt(), 0);
    EXPECT_EQ(sim.events.size(), 1);
    EXPECT_EQ(sim.callbacksOutsideCalls, 0);
}

TEST_F(SimTest, EventsAndCapabilityListsReachAnyOpenObjectAndTheModules)
{
    // A raw file: nothing of this test needs a picture to be drawn.
    load(R"({"cameras":[{"id":1,"shots":[{"files":[{"type":4,"size":100}]}]}]})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_NE(source, nullptr);
    // The capture takes the scenario's one shot, and the following step lets its item be opened.
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapStart, kNkMAIDCapability_Capture, 0, 0), 0);
    sim.step();
    NkMAIDObject* item = sim.open(source, 0x100);
    ASSERT_NE(item, nullptr);
    sim.events.clear();

    // posted counts the objects the event was queued for, and an object name that is not open is
    // refused.
    EXPECT_EQ(reply(R"({"cmd":"event","obj":"item:0x100","event":7,"param":"0x1234"})").value("posted").toInt(), 1);
    EXPECT_FALSE(reply(R"({"cmd":"event","obj":"item:0x101","event":7})").value("ok").toBool());
    sim.step();
    EXPECT_TRUE(hasEvent(sim.events, item, 7, 0x1234));

    sim.events.clear();
    // Adds one capability to the module and removes another.
    ASSERT_TRUE(reply(R"({"cmd":"caps","id":"module","caps":[{"id":"0x9001","type":"unsigned"},
                                                            {"id":"0x8101","remove":true}]})")
                    .value("ok")
                    .toBool());
    sim.step();
    // The change is announced at the next step as a CapChange with param 0, and the list then
    // shows both edits.
    EXPECT_TRUE(hasEvent(sim.events, module, kNkMAIDEvent_CapChange, 0));
    QList<ULONG> ids;
    for (const NkMAIDCapInfo& info : sim.caps(module))
        ids << info.ulID;
    EXPECT_TRUE(ids.contains(0x9001));
    EXPECT_FALSE(ids.contains(kNkMAIDCapability_ModuleMode));
}

