// The Canon helper's request protocol through the process.

#include "canonprocesstest.h"

using namespace klhost;

namespace {

class CanonProtocol : public CanonProcessTest {};

TEST_F(CanonProtocol, MethodsWithoutReplyLeaveNoGap)
{
    start(R"({"cameras":[{"id":1}]})");
    // Session 0 is no session: each of these does nothing and answers nothing.
    ASSERT_TRUE(helper().send("setLiveViewZoom", {Value::u32(0), Value::boolean(true)}));
    ASSERT_TRUE(helper().send("closeSession", {Value::u32(0)}));
    ASSERT_TRUE(helper().send("setLiveViewPosition", {Value::u32(0), Value::dbl(0.5), Value::dbl(0.25)}));
    ASSERT_TRUE(helper().send("extendShutdownTimer", {Value::u32(0)}));
    ASSERT_TRUE(helper().send("driveFocus", {Value::u32(0), Value::i32(-3)}));
    ASSERT_TRUE(helper().send("getSettingOptions", {Value::u32(0), Value::u32(0x100)}));

    const auto closed = helper().readReply();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->body, QByteArray::fromHex("00000082"));
    // An empty option list is still a count: four zero bytes.
    const auto options = helper().readReply();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->body, QByteArray::fromHex("00000000"));
    EXPECT_TRUE(helper().noReply());
}

TEST_F(CanonProtocol, MethodNameInAnotherCaseIsUnknownAndUnanswered)
{
    start(R"({"cameras":[{"id":1}]})");
    ASSERT_TRUE(helper().send("InitializeSDK"));
    EXPECT_EQ(callU32("closeSession", {Value::u32(0)}), 130u);
    EXPECT_EQ(helper().logLines("UNKNOWN METHOD \"InitializeSDK\"").size(), 1);
    EXPECT_TRUE(calls("EdsInitializeSDK").isEmpty());
    EXPECT_TRUE(helper().noReply());
}

}  // namespace
