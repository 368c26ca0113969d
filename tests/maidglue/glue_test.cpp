// The MAID glue against a scripted module: tree building and teardown, the
// completion waits and the typed helpers, asserted on the calls the module
// received and on the log lines.
#include "Function.h"
#include "RefObj.h"
#include "fakemodule.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdlib>

namespace {

using Lines = std::vector<std::string>;

QStringList g_log;

void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log << text;
}

class Glue : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake().reset();
        g_log.clear();
        previous = qInstallMessageHandler(collect);
        // Procedures can be installed and removed on every object.
        fake().describeEverywhere(FakeModule::cap(kNkMAIDCapability_ProgressProc, 0,
                                                  kNkMAIDCapOperation_Set));
        fake().describeEverywhere(FakeModule::cap(kNkMAIDCapability_EventProc, 0,
                                                  kNkMAIDCapOperation_Set));
        module = fake().openModule();
        fake().journal.clear();
    }
    void TearDown() override
    {
        fake().closeAnswers.clear();
        fake().completeAll();
        fake().freeModule(module);
        qInstallMessageHandler(previous);
    }
    static FakeModule& fake() { return FakeModule::instance(); }

    LPRefObj add(LPRefObj parent, SLONG id)
    {
        EXPECT_TRUE(AddChild(parent, id));
        return GetRefChildPtr_ID(parent, id);
    }
    static Lines ids(LPRefObj parent)
    {
        Lines out;
        for (ULONG i = 0; i < parent->childCount; ++i)
            out.push_back(std::to_string(parent->children[i]->id));
        return out;
    }

    LPRefObj module = nullptr;
    QtMessageHandler previous = nullptr;
};

// ---- Tree ----------------------------------------------------------------

TEST_F(Glue, AddChildOnEmptyParentListsOneOpenedChild)
{
    ASSERT_EQ(module->childCount, 0u);
    LPRefObj source = add(module, 5);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(module->childCount, 1u);
    EXPECT_EQ(source->parent, module);
    EXPECT_EQ(source->entryPoint, module->entryPoint);
    EXPECT_EQ(source->object->refClient, source);
    EXPECT_EQ(source->object->ulType, ULONG(kNkMAIDObjectType_Source));
    EXPECT_EQ(source->capCount, 2u);
    EXPECT_EQ(fake().journal,
              (Lines{"Open 5", "GetCapCount", "GetCapInfo", "CapSet 0x2", "CapSet 0x3"}));
    EXPECT_TRUE(g_log.last().startsWith("IN ADD CHILD 0x")) << g_log.last().toStdString();
    EXPECT_TRUE(g_log.last().endsWith("lResult=1"));
}

TEST_F(Glue, RefusedOpenLeavesParentUnchangedAndLogsBothLines)
{
    add(module, 1);
    LPRefObj* before = module->children;
    LPRefObj first = before[0];
    fake().openAnswers[6] = -128;
    g_log.clear();
    EXPECT_FALSE(AddChild(module, 6));
    EXPECT_EQ(module->childCount, 1u);
    EXPECT_EQ(module->children[0], first);
    EXPECT_EQ(g_log, (QStringList{"Command_Open 0xFFFFFF80",
                                  "NikonMaid: Failed in Opening an object."}));
}

TEST_F(Glue, AddChildSucceedsWhenTheEnumerationFails)
{
    fake().answers[kNkMAIDCommand_GetCapCount] = {-127};
    EXPECT_TRUE(AddChild(module, 4));
    EXPECT_EQ(module->childCount, 1u);
    EXPECT_TRUE(g_log.last().endsWith("lResult=0"));
}

