// A module of the simulated camera world used the way the back end uses one:
// loaded, opened, read and closed, and shared by two module records.
#include "Function.h"
#include "RefObj.h"
#include "simglue.h"

#include <cstdlib>

namespace {

using SimModule = SimGlue;

TEST_F(SimModule, OpensASourceAndReadsIt)
{
    start();
    EXPECT_EQ(module->object->ulType, ULONG(kNkMAIDObjectType_Module));
    EXPECT_TRUE(CheckCapabilityOperation(module, kNkMAIDCapability_Children, kNkMAIDCapOperation_Get));
    ULONG sourceId = 0;
    ASSERT_TRUE(SelectItem(module, &sourceId));
    ASSERT_TRUE(AddChild(module, static_cast<SLONG>(sourceId)));
    LPRefObj source = GetRefChildPtr_ID(module, static_cast<SLONG>(sourceId));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->object->ulType, ULONG(kNkMAIDObjectType_Source));
    EXPECT_NE(GetCapInfo(source, kNkMAIDCapability_LiveViewStatus), nullptr);

    ULONG status = 0xFFFF;
    ASSERT_TRUE(Command_CapGet(source, kNkMAIDCapability_LiveViewStatus, kNkMAIDDataType_UnsignedPtr,
                               reinterpret_cast<NKPARAM>(&status)));
    EXPECT_FALSE(SetUnsignedCapability(source, kNkMAIDCapability_LiveViewStatus, status));

    EXPECT_EQ(Close_Module(module), 1);
    EXPECT_FALSE(moduleMap.contains(module));
}

TEST_F(SimModule, TwoModulesOfOneTypeShareTheLoadedCode)
{
    start();
    LPRefObj first = openSimModule(kUnloadableBundle);
    LPRefObj second = openSimModule(kUnloadableBundle);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    mark();
    EXPECT_EQ(Close_Module(first), 1);
    EXPECT_EQ(only("Close"), Lines{"Close module"});
    // The other module's code stays, and its calls still reach the camera.
    ASSERT_TRUE(executableLoaded(kUnloadableBundle));
    EXPECT_TRUE(Command_Async(second));
    EXPECT_EQ(only("Async").size(), 1u);
    EXPECT_EQ(Close_Module(second), 1);
    EXPECT_FALSE(executableLoaded(kUnloadableBundle));
    free(first);
    free(second);
}

} // namespace
