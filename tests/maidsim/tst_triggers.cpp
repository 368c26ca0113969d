// Triggers: a control command that the next call of a given name (on a given
// camera) sets off, so a test can make the camera world change inside the
// wait for exactly that call.
#include "simfixture.h"

namespace {

const QByteArray kTwoCameras = R"({"module":{"announceAtStart":false},"cameras":[{"id":1},{"id":2}]})";

int removals(const QList<SimClient::Event>& events, NkMAIDObject* module, ULONG id)
{
    int count = 0;
    for (const SimClient::Event& e : events)
        count += e.object == module && e.event == kNkMAIDEvent_RemoveChild && e.param == id ? 1 : 0;
    return count;
}

} // namespace

TEST_F(SimTest, TriggerRunsItsCommandOnceAfterTheNamedCallOfItsCamera)
{
    load(kTwoCameras);
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* first = sim.open(module, 1);
    NkMAIDObject* second = sim.open(module, 2);
    ASSERT_NE(second, nullptr);
    const QJsonObject armed = reply(R"({"cmd":"when","call":"CapGet:0x81D7","camera":2,
                                        "then":{"cmd":"unplug","id":2}})");
    ASSERT_TRUE(armed.value("ok").toBool());
    EXPECT_FALSE(reply(R"({"cmd":"when","call":"CapGet:0x81D7"})").value("ok").toBool());

    ULONG type = 0;
    ASSERT_EQ(sim.getUnsigned(first, kNkMAIDCapability_CameraType, &type), 0); // another camera
    EXPECT_EQ(sim.children(module), (QList<ULONG>{1, 2}));
    sim.events.clear();
    // The call itself is served; what the command announces comes at the next step.
    EXPECT_EQ(sim.getUnsigned(second, kNkMAIDCapability_CameraType, &type), 0);
    EXPECT_EQ(sim.children(module), QList<ULONG>{1});
    EXPECT_EQ(removals(sim.events, module, 2), 0);
    sim.step();
    EXPECT_EQ(removals(sim.events, module, 2), 1);

    // Spent: the camera back, the same call changes nothing any more.
    ASSERT_TRUE(reply(R"({"cmd":"plug","id":2})").value("ok").toBool());
    sim.close(second);
    NkMAIDObject* back = sim.open(module, 2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(sim.getUnsigned(back, kNkMAIDCapability_CameraType, &type), 0);
    EXPECT_EQ(sim.children(module), (QList<ULONG>{1, 2}));
}