TEST_F(Glue, RemoveChildClosesBottomUpAndKeepsSiblingOrder)
{
    add(module, 1);
    LPRefObj source = add(module, 2);
    add(module, 3);
    LPRefObj item21 = add(source, 21);
    add(item21, 211);
    LPRefObj item22 = add(source, 22);
    add(item22, 221);
    fake().journal.clear();

    EXPECT_TRUE(RemoveChild(module, 2));
    EXPECT_EQ(fake().only("Close"),
              (Lines{"Close 211", "Close 21", "Close 221", "Close 22", "Close 2"}));
    EXPECT_EQ(ids(module), (Lines{"1", "3"}));
}

TEST_F(Glue, RemovingTheOnlyChildLeavesNoArray)
{
    add(module, 9);
    EXPECT_TRUE(RemoveChild(module, 9));
    EXPECT_EQ(module->childCount, 0u);
    EXPECT_EQ(module->children, nullptr);
}

TEST_F(Glue, RemovingAnUnlistedIdSendsNothing)
{
    add(module, 9);
    fake().journal.clear();
    EXPECT_FALSE(RemoveChild(module, 8));
    EXPECT_TRUE(fake().journal.empty());
    EXPECT_EQ(GetRefChildPtr_ID(nullptr, 9), nullptr);
}

TEST_F(Glue, RemoveChildUnlistsOnlyTheClosedOneOfTwoSharingAnId)
{
    add(module, 5);
    ASSERT_TRUE(AddChild(module, 5));
    LPRefObj second = module->children[1];
    EXPECT_TRUE(RemoveChild(module, 5));
    ASSERT_EQ(module->childCount, 1u);
    EXPECT_EQ(module->children[0], second);
}

TEST_F(Glue, RefusedCloseKeepsTheChildListed)
{
    add(module, 5);
    fake().closeAnswers[5] = -121;
    EXPECT_FALSE(RemoveChild(module, 5));
    EXPECT_EQ(module->childCount, 1u);
    EXPECT_EQ(g_log.last(), "Command_Close 0xFFFFFF87");
}

TEST_F(Glue, ResetProcRemovesModuleProcedureOnlyOnTheModule)
{
    fake().caps[kNkMAIDObjectType_Module].push_back(
        FakeModule::cap(kNkMAIDCapability_ModuleProc, 0, kNkMAIDCapOperation_Set));
    fake().caps[kNkMAIDObjectType_Source].push_back(
        FakeModule::cap(kNkMAIDCapability_ModuleProc, 0, kNkMAIDCapOperation_Set));
    ASSERT_TRUE(EnumCapabilities(module, &module->capCount, &module->capArray));
    LPRefObj source = add(module, 5);
    fake().journal.clear();
    EXPECT_TRUE(ResetProc(module));
    EXPECT_EQ(fake().only("CapSet"), (Lines{"CapSet 0x2=none", "CapSet 0x3=none", "CapSet 0x5=none"}));
    fake().journal.clear();
    EXPECT_TRUE(ResetProc(source));
    EXPECT_EQ(fake().only("CapSet"), (Lines{"CapSet 0x2=none", "CapSet 0x3=none"}));
}

TEST_F(Glue, CloseModuleClosesDepthFirst)
{
    LPRefObj s1 = add(module, 1);
    LPRefObj i11 = add(s1, 11);
    add(i11, 111);
    add(s1, 12);
    add(module, 2);
    fake().journal.clear();
    EXPECT_EQ(Close_Module(module), 1);
    EXPECT_EQ(fake().only("Close"), (Lines{"Close 111", "Close 11", "Close 12", "Close 1",
                                           "Close 2", "Close 32768"}));
    EXPECT_EQ(module->object, nullptr);
    EXPECT_EQ(module->childCount, 0u);
}

TEST_F(Glue, RefusedItemCloseStopsCloseModuleWithNothingReleasedStillListed)
{
    LPRefObj s1 = add(module, 1);
    add(s1, 11);
    add(s1, 12);
    fake().closeAnswers[12] = -121;
    fake().journal.clear();
    EXPECT_EQ(Close_Module(module), 0);
    EXPECT_EQ(fake().only("Close"), (Lines{"Close 11", "Close 12"}));
    EXPECT_EQ(g_log.last(), "Command_Close 0xFFFFFF87");
    EXPECT_EQ(ids(module), (Lines{"1"}));
    EXPECT_EQ(ids(s1), (Lines{"12"})); // 11 closed and gone from the list
    EXPECT_NE(module->object, nullptr);
}

