// The MAID glue against the simulated module: tree building and teardown, the
// completion waits and the typed helpers, asserted on the calls the module
// journals and on the log lines.
#include "Function.h"
#include "RefObj.h"
#include "cameradata.h"
#include "simglue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstring>
#include <ostream>

namespace {

using Glue = SimGlue;

// Three cameras; the second takes shots of two files (two items, each with
// its data object 1).
const char kThreeCameras[] = R"({"cameras":[{"id":1},{"id":2,"shots":[{"files":[{},{}]}]},{"id":3}]})";

// ---- Tree ----------------------------------------------------------------

TEST_F(Glue, AddChildOnEmptyParentListsOneOpenedChild)
{
    // One camera, id 5; the module record starts with no children.
    start(R"({"cameras":[{"id":5}]})");
    ASSERT_EQ(module->childCount, 0u);
    // add is the fixture's way to open and list a child; it gives back the new record.
    LPRefObj source = add(module, 5);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(module->childCount, 1u);
    EXPECT_EQ(source->parent, module);
    // A child reaches the module through its parent's entry function, and its object points back
    // to its record.
    EXPECT_EQ(source->entryPoint, module->entryPoint);
    EXPECT_EQ(source->object->refClient, source);
    EXPECT_EQ(source->object->ulType, ULONG(kNkMAIDObjectType_Source));
    // The source is fully described: more than the two procedure capabilities the glue installs.
    EXPECT_GT(source->capCount, 2u);
    EXPECT_NE(GetCapInfo(source, kNkMAIDCapability_Capture), nullptr);
    // The full add sequence for one child: open it, fetch the count, fetch the descriptions, then
    // install exactly two procedures.
    EXPECT_EQ(calls(), (Lines{"Open 5", "CapCount", "CapInfo", "CapSet 0x2=installed",
                              "CapSet 0x3=installed"}));
    ASSERT_FALSE(log.isEmpty());
    // The last log line names the added record by its address in hex and ends with the result, 1
    // on success.
    EXPECT_TRUE(log.last().startsWith("IN ADD CHILD 0x")) << log.last().toStdString();
    EXPECT_TRUE(log.last().endsWith("lResult=1"));
}

TEST_F(Glue, RefusedOpenLeavesParentUnchangedAndLogsBothLines)
{
    start(R"({"cameras":[{"id":1},{"id":2}]})");
    // The first child's pointer is kept to show that the failed add neither moves nor replaces it.
    add(module, 1);
    LPRefObj first = module->children[0];
    // -128 as a 32-bit unsigned is 0xFFFFFF80, the value the log line shows.
    control({{"cmd", "fault"}, {"call", "Open:source"}, {"result", -128}});
    // From here calls() reports only what the module receives after this point.
    mark();
    log.clear();
    EXPECT_FALSE(AddChild(module, 2));
    EXPECT_EQ(module->childCount, 1u);
    EXPECT_EQ(module->children[0], first);
    EXPECT_EQ(calls(), (Lines{"Open 2"}));
    EXPECT_EQ(log, (QStringList{"Command_Open 0xFFFFFF80", "NikonMaid: Failed in Opening an object."}));
}

// A child whose descriptions cannot be had (the module refuses the count, or
// a failing step ends the wait for the count or for the descriptions) would
// take no procedures and offer nothing: it is closed again, as one that could
// not be opened. Procedures running during the waits may hold the record, so
// it is set aside, not freed. A close the module refuses leaves it listed with
// its removal wanted, for the next removal to finish.
struct UndescribedRow {
    const char* name;
    const char* refused;  // answered at once with an error
    const char* cutShort; // completed later; a failing step ends its wait first
    bool closeRefused;
};

void PrintTo(const UndescribedRow& row, std::ostream* os) {
    *os << row.name;
}

class UndescribedChild : public Glue, public ::testing::WithParamInterface<UndescribedRow> {
protected:
    // The record that the last "IN ADD CHILD" line names.
    LPRefObj addedRecord() const {
        // AddChild returns only a flag, and a failed child is not listed, so the record is found
        // through the log. section(' ', 3, 3) takes the fourth word: in "IN ADD CHILD 0x..." that
        // is the hex address.
        for (int i = log.size() - 1; i >= 0; --i) {
            if (log[i].startsWith("IN ADD CHILD "))
                return reinterpret_cast<LPRefObj>(
                    log[i].section(' ', 3, 3).toULongLong(nullptr, 16));
        }
        return nullptr;
    }
};

TEST_P(UndescribedChild, IsClosedAgainAndNotAdded) {
    const UndescribedRow& row = GetParam();
    start(R"({"cameras":[{"id":4}]})");
    // The refused call is answered at once with -127.
    if (row.refused)
        control({{"cmd", "fault"}, {"call", row.refused}, {"result", -127}});
    if (row.cutShort) {
        // The named call completes only after two steps. The "when" rule queues a failing Async as
        // soon as that call is issued, so the wait ends on the error before the completion
        // arrives.
        control({{"cmd", "timing"}, {"call", row.cutShort}, {"steps", 2}});
        const QJsonObject failStep{{"cmd", "fault"}, {"call", "Async"}, {"result", -20001}};
        control({{"cmd", "when"}, {"call", row.cutShort}, {"then", failStep}});
    }
    if (row.closeRefused)
        control({{"cmd", "fault"}, {"call", "Close:source"}, {"result", -121}});
    mark();

    EXPECT_FALSE(AddChild(module, 4));
    const LPRefObj child = addedRecord();
    ASSERT_NE(child, nullptr) << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter("IN ADD CHILD ").last().endsWith("lResult=0"));
    // Exactly one close, of source 4, and no procedure installed, in every row.
    EXPECT_EQ(only("Close"), Lines{"Close source:4"});
    EXPECT_TRUE(only("CapSet").empty());
    if (row.closeRefused) {
        // A refused close leaves the record listed and leaving; the next RemoveChild of id 4
        // finishes it and succeeds.
        EXPECT_EQ(GetRefChildPtr_ID(module, 4), child);
        EXPECT_TRUE(IsLeaving(child));
        EXPECT_TRUE(RemoveChild(module, 4));
    } else {
        EXPECT_EQ(module->childCount, 0u);
        EXPECT_EQ(GetRefChildPtr_ID(module, 4), nullptr);
    }
    // Closed and unlisted, kept inert until nothing can hold it any more.
    EXPECT_EQ(child->glueState, ULONG(kRefObj_Removed));
    EXPECT_EQ(child->entryPoint, nullptr);
    EXPECT_EQ(child->maid, nullptr);
    ReleaseRemovedRecords();

