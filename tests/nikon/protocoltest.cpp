// The request protocol of the Nikon helper: order, replies, arguments.

#include "nikonsession.h"

#include <gtest/gtest.h>

using namespace klhost;

namespace {

// Builds a framed request without sending it, so a test can join two requests into one write.
QByteArray request(const QString& method, const QList<Value>& args = {}) { return frame(encodeBody(method, args)); }

TEST(NikonProtocol, IdleWritesNoReplyAndStepsTheModule)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    ASSERT_TRUE(s.helper().send("Idle", {Value::u32(module)}));
    ASSERT_TRUE(s.helper().send("Idle", {Value::u32(0)}));
    // TerminateSDK with handle 0 still gets an answer: four zero bytes, a 32-bit zero.
    const auto reply = s.helper().call("TerminateSDK", {Value::u32(0)});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, QByteArray(4, '\0'));
    // Only one reply arrived, which shows that neither Idle produced a reply of its own.
    EXPECT_TRUE(s.helper().noReply(200));
}

TEST(NikonProtocol, UnknownMethodIsLoggedAndTheNextRequestIsAnswered)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    // The unknown request and a valid one arrive in the same write, which checks that the unknown
    // one is consumed without leaving the stream out of step.
    ASSERT_TRUE(s.helper().sendRaw(request("helloCamera", {Value::u32(5)}) + request("TerminateSDK", {Value::u32(0)})));
    const auto reply = s.helper().readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reader().i32(), 0);
    EXPECT_EQ(s.helper().logLines("UNKNOWN METHOD \"helloCamera\"").size(), 1) << s.helper().log().toStdString();
    EXPECT_TRUE(s.helper().noReply(200));
}

TEST(NikonProtocol, TwoRequestsInOneReadAreAnsweredInOrder)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.helper().sendRaw(
        request("InitializeSDK", {Value::str(NikonSession::modulesDir()), Value::i32(21)}) +
        request("getCameraList", {Value::u32(21), Value::u32(1)})));
    const auto first = s.helper().readReply();
    const auto second = s.helper().readReply();
    ASSERT_TRUE(first && second);
    // The first module opened in a session gets handle 1, which is why the second request can name
    // module 1 before the first reply is read.
    EXPECT_EQ(first->reader().u32(), 1u);
    // With the empty scenario the simulator offers one camera, and module type 21 names it Nikon
    // D810.
    EXPECT_EQ(second->reader().strList(), QList<QString>{"Nikon D810"});
}

TEST(NikonProtocol, CameraListTakesTheModuleTypeFirst)
{
    NikonSession s(R"({"cameras":[{"type":7}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    // The scenario's camera type 7 is listed for no model, so module type 13 names it Nikon D800,
    // as in the name table.
    EXPECT_EQ(s.callStrings("getCameraList", {Value::u32(13), Value::u32(module)}), QList<QString>{"Nikon D800"});
    // With the arguments swapped, the module type is the module handle and the handle is 13, which
    // names no open module, so the list is empty.
    EXPECT_TRUE(s.callStrings("getCameraList", {Value::u32(module), Value::u32(13)}).isEmpty());
}

TEST(NikonProtocol, GetSettingWithOnlyTheHandleReadsCapabilityZero)
{
    NikonSession s(R"({"cameras":[{"caps":[{"id":"0x0","type":"enum","values":[3,7],"value":1}]}]})");
    ASSERT_TRUE(s.started());
    quint32 module = 0;
    const quint32 camera = s.selectFirstCamera(&module);
    ASSERT_NE(camera, 0u);
    // The scenario sets capability 0's "value" to 1, and that is what comes back.
    EXPECT_EQ(s.callI32("GetSetting", {Value::u32(camera)}), 1);
    QStringList reads;
    for (const QJsonObject& line : s.journal("MAIDEntryPoint", "CapGet"))
        if (line.value("obj").toString().startsWith("source"))
            reads << line.value("cap").toString();
    EXPECT_TRUE(reads.contains("0x0")) << reads.join(' ').toStdString();
}

TEST(NikonProtocol, MissingArgumentsReadAsZero)
{
    NikonSession s(R"({"cameras":[{"id":1},{"id":2}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    // No index: the first camera.
    EXPECT_NE(s.callU32("selectCameraAtIndex", {Value::u32(module)}), 0u);
    QStringList writes;
    for (const QJsonObject& line : s.journal("MAIDEntryPoint", "CapSet")) {
        if (line.value("cap").toString().startsWith("0x823"))
            writes << line.value("obj").toString();
    }
    // The index defaults to 0, so the first camera (id 1) is selected and its source gets both
    // writes.
    EXPECT_EQ(writes, (QStringList{"source:1", "source:1"}));
    // Nothing at all: handle 0.
    EXPECT_EQ(s.callU32("InitializeSDK", {}), 0u);
    EXPECT_EQ(s.helper().logLines("Failed in loading L \"/Type0001 Module.bundle\"").size(), 0);
    EXPECT_EQ(s.helper().logLines("Failed in loading L \"/D1 Module.bundle\"").size(), 1);
}

TEST(NikonProtocol, NewCameraEventIsTheNameAlone)
{
    NikonSession s;
    ASSERT_TRUE(s.started());
    ASSERT_NE(s.initialize(), 0u);
    const int index = s.helper().waitForEvent("newCameraAdded");
    ASSERT_GE(index, 0);
    // The event body encodes only its name, with no values.
    EXPECT_EQ(s.helper().events()[index].body, encodeBody("newCameraAdded", {}));
}

} // namespace
