// What the helper makes of the events the module sends its objects that do
// not add or remove a camera: log lines only, and a fresh read of an object's
// capability descriptions when their list changed.

#include "nikonsession.h"

#include "rowname.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

using namespace klhost;

namespace {

// A camera with a shot of one image: the shot's item is opened by the
// helper when the camera announces it, its data object when the item does.
// Nothing is announced at the start, so no event but the test's comes.
const char kCameraWithAShot[] =
    R"({"module":{"announceAtStart":false},"cameras":[{"id":1,"shots":[{"files":[{}]}]}]})";

// Gives the module the steps in which it delivers what it holds; the reply
// comes after everything they logged.
void deliver(NikonSession& s, quint32 module)
{
    s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)});
}

// The lines of the event procedures logged so far.
QStringList eventLines(NikonSession& s)
{
    QStringList lines;
    for (const char* text : {"ModEventProc", "The value of Capability", "Detected unknown Event",
                             "Received AddPreviewImage", "Event_OrphanedChildren"})
        lines += s.helper().logLines(text);
    return lines;
}

struct EventRow {
    const char* name;
    const char* object; // as the module's journal names it
    int event;
    const char* param;
    int descriptionReads;        // fresh reads of the object's descriptions
    const char* logged;          // the procedures' lines, one per line
    const char* fault = nullptr; // given to the module just before the event
};

void PrintTo(const EventRow& row, std::ostream* os) { *os << row.name; }

class ObjectEvent : public ::testing::TestWithParam<EventRow> {};

TEST_P(ObjectEvent, IsLoggedAndReadsTheDescriptionsAfreshOnlyWhenTheirListChanged)
{
    const EventRow& row = GetParam();
    NikonSession s(kCameraWithAShot);
    ASSERT_TRUE(s.started());
    quint32 module = 0;
    ASSERT_NE(s.selectFirstCamera(&module), 0u);
    const QString object = row.object;
    if (object.startsWith("item") || object.startsWith("data")) {
        ASSERT_TRUE(s.control({{"cmd", "shoot"}, {"id", 1}}).value("ok").toBool());
        deliver(s, module);
        const QJsonObject dataAdded{{"cmd", "event"}, {"obj", "item:0x100"}, {"event", 0}, {"param", 1}};
        ASSERT_TRUE(s.control(dataAdded).value("ok").toBool());
        deliver(s, module);
        ASSERT_EQ(s.journal("MAIDEntryPoint", "Open").last().value("obj").toString(), "item:0x100");
    }
    if (row.fault) {
        ASSERT_TRUE(s.control(QJsonDocument::fromJson(row.fault).object()).value("ok").toBool());
    }
    const int linesBefore = eventLines(s).size();
    const int readsBefore = s.journalCount("CapCount", "obj", object);

    const QJsonObject event{{"cmd", "event"}, {"obj", object}, {"event", row.event}, {"param", row.param}};
    ASSERT_EQ(s.control(event).value("posted").toInt(), 1);
    deliver(s, module);
    ASSERT_FALSE(s.journal("event").isEmpty());
    EXPECT_EQ(s.journal("event").last().value("obj").toString(), object);
    EXPECT_EQ(eventLines(s).mid(linesBefore).join('\n').toStdString(), row.logged);
    EXPECT_EQ(s.journalCount("CapCount", "obj", object) - readsBefore, row.descriptionReads);
}

const char kDataReadRefused[] = R"({"cmd":"fault","call":"CapCount:data","result":-127})";

INSTANTIATE_TEST_SUITE_P(
    Module, ObjectEvent,
    ::testing::Values(
        EventRow{"listChanged", "module", 4, "0", 1, "ModEventProc 4"},
        EventRow{"valueChanged", "module", 6, "0x8120", 0,
                 "ModEventProc 6\nThe value of Capability(CapID=0x8120) was changed."},
        EventRow{"event2", "module", 2, "0", 0, "ModEventProc 2"},
        EventRow{"event3", "module", 3, "0", 0, "ModEventProc 3"},
        EventRow{"orphanedChildren", "module", 5, "0", 0, "ModEventProc 5"},
        EventRow{"unknown", "module", 7, "0", 0, "ModEventProc 7\nDetected unknown Event to the Module object."},
        EventRow{"previewIsUnknownHere", "module", 0x107, "0", 0,
                 "ModEventProc 107\nDetected unknown Event to the Module object."}),
    rowName<EventRow>);

