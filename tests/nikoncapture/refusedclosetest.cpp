// A camera's source that the module would not close (at a release, or when
// the camera left) stays listed with its removal still wanted. Selecting the
// camera again must not bind it to that record, whose removal would close
// the source under the camera: the camera gets a source opened afresh and
// its next shot lands whole. A selection that finds the close refused once
// more binds nothing; the one after it gets the fresh source.

#include "capturesession.h"

#include "rowname.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

using namespace klhost;

namespace {

struct RefusedRow {
    const char* name;
    bool leftAndCameBack;   // the close was refused when the unselected camera left
    int refusedAtSelection; // selections after it that find the close refused again
};
void PrintTo(const RefusedRow& row, std::ostream* os) {
    *os << row.name;
}

class AfterARefusedSourceClose : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(AfterARefusedSourceClose, TheCameraSelectedAgainServesAWholeShot) {
    CaptureSession s(R"({"cameras":[{"id":1,"shots":[{"files":[{"type":1}]}]}]})");
    ASSERT_NE(s.camera(), 0u);
    const RefusedRow& row = GetParam();
    const QJsonObject refuse{{"cmd", "fault"},
                             {"call", "Close:source"},
                             {"result", -121},
                             {"times", 1 + row.refusedAtSelection}};
    if (row.leftAndCameBack) {
        ASSERT_EQ(s.callI32("releaseCamera", {Value::u32(s.camera())}), 0);
        ASSERT_EQ(s.callStrings("getCameraList", {Value::u32(21), Value::u32(s.module())}).size(),
                  1);
        ASSERT_TRUE(s.control(refuse).value("ok").toBool());
        for (const char* cmd : {"unplug", "plug"}) {
            const int before = s.helper().events().size();
            ASSERT_TRUE(s.control({{"cmd", cmd}, {"id", 1}}).value("ok").toBool());
            ASSERT_GE(s.helper().waitForEvent("newCameraAdded", 30000, before), 0) << cmd;
        }
    } else {
        ASSERT_TRUE(s.control(refuse).value("ok").toBool());
        ASSERT_EQ(s.callI32("releaseCamera", {Value::u32(s.camera())}), 0);
    }
    ASSERT_EQ(s.helper().logLines("Command_Close 0xFFFFFF87").size(), 1);
    for (int i = 0; i < row.refusedAtSelection; ++i) {
        EXPECT_EQ(s.select(s.module(), 0), 0u) << "bound to the source that would not close";
        ASSERT_EQ(s.helper().logLines("Command_Close 0xFFFFFF87").size(), 2 + i);
    }

    const quint32 camera = s.select(s.module(), 0);
    ASSERT_NE(camera, 0u);
    ASSERT_EQ(s.capture(s.base("shot"), camera), 0);
    ASSERT_EQ(s.check(camera), 0);
    EXPECT_EQ(s.finished(0, 60000), 1) << s.helper().log().toStdString();
    const QByteArray sent = s.delivered(1, 0);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(contents(s.base("shot") + ".jpg") == sent) << "the file is not the shot's image";
}

INSTANTIATE_TEST_SUITE_P(Nikon, AfterARefusedSourceClose,
                         ::testing::Values(RefusedRow{"at_the_release", false, 0},
                                           RefusedRow{"when_the_camera_left", true, 0},
                                           RefusedRow{"at_the_release_and_the_next_selection",
                                                      false, 1}),
                         rowName<RefusedRow>);

} // namespace
