// A shot whose transfer the host cuts short by releasing the camera: its
// image stays on the camera, listed. The camera's later shots, once it is
// selected again, must each land under their own name, byte for byte; and a
// camera unplugged and plugged back in between is a new camera, whose first
// shot lands under its own name although the body numbers its items afresh.
// That holds too when the module drops the camera without a word and the
// host only sees it gone from the module's list, by listing the cameras or by
// a selection.

#include "capturesession.h"

#include "rowname.h"

#include <QFile>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <ostream>

using namespace klhost;

namespace {

// Small chunks, one per step of the module: the release comes while the first
// shot's image is still on its way. The camera numbers its items itself from
// 0x100, so after a new plug its first item has the id of the cut shot's.
constexpr char kScenario[] = R"({"chunkSize":1000,"cameras":[{"id":1,"firstItemId":256,
                                 "shots":[{"files":[{"type":4,"size":12000}]}]}]})";
constexpr int kCutItemId = 0x100;

// What becomes of the camera between the release and the new selection.
enum class Away {
    No,
    Unplugged, // unplugged and plugged back
    // The same, but the module posts no removal event; while the camera is
    // gone the host lists the cameras, or tries to select it.
    UnpluggedSilentlyAndListed,
    UnpluggedSilentlyAndSelected,
};

struct CutShotRow {
    const char* name;
    Away away;
    int passOvers; // "already taken" lines for the cut shot's item
};
void PrintTo(const CutShotRow& row, std::ostream* os) {
    *os << row.name;
}

class AfterAReleaseDuringATransfer : public ::testing::TestWithParam<CutShotRow> {};

TEST_P(AfterAReleaseDuringATransfer, LaterShotsLandUnderTheirOwnNames) {
    const CutShotRow& row = GetParam();
    CaptureSession s(kScenario);
    ASSERT_NE(s.camera(), 0u);
    ASSERT_EQ(s.capture(s.base("a")), 0);
    ASSERT_EQ(s.check(), 0);
    // 0 from the capture, 0 at the image's start, then the first chunk.
    ASSERT_TRUE(s.waitForProgress(3));
    ASSERT_EQ(s.callI32("releaseCamera", {Value::u32(s.camera())}), 0);
    ASSERT_EQ(s.finished(), -1);
    ASSERT_FALSE(QFile::exists(s.base("a") + ".nef"));

    if (row.away != Away::No) {
        const int before = s.helper().events().size();
        const bool silent = row.away != Away::Unplugged;
        const int announced = s.events("newCameraAdded").size();
        ASSERT_TRUE(
            s.control({{"cmd", "unplug"}, {"id", 1}, {"event", !silent}}).value("ok").toBool());
        if (row.away == Away::UnpluggedSilentlyAndListed) {
            ASSERT_EQ(
                s.callStrings("getCameraList", {Value::u32(21), Value::u32(s.module())}).size(), 0);
        }
        if (row.away == Away::UnpluggedSilentlyAndSelected) {
            ASSERT_EQ(s.select(s.module(), 0), 0u);
        }
        if (silent) {
            ASSERT_EQ(s.events("newCameraAdded").size(), announced)
                << "the departure was announced";
        }
        ASSERT_TRUE(s.control({{"cmd", "plug"}, {"id", 1}}).value("ok").toBool());
        ASSERT_GE(s.helper().waitForEvent("newCameraAdded", 30000, before), 0);
    }
    const quint32 camera = s.select(s.module(), 0);
    ASSERT_NE(camera, 0u);
    const QStringList bases{s.base("b"), s.base("c")};
    QList<qint32> results;
    for (const QString& base : bases) {
        const int from = s.helper().events().size();
        ASSERT_EQ(s.capture(base, camera), 0);
        ASSERT_EQ(s.check(camera), 0);
        results << s.finished(from, 60000);
    }
    EXPECT_EQ(results, (QList<qint32>{1, 1})) << s.helper().log().toStdString();
    // Which of the camera's three shots each file holds, byte for byte.
    QList<QByteArray> sent;
    for (int shot = 1; shot <= 3; ++shot)
        sent << s.delivered(shot, 0);
    ASSERT_EQ(QSet<QByteArray>(sent.begin(), sent.end()).size(), 3);
    ASSERT_FALSE(sent.contains(QByteArray()));
    for (int i = 0; i < bases.size(); ++i)
        EXPECT_EQ(sent.indexOf(contents(bases[i] + ".nef")) + 1, i + 2) << bases[i].toStdString();
    EXPECT_FALSE(QFile::exists(s.base("a") + ".nef"));
    const QString line =
        QString("Item object already taken, passed over, ulItemID=%1").arg(kCutItemId);
    EXPECT_EQ(s.helper().logLines(line).size(), row.passOvers);
}

INSTANTIATE_TEST_SUITE_P(Nikon, AfterAReleaseDuringATransfer,
                         ::testing::Values(CutShotRow{"selected_again", Away::No, 2},
                                           CutShotRow{"unplugged_and_plugged_back", Away::Unplugged,
                                                      0},
                                           CutShotRow{"unplugged_silently_and_listed",
                                                      Away::UnpluggedSilentlyAndListed, 0},
                                           CutShotRow{"unplugged_silently_and_selected",
                                                      Away::UnpluggedSilentlyAndSelected, 0}),
                         rowName<CutShotRow>);

} // namespace