// ---- Waits ---------------------------------------------------------------

TEST_F(Glue, CompletionInsideTheCallMeansNoStep)
{
    ULONG value = 0;
    fake().values[0x823E] = 7;
    EXPECT_TRUE(Command_CapGet(module, 0x823E, kNkMAIDDataType_UnsignedPtr,
                               reinterpret_cast<NKPARAM>(&value)));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(fake().journal, (Lines{"CapGet 0x823E"}));
}

TEST_F(Glue, LaterCompletionIsWaitedForStepByStep)
{
    fake().completionSteps = 3;
    EXPECT_TRUE(EnumChildren(module));
    EXPECT_EQ(fake().journal, (Lines{"EnumChildren", "Async", "Async", "Async"}));
}

TEST_F(Glue, RefusedGetAnswersZeroThoughItCompletes)
{
    fake().completionSteps = 1;
    fake().answers[kNkMAIDCommand_CapGet] = {-127};
    ULONG value = 0;
    EXPECT_FALSE(Command_CapGet(module, 0x823E, kNkMAIDDataType_UnsignedPtr,
                                reinterpret_cast<NKPARAM>(&value)));
    EXPECT_EQ(fake().journal, (Lines{"CapGet 0x823E", "Async"}));
    EXPECT_EQ(fake().pendingCount(), 0);
}

TEST_F(Glue, FailingStepEndsTheWaitAndTheLateCompletionIsHarmless)
{
    fake().completionSteps = 5;
    fake().stepAnswers = {0, -122};
    EXPECT_TRUE(Command_CapSet(module, 0x823E, kNkMAIDDataType_Unsigned, 1));
    EXPECT_EQ(fake().journal, (Lines{"CapSet 0x823E=1", "Async", "Async"}));
    ASSERT_EQ(fake().pendingCount(), 1);
    fake().completeAll(); // long after the waiter returned
    EXPECT_EQ(fake().pendingCount(), 0);
}

struct RestartRow {
    const char* name;
    std::deque<NKERROR> countAnswers;
    std::deque<NKERROR> infoAnswers;
    Lines journal;
};

class EnumRestart : public Glue, public ::testing::WithParamInterface<RestartRow> {};

