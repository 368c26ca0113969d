// The module withdraws a camera while the helper is in the middle of closing
// or opening that very camera: the module's event comes inside one of the
// helper's waits (the simulator's "when" trigger picks the call). The request
// still gets its answer, each object is closed once, the host hears of the
// change once, and the helper goes on serving.

#include "nikonsession.h"

#include "rowname.h"

#include <gtest/gtest.h>

using namespace klhost;

namespace {

// One field of every journaled call of that command, in order.
QStringList callField(const NikonSession& s, const QString& cmd, const QString& field)
{
    QStringList values;
    for (const QJsonObject& line : s.journal("MAIDEntryPoint", cmd))
        values << line.value(field).toVariant().toString();
    return values;
}

bool accepted(const QJsonObject& answer) { return answer.value("ok").toBool(); }

// Makes the calls named `call` wait `steps` steps, and unplugs `camera` as
// soon as the next of them (on that camera) has been served.
bool unplugDuring(NikonSession& s, const QString& call, int steps, int camera)
{
    return accepted(s.control({{"cmd", "timing"}, {"call", call}, {"steps", steps}})) &&
           accepted(s.control({{"cmd", "when"},
                               {"call", call},
                               {"camera", camera},
                               {"then", QJsonObject{{"cmd", "unplug"}, {"id", camera}}}}));
}

enum class Request { ReleaseCamera, TerminateSDK };

struct WithdrawRow {
    const char* name;
    Request request;
    QStringList closed;
};
void PrintTo(const WithdrawRow& row, std::ostream* os) { *os << row.name; }

class WithdrawnWhileClosing : public ::testing::TestWithParam<WithdrawRow> {};

TEST_P(WithdrawnWhileClosing, RequestIsAnsweredAndEachObjectClosedOnce)
{
    const WithdrawRow& row = GetParam();
    NikonSession s;
    ASSERT_TRUE(s.started());
    quint32 module = 0;
    const quint32 camera = s.selectFirstCamera(&module);
    ASSERT_NE(camera, 0u);
    // The withdrawal lands in the wait for the first procedure the close takes away.
    ASSERT_TRUE(unplugDuring(s, "CapSet:0x2", 3, 1));
    const int before = s.events("newCameraAdded").size();

    if (row.request == Request::ReleaseCamera)
        EXPECT_EQ(s.callI32("releaseCamera", {Value::u32(camera)}), 0);
    else
        EXPECT_EQ(s.callI32("TerminateSDK", {Value::u32(module)}), 0);
    EXPECT_EQ(callField(s, "Close", "obj"), row.closed);
    EXPECT_EQ(s.journal("control").last().value("args").toObject().value("cmd").toString(), "unplug");
    // The camera's departure reached the host, once.
    EXPECT_EQ(s.events("newCameraAdded").size(), before + 1);
    EXPECT_TRUE(s.events("statusEvent").isEmpty());

    // Still serving.
    const quint32 again = s.initialize();
    EXPECT_NE(again, 0u);
    EXPECT_TRUE(s.callStrings("getCameraList", {Value::u32(21), Value::u32(again)}).isEmpty());
    EXPECT_EQ(s.helper().stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, WithdrawnWhileClosing,
                         ::testing::Values(WithdrawRow{"releaseCamera", Request::ReleaseCamera, {"source:1"}},
                                           WithdrawRow{"TerminateSDK", Request::TerminateSDK, {"source:1", "module"}}),
                         rowName<WithdrawRow>);

TEST(WithdrawnWhileOpening, CameraThatLeavesAtOnceIsClosedOnceAndAnnouncedOnce)
{
    NikonSession s(R"({"cameras":[{"id":1,"type":51},{"id":2,"type":44,"present":false}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    ASSERT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}), QList<QString>{"Nikon D600"});
    // Camera 2 leaves while its source's capabilities are being counted.
    ASSERT_TRUE(unplugDuring(s, "CapCount:source", 3, 2));
    const int before = s.events("newCameraAdded").size();
    ASSERT_TRUE(accepted(s.control({{"cmd", "plug"}, {"id", 2}})));
    ASSERT_GE(s.helper().waitForEvent("newCameraAdded", 10000, before), 0);

    // The list's steps deliver anything the module still has to say.
    EXPECT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}), QList<QString>{"Nikon D600"});
    EXPECT_EQ(callField(s, "Open", "param"), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(callField(s, "Close", "obj"), QStringList{"source:2"});
    EXPECT_EQ(s.events("newCameraAdded").size(), before + 1);
    EXPECT_EQ(s.helper().stop(), 0);
}

} // namespace