INSTANTIATE_TEST_SUITE_P(
    Source, ObjectEvent,
    ::testing::Values(
        EventRow{"listChanged", "source:1", 4, "0", 1, ""},
        EventRow{"otherValueChanged", "source:1", 6, "0x8120", 0, ""},
        EventRow{"event2", "source:1", 2, "0", 0, ""},
        EventRow{"orphanedChildren", "source:1", 5, "0", 0, ""},
        EventRow{"preview", "source:1", 0x107, "0x1234", 0, "Received AddPreviewImage - [0x00001234] was prepared."},
        EventRow{"unknown7", "source:1", 7, "0", 0, "Detected unknown Event to the Source object [7]."},
        EventRow{"unknownBelowPreview", "source:1", 0x106, "0", 0,
                 "Detected unknown Event to the Source object [106]."},
        EventRow{"unknownAbovePreview", "source:1", 0x108, "0", 0,
                 "Detected unknown Event to the Source object [108]."}),
    rowName<EventRow>);

INSTANTIATE_TEST_SUITE_P(
    Item, ObjectEvent,
    ::testing::Values(
        EventRow{"listChanged", "item:0x100", 4, "0", 1, ""},
        EventRow{"valueChanged", "item:0x100", 6, "0x81B5", 0, "The value of Capability(CapID=0x81B5) was changed."},
        EventRow{"orphanedChildren", "item:0x100", 5, "0", 0, ""},
        EventRow{"unknown", "item:0x100", 7, "0", 0, "Detected unknown Event to the Item object."}),
    rowName<EventRow>);

INSTANTIATE_TEST_SUITE_P(
    Data, ObjectEvent,
    ::testing::Values(
        EventRow{"listChanged", "data:1@0x100", 4, "0x81B5", 1, "The value of Capability(CapID=0x81B5) was changed."},
        EventRow{"listChangedButUnread", "data:1@0x100", 4, "0x81B5", 1, "", kDataReadRefused},
        EventRow{"valueChanged", "data:1@0x100", 6, "0x81B5", 0, "The value of Capability(CapID=0x81B5) was changed."},
        EventRow{"orphanedChildren", "data:1@0x100", 5, "0", 0,
                 "Event_OrphanedChildren to Data object is not supported."},
        EventRow{"childAdded", "data:1@0x100", 0, "2", 0, ""},
        EventRow{"unknown", "data:1@0x100", 7, "0", 0, "Detected unknown Event to the Data object."}),
    rowName<EventRow>);

// The module's own descriptions are read afresh: a list of cameras it did not
// describe before becomes readable.
TEST(ModuleEvent, ListChangedMakesNewDescriptionsCount)
{
    NikonSession s(R"({"module":{"caps":[{"id":"0x7","remove":true}]},"cameras":[{"type":44}]})");
    ASSERT_TRUE(s.started());
    const quint32 module = s.initialize();
    ASSERT_NE(module, 0u);
    EXPECT_TRUE(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}).isEmpty());
    const QJsonArray children{QJsonObject{{"id", "0x7"}, {"type", "enum"}, {"ops", "ga"}}};
    ASSERT_TRUE(s.control({{"cmd", "caps"}, {"id", "module"}, {"caps", children}}).value("ok").toBool());
    // Delivered by the idle tick or by the list's own steps, before the ids are read.
    EXPECT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(module)}), QList<QString>{"Nikon D3"});
    EXPECT_EQ(s.helper().logLines("ModEventProc 4").size(), 1);
}

} // namespace
