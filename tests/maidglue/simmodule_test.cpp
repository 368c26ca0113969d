// The glue against the simulated module, loaded from the build's module
// folder exactly as the back end loads a camera module.
#include "Function.h"
#include "RefObj.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kType0014 = QStringLiteral(KL_MODULES_DIR "/Type0014 Module.bundle");

// Loads and opens a module the way the back end's initialisation does.
LPRefObj openSimModule()
{
    auto* module = static_cast<LPRefObj>(calloc(1, sizeof(tagRefObj)));
    if (Load_Module(module, kType0014) != 0) {
        free(module);
        return nullptr;
    }
    InitRefObj(module);
    module->object = static_cast<LPNkMAIDObject>(calloc(1, sizeof(NkMAIDObject)));
    module->object->refClient = module;
    const NKERROR opened =
        module->entryPoint(nullptr, kNkMAIDCommand_Open, 0, kNkMAIDDataType_ObjectPtr,
                           reinterpret_cast<NKPARAM>(module->object), nullptr, nullptr);
    EXPECT_EQ(opened, kNkMAIDResult_NoError);
    EXPECT_TRUE(EnumCapabilities(module, &module->capCount, &module->capArray));
    EXPECT_TRUE(SetProc(module));
    return module;
}

TEST(SimModule, OpensASourceAndReadsIt)
{
    LPRefObj module = openSimModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->object->ulType, ULONG(kNkMAIDObjectType_Module));
    EXPECT_TRUE(CheckCapabilityOperation(module, kNkMAIDCapability_Children,
                                         kNkMAIDCapOperation_Get));
    ULONG sourceId = 0;
    ASSERT_TRUE(SelectItem(module, &sourceId));
    ASSERT_TRUE(AddChild(module, static_cast<SLONG>(sourceId)));
    LPRefObj source = GetRefChildPtr_ID(module, static_cast<SLONG>(sourceId));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->object->ulType, ULONG(kNkMAIDObjectType_Source));
    EXPECT_NE(GetCapInfo(source, kNkMAIDCapability_LiveViewStatus), nullptr);

    ULONG status = 0xFFFF;
    ASSERT_TRUE(Command_CapGet(source, kNkMAIDCapability_LiveViewStatus,
                               kNkMAIDDataType_UnsignedPtr, reinterpret_cast<NKPARAM>(&status)));
    EXPECT_FALSE(SetUnsignedCapability(source, kNkMAIDCapability_LiveViewStatus, status));

    EXPECT_EQ(Close_Module(module), 1);
    EXPECT_FALSE(moduleMap.contains(module));
    free(module);
}

TEST(SimModule, TwoModulesOfOneTypeShareTheLoadedCode)
{
    LPRefObj a = openSimModule();
    LPRefObj b = openSimModule();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Close_Module(a), 1);
    EXPECT_TRUE(Command_Async(b)); // b's entry function is still there
    EXPECT_EQ(Close_Module(b), 1);
    free(a);
    free(b);
}

} // namespace