    // A fresh add of id 4 then succeeds with full descriptions and both installs, so the failed
    // attempt left nothing in the way.
    LPRefObj again = add(module, 4);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(GetCapInfo(again, kNkMAIDCapability_Capture), nullptr);
    EXPECT_EQ(only("CapSet"), (Lines{"CapSet 0x2=installed", "CapSet 0x3=installed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Enumeration, UndescribedChild,
    ::testing::Values(UndescribedRow{"count_refused", "CapCount:source", nullptr, false},
                      UndescribedRow{"count_cut_short", nullptr, "CapCount:source", false},
                      UndescribedRow{"descriptions_cut_short", nullptr, "CapInfo:source", false},
                      UndescribedRow{"count_cut_short_close_refused", nullptr, "CapCount:source",
                                     true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Glue, RemoveChildClosesBottomUpAndKeepsSiblingOrder)
{
    start(kThreeCameras);
    add(module, 1);
    LPRefObj source = add(module, 2);
    add(module, 3);
    // Camera 2 takes its shot of two files, giving items 0x100 and 0x101, each with data object 1.
    shoot(2);
    // Opens the item, then the item's data object 1.
    add(add(source, 0x100), 1);
    add(add(source, 0x101), 1);
    mark();

    EXPECT_TRUE(RemoveChild(module, 2));
    // Closing is bottom-up: each item's data object before the item, items in list order, the
    // source last.
    EXPECT_EQ(only("Close"), (Lines{"Close data:1@0x100", "Close item:0x100", "Close data:1@0x101",
                                    "Close item:0x101", "Close source:2"}));
    // The remaining siblings keep their original order.
    EXPECT_EQ(ids(module), (std::vector<SLONG>{1, 3}));
}

TEST_F(Glue, RemovalKeepsTheOtherChildrenInTheirOrder)
{
    start(R"({"cameras":[{"id":1},{"id":2},{"id":3},{"id":4},{"id":5}]})");
    for (SLONG id = 1; id <= 5; ++id)
        add(module, id);
    // Removing the first, a middle and then the last child each keep the others in order: 1..5
    // becomes 2,3,4,5 then 2,4,5 then 2,4.
    EXPECT_TRUE(RemoveChild(module, 1));
    EXPECT_EQ(ids(module), (std::vector<SLONG>{2, 3, 4, 5}));
    EXPECT_TRUE(RemoveChild(module, 3));
    EXPECT_EQ(ids(module), (std::vector<SLONG>{2, 4, 5}));
    EXPECT_TRUE(RemoveChild(module, 5));
    EXPECT_EQ(ids(module), (std::vector<SLONG>{2, 4}));
}

TEST_F(Glue, RemovingTheOnlyChildLeavesNoArray)
{
    start(R"({"cameras":[{"id":9}]})");
    add(module, 9);
    EXPECT_TRUE(RemoveChild(module, 9));
    EXPECT_EQ(module->childCount, 0u);
    // Removing the last child frees the array itself, leaving null rather than an empty
    // allocation.
    EXPECT_EQ(module->children, nullptr);
}

TEST_F(Glue, RemovingAnUnlistedIdSendsNothing)
{
    start(R"({"cameras":[{"id":8},{"id":9}]})");
    add(module, 9);
    mark();
    // An unlisted id sends no command and fails. A null parent yields no child.
    EXPECT_FALSE(RemoveChild(module, 8));
    EXPECT_EQ(calls(), Lines{});
    EXPECT_EQ(GetRefChildPtr_ID(nullptr, 9), nullptr);
}

TEST_F(Glue, RemoveChildUnlistsOnlyTheClosedOneOfTwoSharingAnId)
{
    // Two cameras share id 5; the second is listed second.
    start(R"({"cameras":[{"id":5},{"id":5}]})");
    add(module, 5);
    ASSERT_TRUE(AddChild(module, 5));
    LPRefObj second = module->children[1];
    mark();
    // Only one source is closed, and the record left listed is the second one.
    EXPECT_TRUE(RemoveChild(module, 5));
    EXPECT_EQ(only("Close"), (Lines{"Close source:5"}));
    ASSERT_EQ(module->childCount, 1u);
    EXPECT_EQ(module->children[0], second);
}

TEST_F(Glue, RefusedCloseKeepsTheChildListed)
{
    // Faults can also come in the start world; -121 logs as 0xFFFFFF87.
    start(R"({"cameras":[{"id":5}],"faults":[{"call":"Close:source","result":-121}]})");
    add(module, 5);
    EXPECT_FALSE(RemoveChild(module, 5));
    EXPECT_EQ(module->childCount, 1u);
    EXPECT_EQ(log.last(), "Command_Close 0xFFFFFF87");
}

TEST_F(Glue, ResetProcRemovesModuleProcedureOnlyOnTheModule)
{
    // The source describes a settable module procedure too.
    start(R"({"cameras":[{"id":5,"caps":[{"id":"0x5","type":"callback","ops":"s"}]}]})");
    LPRefObj source = add(module, 5);
    // After the source is added, both the source and the module report the module procedure as
    // settable.
    ASSERT_TRUE(CheckCapabilityOperation(source, kNkMAIDCapability_ModuleProc, kNkMAIDCapOperation_Set));
    ASSERT_TRUE(CheckCapabilityOperation(module, kNkMAIDCapability_ModuleProc, kNkMAIDCapOperation_Set));
    mark();
    EXPECT_TRUE(ResetProc(module));
    // On the module, ResetProc removes three procedures: the two every record has and the module
    // procedure 0x5. On a source it removes only the two, though the source also describes 0x5.
    EXPECT_EQ(only("CapSet"), (Lines{"CapSet 0x2=removed", "CapSet 0x3=removed", "CapSet 0x5=removed"}));
    mark();
    EXPECT_TRUE(ResetProc(source));
    EXPECT_EQ(only("CapSet"), (Lines{"CapSet 0x2=removed", "CapSet 0x3=removed"}));
}

TEST_F(Glue, CloseModuleClosesDepthFirst)
{
    // Camera 1 shoots two files. Item 0x100 gets its data object, item 0x101 none, and camera 2
    // has no shots.
    start(R"({"cameras":[{"id":1,"shots":[{"files":[{},{}]}]},{"id":2}]})");
    LPRefObj s1 = add(module, 1);
    shoot(1);
    add(add(s1, 0x100), 1);
    add(s1, 0x101);
    add(module, 2);
    mark();
    // Close_Module returns 1 and closes depth-first: data, item, the next item, each source in
    // list order, the module last. It then clears the object, empties the children and drops the
    // record from moduleMap.
    EXPECT_EQ(Close_Module(module), 1);
    EXPECT_EQ(only("Close"), (Lines{"Close data:1@0x100", "Close item:0x100", "Close item:0x101",
                                    "Close source:1", "Close source:2", "Close module"}));
    EXPECT_EQ(module->object, nullptr);
    EXPECT_EQ(module->childCount, 0u);
    EXPECT_FALSE(moduleMap.contains(module));
}

TEST_F(Glue, RefusedItemCloseStopsCloseModuleWithNothingReleasedStillListed)
{
    start(R"({"cameras":[{"id":1,"shots":[{"files":[{},{}]}]}],
              "faults":[{"call":"Close:item:0x101","result":-121}]})");
    LPRefObj s1 = add(module, 1);
    shoot(1);
    add(s1, 0x100);
    add(s1, 0x101);
    mark();
    // Close_Module returns 0 and stops at the first refused close. The earlier item stays closed
    // and unlisted. The source is never closed, and the module keeps its object and its moduleMap
    // entry.
    EXPECT_EQ(Close_Module(module), 0);
    EXPECT_EQ(only("Close"), (Lines{"Close item:0x100", "Close item:0x101"}));
    EXPECT_EQ(log.last(), "Command_Close 0xFFFFFF87");
    EXPECT_EQ(ids(module), (std::vector<SLONG>{1}));
    EXPECT_EQ(ids(s1), (std::vector<SLONG>{0x101})); // 0x100 closed and gone from the list
    EXPECT_NE(module->object, nullptr);
    EXPECT_TRUE(moduleMap.contains(module)); // the bundle stays loaded
}

// ---- Waits ---------------------------------------------------------------

// Each wait step sleeps, so a journal without steps is a wait without sleep.
TEST_F(Glue, CompletionInsideTheCallMeansNoStep)
{
    // Module capability 0x823E, unsigned, reading 7; without timing its completion runs inside the
    // call.
    start(R"({"module":{"caps":[{"id":"0x823E","type":"unsigned","value":7}]}})");
    ULONG value = 0;
    EXPECT_TRUE(Command_CapGet(module, 0x823E, kNkMAIDDataType_UnsignedPtr, reinterpret_cast<NKPARAM>(&value)));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(calls(), (Lines{"CapGet 0x823E"}));
}

TEST_F(Glue, LaterCompletionIsWaitedForStepByStep)
{
    // EnumChildren completes after three steps, so the wait issues exactly three Async calls.
    start(R"({"timing":{"EnumChildren":3}})");
    EXPECT_TRUE(EnumChildren(module));
    EXPECT_EQ(calls(), (Lines{"EnumChildren", "Async", "Async", "Async"}));
}

TEST_F(Glue, RefusedGetAnswersZeroThoughItCompletes)
{
    // CapGet is refused with -127 but still completes after one step. The helper returns false,
    // the completion is recorded with -127, and nothing is left pending.
    start(R"({"module":{"caps":[{"id":"0x823E","type":"unsigned","value":7}]},"timing":{"CapGet:0x823E":1},
              "faults":[{"call":"CapGet:0x823E","result":-127}]})");
    ULONG value = 0;
    EXPECT_FALSE(Command_CapGet(module, 0x823E, kNkMAIDDataType_UnsignedPtr, reinterpret_cast<NKPARAM>(&value)));
    EXPECT_EQ(calls(), (Lines{"CapGet 0x823E", "Async"}));
    EXPECT_EQ(completions(), (Lines{"CapGet 0x823E -127"}));
    EXPECT_EQ(pendingWork(), 0);
}

TEST_F(Glue, FailingStepEndsTheWaitAndTheLateCompletionIsHarmless)
{
    // The first step answers 0 without anything coming due, the second fails.
    start(R"({"module":{"caps":[{"id":"0x823E","type":"unsigned"}]},"timing":{"CapSet:0x823E":5},
              "faults":[{"call":"Async","result":0},{"call":"Async","result":-122}]})");
    // The set itself was answered 0, so the helper reports success, though a failing step ended
    // its wait early.
    EXPECT_TRUE(Command_CapSet(module, 0x823E, kNkMAIDDataType_Unsigned, 1));
    EXPECT_EQ(calls(), (Lines{"CapSet 0x823E=1", "Async", "Async"}));
    EXPECT_EQ(completions(), Lines{});
    ASSERT_EQ(pendingWork(), 1);
    // Later Async calls made by the test bring the parked completion due. It arrives with 0 and
    // disturbs nothing.
    for (int i = 0; i < 5; ++i) // long after the waiter returned
        EXPECT_TRUE(Command_Async(module));
    EXPECT_EQ(completions(), (Lines{"CapSet 0x823E 0"}));
    EXPECT_EQ(pendingWork(), 0);
}

struct RestartRow {
    const char* name;
    const char* faults;
    Lines commands; // without the steps
};

void PrintTo(const RestartRow& row, std::ostream* os) { *os << row.name; }

class EnumRestart : public Glue, public ::testing::WithParamInterface<RestartRow> {
protected:
    // An event procedure that checks, at every step of the enumeration, what
    // any procedure could scan meanwhile, and asks for the next event.
    static void probe(NKREF reference, ULONG, ULONG)
    {
        // The callback's reference is the test object. Checks run only while probing is set, i.e.
        // during the EnumCapabilities call.
        auto* self = static_cast<EnumRestart*>(reference);
        if (!self->probing)
            return;
        ++self->probes;
        const LPRefObj s = self->source;
        // A disagreement is counted when a null array and a zero count do not go together, or when
        // either differs from before. The pair must stay untouched while the enumeration waits.
        if ((s->capArray == nullptr) != (s->capCount == 0) || s->capCount != self->countBefore ||
            s->capArray != self->arrayBefore)
            ++self->disagreements;
        // Raises event 6 on camera 5 again, so every later step has an event to deliver.
        self->control({{"cmd", "event"}, {"id", 5}, {"event", 6}, {"param", 0}});
    }

    LPRefObj source = nullptr;
    bool probing = false;
    int probes = 0;
    int disagreements = 0;
    ULONG countBefore = 0;
    LPNkMAIDCapInfo arrayBefore = nullptr;
};

TEST_P(EnumRestart, StartsOverAndKeepsCountAndArrayTogether)
{
    const RestartRow& row = GetParam();
    // The count and the descriptions each complete after one step, so each wait takes at least one
    // Async during which the probe runs.
    start(R"({"cameras":[{"id":5}],"timing":{"CapCount":1,"CapInfo":1}})");
    source = add(module, 5);
    countBefore = source->capCount;
    arrayBefore = source->capArray;
    // The probe is installed as the source's event procedure straight through its entry point. The
    // cast is needed because the callback slot takes LPNKFUNC.
    NkMAIDCallback callback = {reinterpret_cast<LPNKFUNC>(&EnumRestart::probe), this};
    ASSERT_EQ(source->entryPoint(source->object, kNkMAIDCommand_CapSet, kNkMAIDCapability_EventProc,
                                 kNkMAIDDataType_CallbackPtr, reinterpret_cast<NKPARAM>(&callback), nullptr,
                                 nullptr),
              kNkMAIDResult_NoError);
    // Camera 5 gains description 0x9001 without raising an event, so only the enumeration itself
    // can find the new count.
    control({{"cmd", "caps"}, {"id", 5}, {"event", false},
             {"caps", QJsonArray{QJsonObject{{"id", "0x9001"}, {"type", "unsigned"}}}}});
    // Each row's faults are sent as fault commands.
    for (const QJsonValue& fault : QJsonDocument::fromJson(row.faults).array()) {
        QJsonObject command = fault.toObject();
        command.insert(QStringLiteral("cmd"), QStringLiteral("fault"));
        control(command);
    }
    control({{"cmd", "event"}, {"id", 5}, {"event", 6}, {"param", 0}});
    mark();
    probing = true;
    // The enumeration writes straight into the source's own count and array, which the probe
    // watches.
    EXPECT_TRUE(EnumCapabilities(source, &source->capCount, &source->capArray));
    probing = false;
    Lines commands;
    for (const std::string& line : calls())
        if (line != "Async")
            commands.push_back(line);
    EXPECT_EQ(commands, row.commands);
    // One probe per Async step: an event is delivered at every step.
    EXPECT_EQ(probes, int(only("Async").size()));
    EXPECT_GT(probes, 0);
    EXPECT_EQ(disagreements, 0);
    // After any number of restarts, the count has grown by exactly the one new description.
    EXPECT_EQ(source->capCount, countBefore + 1);
    EXPECT_NE(GetCapInfo(source, 0x9001), nullptr);
}

// A -124 on either step starts over from the count. In both_steps_restart the count fails, then
// the count succeeds, the descriptions fail, and the count and descriptions run again: five
// commands.
INSTANTIATE_TEST_SUITE_P(
    Steps, EnumRestart,
    ::testing::Values(
        RestartRow{"count_step_restarts", R"([{"call":"CapCount","result":-124}])",
                   {"CapCount", "CapCount", "CapInfo"}},
        RestartRow{"description_step_restarts", R"([{"call":"CapInfo","result":-124}])",
                   {"CapCount", "CapInfo", "CapCount", "CapInfo"}},
        RestartRow{"both_steps_restart",
                   R"([{"call":"CapCount","result":-124},{"call":"CapInfo","result":-124}])",
                   {"CapCount", "CapCount", "CapInfo", "CapCount", "CapInfo"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Glue, CountAnsweredPendingFetchesNoDescriptions)
{
    start(R"({"cameras":[{"id":5}]})");
    LPRefObj source = add(module, 5);
    const LPNkMAIDCapInfo before = source->capArray;
    const ULONG count = source->capCount;
    // The count is answered with the pending result at once.
    control({{"cmd", "fault"}, {"call", "CapCount"}, {"result", kNkMAIDResult_Pending}});
    mark();
    // The call still succeeds, but no descriptions are fetched, and the count and array stay as
    // they were.
    EXPECT_TRUE(EnumCapabilities(source, &source->capCount, &source->capArray));
    EXPECT_EQ(calls(), (Lines{"CapCount"}));
    EXPECT_EQ(source->capArray, before);
    EXPECT_EQ(source->capCount, count);
}

// ---- Typed helpers --------------------------------------------------------

// Source 5: 0x823E unsigned and 0x81AF boolean, both reading 1; the live-view
// image readable but without the get-array bit.
const char kHelperCamera[] = R"({"id":5,"caps":[{"id":"0x823E","value":1},{"id":"0x81AF","value":1},
                                               {"id":"0x8247","ops":"g"}]})";

class Helpers : public Glue {
protected:
    // The camera above plus the scenario's other fields (timing, faults).
    void startWithSource(const char* more = "{}")
    {
        // The scenario's own fields are kept and its cameras key is replaced by the helper camera.
        // The journal and log are cleared so that each test sees only its own calls.
        QJsonObject world = QJsonDocument::fromJson(more).object();
        world.insert(QStringLiteral("cameras"), QJsonArray{QJsonDocument::fromJson(kHelperCamera).object()});
        start(QJsonDocument(world).toJson(QJsonDocument::Compact).constData());
        source = add(module, 5);
        mark();
        log.clear();
    }
    LPRefObj source = nullptr;
};

TEST_F(Helpers, SetUnsignedWritesOnlyAChange)
{
    startWithSource();
    // 0x823E already reads 1, so the helper reads it, writes nothing and returns false. Asking for
    // 0 reads and then writes.
    EXPECT_FALSE(SetUnsignedCapability(source, 0x823E, 1));
    EXPECT_EQ(calls(), (Lines{"CapGet 0x823E"}));
    mark();
    EXPECT_TRUE(SetUnsignedCapability(source, 0x823E, 0));
    EXPECT_EQ(calls(), (Lines{"CapGet 0x823E", "CapSet 0x823E=0"}));
}

TEST_F(Helpers, SetBoolFalseOnTrueWritesZero)
{
    startWithSource();
    // Boolean 0x81AF reads 1, so false writes 0. The boolean helper fails on the unsigned 0x823E.
    EXPECT_TRUE(SetBoolCapability(source, 0x81AF, false));
    EXPECT_EQ(calls(), (Lines{"CapGet 0x81AF", "CapSet 0x81AF=0"}));
    EXPECT_FALSE(SetBoolCapability(source, 0x823E, true)); // not a boolean
}

TEST_F(Helpers, ArrayWithoutGetArrayBitAllocatesNothing)
{
    startWithSource();
    NkMAIDArray array;
    memset(&array, 0, sizeof array);
    // 0x8247 allows only get: the get reports an element count, but without the get-array bit
    // nothing is allocated or fetched, and the helper fails.
    EXPECT_FALSE(GetArrayCapability(source, 0x8247, &array));
    EXPECT_GT(array.ulElements, 0u); // the get itself answered
    EXPECT_EQ(array.pData, nullptr);
    EXPECT_EQ(calls(), (Lines{"CapGet 0x8247"}));
}

struct SelectRow {
    const char* name;
    const char* cameras;
    BOOL result;
    ULONG id;
};

void PrintTo(const SelectRow& row, std::ostream* os) { *os << row.name; }

class Select : public Glue, public ::testing::WithParamInterface<SelectRow> {};

TEST_P(Select, YieldsTheFirstListedId)
{
    // The row's list becomes the cameras of the world. id starts at 0xDEAD to show when SelectItem
    // leaves it untouched.
    start((std::string(R"({"cameras":)") + GetParam().cameras + "}").c_str());
    ULONG id = 0xDEAD;
    EXPECT_EQ(SelectItem(module, &id), GetParam().result);
    EXPECT_EQ(id, GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Lists, Select,
                         ::testing::Values(SelectRow{"empty_list", "[]", 0, 0xDEAD},
                                           SelectRow{"one_item", R"([{"id":256}])", 1, 0x100},
                                           SelectRow{"several_items", R"([{"id":7},{"id":8},{"id":9}])", 1, 7}),
                         [](const auto& p) { return std::string(p.param.name); });

// Ids a caller has taken before: passed over while listed, forgotten once
// the list no longer holds them (the module may give a later object one).
struct TakenRow {
    const char* name;
    const char* cameras;
    QSet<ULONG> taken;
    BOOL result;
    ULONG id;
    QSet<ULONG> takenAfter;
    QList<ULONG> passedOver;
};
void PrintTo(const TakenRow& row, std::ostream* os) { *os << row.name; }

class SelectPassing : public Glue, public ::testing::WithParamInterface<TakenRow> {};

TEST_P(SelectPassing, PassesOverTakenIdsAndForgetsUnlistedOnes)
{
    const TakenRow& row = GetParam();
    start((std::string(R"({"cameras":)") + row.cameras + "}").c_str());
    ULONG id = 0xDEAD;
    QSet<ULONG> taken = row.taken;
    QList<ULONG> passedOver;
    // SelectItem updates taken in place and lists the ids it passed over, in list order. E.g.
    // taken {8, 7} over 7,8,9 passes over 7 then 8 and yields 9. With every listed id taken it
    // still returns 1, with id 0.
    EXPECT_EQ(SelectItem(module, &id, &taken, &passedOver), row.result);
    EXPECT_EQ(id, row.id);
    EXPECT_EQ(taken, row.takenAfter);
    EXPECT_EQ(passedOver, row.passedOver);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SelectPassing,
    ::testing::Values(
        TakenRow{"first_taken", R"([{"id":7},{"id":8},{"id":9}])", {7}, 1, 8, {7}, {7}},
        TakenRow{"first_two_taken", R"([{"id":7},{"id":8},{"id":9}])", {8, 7}, 1, 9, {7, 8}, {7, 8}},
        TakenRow{"later_one_taken", R"([{"id":7},{"id":8},{"id":9}])", {9}, 1, 7, {9}, {}},
        TakenRow{"unlisted_forgotten", R"([{"id":7},{"id":8}])", {5, 7}, 1, 8, {7}, {7}},
        TakenRow{"all_taken", R"([{"id":7},{"id":8}])", {7, 8, 3}, 1, 0, {7, 8}, {7, 8}},
        TakenRow{"empty_list_forgets_all", "[]", {7}, 0, 0xDEAD, {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Helpers, ProcessWithoutDescriptionStartsNothingAndIsNotZero)
{
    startWithSource();
    // The helper camera describes no Acquire, so no CapStart is sent and kMaidGlue_NoProcess is
    // returned, which is non-zero.
    EXPECT_EQ(IssueProcess(source, kNkMAIDCapability_Acquire), kMaidGlue_NoProcess);
    EXPECT_EQ(calls(), Lines{});
    EXPECT_EQ(log, QStringList{"IssueProcess GetCapInfo failed"});
}

struct ProcessRow {
    const char* name;
    const char* world; // timing and faults
    SLONG result;
    QStringList log;
};

void PrintTo(const ProcessRow& row, std::ostream* os) { *os << row.name; }

class Process : public Helpers, public ::testing::WithParamInterface<ProcessRow> {};

TEST_P(Process, AnswersByStartAndWait)
{
    const ProcessRow& row = GetParam();
    startWithSource(row.world);
    // Each row gives a result and log. A start answered 1 completes and logs, but is returned as
    // the error 1. A refused start returns -121 and logs no completion. A step failing before
    // completion returns kMaidGlue_WaitFailed with an empty log.
    EXPECT_EQ(IssueProcess(source, kNkMAIDCapability_Capture), row.result);
    EXPECT_EQ(log, row.log);
}

INSTANTIATE_TEST_SUITE_P(
    Capture, Process,
    ::testing::Values(
        ProcessRow{"completes_in_the_call", "{}", 0, {"Completed capture, result=0"}},
        ProcessRow{"completes_after_steps", R"({"timing":{"Capture":2}})", 0, {"Completed capture, result=0"}},
        ProcessRow{"step_fails_first", R"({"timing":{"Capture":3},"faults":[{"call":"Async","result":-122}]})",
                   kMaidGlue_WaitFailed, {}},
        ProcessRow{"pending_start_is_an_error", R"({"faults":[{"call":"Capture","result":1}]})", 1,
                   {"Completed capture, result=1", "IssueProcess Command_CapStart err 0x1"}},
        ProcessRow{"refused_start", R"({"timing":{"Capture":5},"faults":[{"call":"Capture","result":-121}]})",
                   -121, {"IssueProcess Command_CapStart err 0xFFFFFF87"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Glue, AcquireReturnsAtOnceAndCountsItsCompletion)
{
    // Installing procedure 0x4 and the acquire each complete after two steps.
    start(R"({"cameras":[{"id":5}],"timing":{"CapSet:0x4":2,"Acquire":2}})");
    LPRefObj source = add(module, 5);
    shoot(5);
    LPRefObj data = add(add(source, 0x100), 1);
    QTemporaryDir folder;
    CameraData camera;
    camera.filePath = folder.filePath(QStringLiteral("shot"));
    mark();
    ULONG done = 0;
    // Only the procedure install is waited for. IssueAcquire returns as soon as the CapStart is
    // sent, and done counts the acquire's completion later.
    EXPECT_TRUE(IssueAcquire(&camera, data, &done));
    // The data procedure's installation is waited for, the acquire is not.
    EXPECT_EQ(calls(), (Lines{"CapSet 0x4=installed", "Async", "Async", "CapStart 0x14"}));
    EXPECT_EQ(done, 0u);
    // Two more steps bring the acquire due; done then reaches 1.
    EXPECT_TRUE(Command_Async(module));
    EXPECT_TRUE(Command_Async(module));
    EXPECT_EQ(done, 1u); // and its transfer record is freed (checked by the leak sanitizer)
    EXPECT_EQ(only("CapStart"), (Lines{"CapStart 0x14"}));
    EXPECT_EQ(completions().back(), "CapStart 0x14 0");
}

TEST_F(Glue, AcquireWithoutDataProcedureLogs)
{
    // An item describes no data procedure.
    start(R"({"cameras":[{"id":5}]})");
    LPRefObj source = add(module, 5);
    shoot(5);
    LPRefObj item = add(source, 0x100);
    mark();
    ULONG done = 0;
    // The check fails before anything else happens, so no CameraData is needed, no command is sent
    // and the log names the failed check.
    EXPECT_FALSE(IssueAcquire(nullptr, item, &done));
    EXPECT_EQ(log.last(), "IssueAcquire no CheckCapabilityOperation");
    EXPECT_EQ(calls(), Lines{});
}

// A record whose entry function is missing, though its object is one the
// module knows and its parent's entry function reaches the module: a command
// through it must be answered by the glue alone, with -1000.
TEST_F(Glue, RecordWithoutEntryFunctionIssuesNothing)
{
    start(R"({"cameras":[{"id":5}]})");
    LPRefObj source = add(module, 5);
    ASSERT_NE(source, nullptr);
    // A copy of the source with no entry function. It gets its own copy of the descriptions so
    // that freeing them leaves the source's intact, and it lists child 9 from stack storage.
    tagRefObj orphan = *source;
    orphan.entryPoint = nullptr;
    orphan.capArray = static_cast<LPNkMAIDCapInfo>(malloc(source->capCount * sizeof(NkMAIDCapInfo)));
    memcpy(orphan.capArray, source->capArray, source->capCount * sizeof(NkMAIDCapInfo));
    tagRefObj child{};
    child.id = 9;
    child.parent = &orphan;
    LPRefObj listed[] = {&child};
    orphan.children = listed;
    orphan.childCount = 1;
    mark();
    log.clear();

    ULONG value = 0;
    // Every command through the copy is answered by the glue with -1000, which logs as 0xFFFFFC18,
    // and reaches no module.
    EXPECT_FALSE(Command_Async(&orphan));
    EXPECT_FALSE(EnumChildren(&orphan));
    EXPECT_FALSE(Command_CapGet(&orphan, 0x81D7, kNkMAIDDataType_UnsignedPtr, reinterpret_cast<NKPARAM>(&value)));
    EXPECT_EQ(IssueProcess(&orphan, kNkMAIDCapability_Capture), -1000);
    // The failed close keeps child 9 listed.
    EXPECT_FALSE(RemoveChild(&orphan, 9));
    EXPECT_EQ(orphan.childCount, 1u);
    // The stack array is detached first, so AddChild cannot grow or free it and the free of
    // children below is valid.
    orphan.children = nullptr;
    orphan.childCount = 0;
    EXPECT_FALSE(AddChild(&orphan, 0x100));
    EXPECT_EQ(orphan.childCount, 0u);
    // The glue logs the failed CapStart, the failed close and the failed open, in call order.
    EXPECT_EQ(log, (QStringList{"IssueProcess Command_CapStart err 0xFFFFFC18", "Command_Close 0xFFFFFC18",
                                "Command_Open 0xFFFFFC18", "NikonMaid: Failed in Opening an object."}));
    EXPECT_EQ(calls(), Lines{});
    free(orphan.children);
    free(orphan.capArray);
}

} // namespace
