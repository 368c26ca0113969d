// The simulated module's triggers, which the nesting tests lean on: a control
// command that the next call of a given name (on a given camera) sets off, so
// that what it announces lands in the wait for exactly that call.
#include "Function.h"
#include "RefObj.h"
#include "simglue.h"

#include <QJsonArray>

namespace {

using Trigger = SimGlue;

bool plugged(const QJsonObject& state, int camera)
{
    for (const QJsonValue& c : state.value("cameras").toArray())
        if (c.toObject().value("id").toInt() == camera)
            return c.toObject().value("plugged").toBool();
    return false;
}

TEST_F(Trigger, RunsItsCommandOnceAfterTheNamedCallOfItsCamera)
{
    start(R"({"cameras":[{"id":1},{"id":2}]})");
    LPRefObj first = add(module, 1);
    LPRefObj second = add(module, 2);
    control({{"cmd", "when"}, {"call", "CapGet:0x81D7"}, {"camera", 2},
             {"then", QJsonObject{{"cmd", "unplug"}, {"id", 2}}}});
    ULONG type = 0;
    const NKPARAM into = reinterpret_cast<NKPARAM>(&type);

    EXPECT_TRUE(Command_CapGet(first, kNkMAIDCapability_CameraType, kNkMAIDDataType_UnsignedPtr, into));
    EXPECT_TRUE(plugged(control({{"cmd", "state"}}), 2)); // another camera's call
    // The call itself is served; the departure it sets off is due at the next step.
    EXPECT_TRUE(Command_CapGet(second, kNkMAIDCapability_CameraType, kNkMAIDDataType_UnsignedPtr, into));
    EXPECT_FALSE(plugged(control({{"cmd", "state"}}), 2));
    EXPECT_EQ(pendingWork(), 1);
    EXPECT_TRUE(Command_Async(module));
    EXPECT_EQ(pendingWork(), 0);

    // Spent: with the camera back, the same call changes nothing any more.
    control({{"cmd", "plug"}, {"id", 2}});
    ASSERT_TRUE(AddChild(module, 2));
    LPRefObj back = module->children[module->childCount - 1];
    EXPECT_TRUE(Command_CapGet(back, kNkMAIDCapability_CameraType, kNkMAIDDataType_UnsignedPtr, into));
    EXPECT_TRUE(plugged(control({{"cmd", "state"}}), 2));
}

} // namespace