TEST_P(EnumRestart, StartsOverAndKeepsCountAndArrayTogether)
{
    const RestartRow& row = GetParam();
    LPRefObj source = add(module, 5);
    fake().caps[kNkMAIDObjectType_Source].push_back(FakeModule::cap(0x823E, 3, 2));
    fake().answers[kNkMAIDCommand_GetCapCount] = row.countAnswers;
    fake().answers[kNkMAIDCommand_GetCapInfo] = row.infoAnswers;
    int disagreements = 0;
    fake().onCommand = [&](ULONG) {
        // What any procedure could scan while the enumeration runs.
        if ((source->capArray == nullptr) != (source->capCount == 0) ||
            (source->capCount != 0 && source->capCount != 2))
            ++disagreements;
    };
    fake().journal.clear();
    EXPECT_TRUE(EnumCapabilities(source, &source->capCount, &source->capArray));
    fake().onCommand = nullptr;
    EXPECT_EQ(fake().journal, row.journal);
    EXPECT_EQ(disagreements, 0);
    EXPECT_EQ(source->capCount, 3u);
    EXPECT_NE(GetCapInfo(source, 0x823E), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EnumRestart,
    ::testing::Values(
        RestartRow{"count_step_restarts", {kNkMAIDResult_RestartEnum}, {},
                   {"GetCapCount", "GetCapCount", "GetCapInfo"}},
        RestartRow{"description_step_restarts", {}, {kNkMAIDResult_RestartEnum},
                   {"GetCapCount", "GetCapInfo", "GetCapCount", "GetCapInfo"}},
        RestartRow{"both_steps_restart", {kNkMAIDResult_RestartEnum, 0}, {kNkMAIDResult_RestartEnum},
                   {"GetCapCount", "GetCapCount", "GetCapInfo", "GetCapCount", "GetCapInfo"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Glue, CountAnsweredPendingFetchesNoDescriptions)
{
    LPRefObj source = add(module, 5);
    LPNkMAIDCapInfo before = source->capArray;
    fake().answers[kNkMAIDCommand_GetCapCount] = {kNkMAIDResult_Pending};
    fake().journal.clear();
    EXPECT_TRUE(EnumCapabilities(source, &source->capCount, &source->capArray));
    EXPECT_EQ(fake().journal, (Lines{"GetCapCount"}));
    EXPECT_EQ(source->capArray, before);
    EXPECT_EQ(source->capCount, 2u);
}

// ---- Typed helpers --------------------------------------------------------

class Helpers : public Glue {
protected:
    void SetUp() override
    {
        Glue::SetUp();
        const ULONG rw = kNkMAIDCapOperation_Get | kNkMAIDCapOperation_Set;
        auto& src = fake().caps[kNkMAIDObjectType_Source];
        src.push_back(FakeModule::cap(0x823E, kNkMAIDCapType_Unsigned, rw));
        src.push_back(FakeModule::cap(0x81AF, kNkMAIDCapType_Boolean, rw));
        src.push_back(FakeModule::cap(0x8247, kNkMAIDCapType_Array, kNkMAIDCapOperation_Get));
        src.push_back(FakeModule::cap(kNkMAIDCapability_Children, kNkMAIDCapType_Enum,
                                      kNkMAIDCapOperation_Get));
        src.push_back(FakeModule::cap(kNkMAIDCapability_Capture, 0, 0));
        source = add(module, 5);
        fake().journal.clear();
        g_log.clear();
    }
    LPRefObj source = nullptr;
};

TEST_F(Helpers, SetUnsignedWritesOnlyAChange)
{
    fake().values[0x823E] = 1;
    EXPECT_FALSE(SetUnsignedCapability(source, 0x823E, 1));
    EXPECT_EQ(fake().journal, (Lines{"CapGet 0x823E"}));
    fake().journal.clear();
    EXPECT_TRUE(SetUnsignedCapability(source, 0x823E, 0));
    EXPECT_EQ(fake().journal, (Lines{"CapGet 0x823E", "CapSet 0x823E=0"}));
}

TEST_F(Helpers, SetBoolFalseOnTrueWritesZero)
{
    fake().values[0x81AF] = 1;
    EXPECT_TRUE(SetBoolCapability(source, 0x81AF, false));
    EXPECT_EQ(fake().journal, (Lines{"CapGet 0x81AF", "CapSet 0x81AF=0"}));
    EXPECT_FALSE(SetBoolCapability(source, 0x823E, true)); // not a boolean
}

TEST_F(Helpers, ArrayWithoutGetArrayBitAllocatesNothing)
{
    NkMAIDArray array;
    memset(&array, 0, sizeof array);
    fake().childList = {1, 2, 3};
    EXPECT_FALSE(GetArrayCapability(source, 0x8247, &array));
    EXPECT_EQ(array.pData, nullptr);
    EXPECT_EQ(fake().journal, (Lines{"CapGet 0x8247"}));
}

struct SelectRow {
    const char* name;
    std::vector<ULONG> listed;
    BOOL result;
    ULONG id;
};

class Select : public Helpers, public ::testing::WithParamInterface<SelectRow> {};

TEST_P(Select, YieldsTheFirstListedId)
{
    fake().childList = GetParam().listed;
    ULONG id = 0xDEAD;
    EXPECT_EQ(SelectItem(source, &id), GetParam().result);
    EXPECT_EQ(id, GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Lists, Select,
                         ::testing::Values(SelectRow{"empty_list", {}, 0, 0xDEAD},
                                           SelectRow{"one_item", {0x100}, 1, 0x100},
                                           SelectRow{"several_items", {7, 8, 9}, 1, 7}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Helpers, ProcessWithoutDescriptionStartsNothingAndIsNotZero)
{
    EXPECT_EQ(IssueProcess(source, kNkMAIDCapability_Acquire), kMaidGlue_NoProcess);
    EXPECT_TRUE(fake().journal.empty());
    EXPECT_EQ(g_log, QStringList{"IssueProcess GetCapInfo failed"});
}

struct ProcessRow {
    const char* name;
    std::deque<NKERROR> startAnswers;
    int completionSteps;
    std::deque<NKERROR> stepAnswers;
    SLONG result;
    QStringList log;
};

class Process : public Helpers, public ::testing::WithParamInterface<ProcessRow> {};

TEST_P(Process, AnswersByStartAndWait)
{
    const ProcessRow& row = GetParam();
    fake().answers[kNkMAIDCommand_CapStart] = row.startAnswers;
    fake().completionSteps = row.completionSteps;
    fake().stepAnswers = row.stepAnswers;
    EXPECT_EQ(IssueProcess(source, kNkMAIDCapability_Capture), row.result);
    EXPECT_EQ(g_log, row.log);
}

INSTANTIATE_TEST_SUITE_P(
    Capture, Process,
    ::testing::Values(
        ProcessRow{"completes_in_the_call", {}, 0, {}, 0, {"Completed capture, result=0"}},
        ProcessRow{"completes_after_steps", {}, 2, {}, 0, {"Completed capture, result=0"}},
        ProcessRow{"step_fails_first", {}, 3, {-122}, kMaidGlue_WaitFailed, {}},
        ProcessRow{"pending_start_is_an_error", {1}, 0, {}, 1,
                   {"Completed capture, result=1", "IssueProcess Command_CapStart err 0x1"}},
        ProcessRow{"refused_start", {-121}, 5, {}, -121,
                   {"IssueProcess Command_CapStart err 0xFFFFFF87"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Glue, AcquireReturnsAtOnceAndCountsItsCompletion)
{
    fake().caps[kNkMAIDObjectType_DataObj].push_back(
        FakeModule::cap(kNkMAIDCapability_DataProc, 0, kNkMAIDCapOperation_Set));
    LPRefObj item = add(add(module, 5), 11);
    LPRefObj data = add(item, 111);
    fake().completionSteps = 2;
    fake().journal.clear();
    ULONG done = 0;
    EXPECT_TRUE(IssueAcquire(nullptr, data, &done));
    // The data procedure's installation is waited for, the acquire is not.
    EXPECT_EQ(fake().journal, (Lines{"CapSet 0x4", "Async", "Async", "CapStart 0x14"}));
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(Command_Async(module));
    EXPECT_TRUE(Command_Async(module));
    EXPECT_EQ(done, 1u); // and its transfer record is freed (checked by the leak sanitizer)
}

TEST_F(Glue, AcquireWithoutDataProcedureLogs)
{
    LPRefObj data = add(add(add(module, 5), 11), 111);
    ULONG done = 0;
    EXPECT_FALSE(IssueAcquire(nullptr, data, &done));
    EXPECT_EQ(g_log.last(), "IssueAcquire no CheckCapabilityOperation");
}

TEST_F(Glue, RecordWithoutEntryFunctionIssuesNothing)
{
    tagRefObj orphan{};
    EXPECT_FALSE(Command_Async(&orphan));
    EXPECT_FALSE(EnumChildren(&orphan));
    EXPECT_TRUE(fake().journal.empty());
}

} // namespace
