// An object whose capability descriptions do not come while it is opened: a
// failing asynchronous step ends the wait for their count, or for the
// descriptions themselves, before the module completes it. Such an object
// offers nothing and takes no procedures, so the request that opened it
// answers as for an object that cannot be opened, nothing of it stays open in
// the module, and the next attempt works end to end.

#include "capturesession.h"

#include "rowname.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

using namespace klhost;

namespace {

constexpr char kScenario[] = R"({"cameras":[{"id":1,"shots":[{"files":[{"type":1}]}]}]})";
constexpr int kFailingStep = -20001;

enum class Place {
    Module, // a second module, opened while the first one serves the camera
    Source, // the source of the camera being selected
    Item,   // the item that the image check opens
};

struct UndescribedRow {
    const char* name;
    Place place;
    const char* cutShort; // the call whose wait the failing step ends
    const char* object;   // the object as the module's journal names it
};

void PrintTo(const UndescribedRow& row, std::ostream* os) {
    *os << row.name;
}

// A module bundle whose code the helper can let go of, so that a module it
// dropped shows as unmapped.
QString unloadable() {
    return NikonSession::bundlePath("TestFixtureUnloadable");
}

bool accepted(const QJsonObject& reply) {
    return reply.value("ok").toBool();
}

// A shot of `camera` and its check: the image lands whole under its name.
void expectWholeShot(CaptureSession& s, quint32 camera, int shot) {
    const int from = s.helper().events().size();
    ASSERT_EQ(s.capture(s.base("next"), camera), 0);
    ASSERT_EQ(s.check(camera), 0);
    EXPECT_EQ(s.finished(from), 1) << s.helper().log().toStdString();
    const QByteArray sent = s.delivered(shot, 0);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(contents(s.base("next") + ".jpg") == sent) << "the file is not the shot's image";
}

class UndescribedObject : public ::testing::TestWithParam<UndescribedRow> {};

TEST_P(UndescribedObject, AnswersAsUnopenedLeavesNothingOpenAndTheNextAttemptWorks) {
    const UndescribedRow& row = GetParam();
    CaptureSession s(kScenario);
    ASSERT_NE(s.camera(), 0u);
    // The module's announcement of the camera has been handled: from here on
    // only the request under test opens the object.
    ASSERT_GE(s.helper().waitForEvent("newCameraAdded"), 0);
    // Released, the camera's source is closed: the selection opens it afresh.
    if (row.place == Place::Source) {
        ASSERT_EQ(s.callI32("releaseCamera", {Value::u32(s.camera())}), 0);
    }
    const QJsonObject before = s.control({{"cmd", "state"}});
    ASSERT_TRUE(accepted(before));
    const int journalFrom = s.journal().size();
    const int eventsFrom = s.helper().events().size();
    ASSERT_TRUE(accepted(s.control({{"cmd", "timing"}, {"call", row.cutShort}, {"steps", 2}})));
    // Armed by the call itself, so that no step of the helper's tick takes it.
    const QJsonObject failStep{
        {"cmd", "fault"}, {"call", "Async"}, {"result", kFailingStep}, {"times", 1}};
    ASSERT_TRUE(accepted(s.control(
        {{"cmd", "when"}, {"call", row.cutShort}, {"then", failStep}, {"always", true}})));

    switch (row.place) {
    case Place::Module:
        EXPECT_EQ(s.initialize(unloadable(), 22), 0u);
        EXPECT_EQ(s.helper().logLines("Failed in enumeration of capabilities.").size(), 1);
        EXPECT_FALSE(s.executableMapped(unloadable())) << "the module's bundle stayed loaded";
        break;
    case Place::Source:
        EXPECT_EQ(s.select(s.module(), 0), 0u);
        EXPECT_EQ(s.helper().logLines("Source object can't be opened.").size(), 1);
        break;
    case Place::Item:
        ASSERT_EQ(s.capture(s.base("lost")), 0);
        ASSERT_EQ(s.check(), 0);
        EXPECT_EQ(s.finished(eventsFrom), -4);
        EXPECT_EQ(s.helper().logLines("Item object can't be opened.").size(), 1);
        break;
    }
    if (row.place != Place::Module) {
        EXPECT_FALSE(s.helper().logLines("lResult=0").isEmpty());
    }

    // The step failed inside the wait, and the object opened for it was closed.
    bool stepFailed = false;
    int closes = 0;
    for (const QJsonObject& line : s.journal().mid(journalFrom)) {
        if (line.value("call").toString() != "MAIDEntryPoint")
            continue;
        const QString cmd = line.value("cmd").toString();
        stepFailed |= cmd == "Async" && line.value("result").toInt() == kFailingStep;
        closes += cmd == "Close" && line.value("obj").toString() == row.object ? 1 : 0;
    }
    EXPECT_TRUE(stepFailed) << "the wait was not cut short";
    EXPECT_GE(closes, 1) << row.object << " was left open";
    const QJsonObject after = s.control({{"cmd", "state"}});
    EXPECT_EQ(after.value("open").toInt(), before.value("open").toInt()) << "objects left open";
    EXPECT_EQ(after.value("modules").toInt(), before.value("modules").toInt());

    ASSERT_TRUE(accepted(s.control({{"cmd", "clearFaults"}})));
    switch (row.place) {
    case Place::Module: {
        const int from = s.helper().events().size();
        const quint32 module = s.initialize(unloadable(), 22);
        ASSERT_NE(module, 0u);
        EXPECT_GE(s.helper().waitForEvent("newCameraAdded", 30000, from), 0);
        const QList<QString> named =
            s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)});
        EXPECT_EQ(named.size(), 1);
        EXPECT_EQ(named, s.callStrings("getCameraList", {Value::u32(21), Value::u32(s.module())}));
        break;
    }
    case Place::Source: {
        const quint32 camera = s.select(s.module(), 0);
        ASSERT_NE(camera, 0u);
        expectWholeShot(s, camera, 1);
        break;
    }
    case Place::Item:
        // The lost shot's item stays on the camera, passed over by later checks.
        expectWholeShot(s, s.camera(), 2);
        EXPECT_FALSE(QFile::exists(s.base("lost") + ".jpg"));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nikon, UndescribedObject,
    ::testing::Values(
        UndescribedRow{"module_count", Place::Module, "CapCount:module", "module"},
        UndescribedRow{"module_descriptions", Place::Module, "CapInfo:module", "module"},
        UndescribedRow{"source_count", Place::Source, "CapCount:source", "source:1"},
        UndescribedRow{"source_descriptions", Place::Source, "CapInfo:source", "source:1"},
        UndescribedRow{"item_count", Place::Item, "CapCount:item", "item:0x100"},
        UndescribedRow{"item_descriptions", Place::Item, "CapInfo:item", "item:0x100"}),
    rowName<UndescribedRow>);

} // namespace
