// Whole shots through the Nikon helper: the files on disk against what the
// simulated camera delivered, the progress and finish events, and the
// answers for cameras that cannot be served.

#include "capturesession.h"

#include "rowname.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

using namespace klhost;

namespace {

constexpr int kChunk = 16384;

QByteArray scenarioWithFiles(const char* files)
{
    return QByteArray(R"({"chunkSize":)") + QByteArray::number(kChunk) +
           R"(,"cameras":[{"id":1,"shots":[{"files":)" + files + "}]}]}";
}

// What the host should hear for a shot of these file sizes: 0 from the
// capture, then for each image 0 (or 50) at its start and one value per
// chunk, the two images of a pair sharing the range 0 .. 100.
QList<quint32> expectedProgress(const QList<int>& sizes)
{
    const bool pair = sizes.size() > 1;
    QList<quint32> percents{0};
    for (int image = 0; image < sizes.size(); ++image) {
        percents << (image == 0 ? 0u : 50u);
        for (qint64 done = kChunk;; done += kChunk) {
            const qint64 upTo = qMin<qint64>(done, sizes[image]);
            quint32 percent = quint32(upTo * 100 / sizes[image]) + (image > 0 ? 100 : 0);
            percents << (pair ? percent / 2 : percent);
            if (upTo == sizes[image])
                break;
        }
    }
    return percents;
}

struct ShotRow {
    const char* name;
    const char* files;
    QStringList extensions;
};

void PrintTo(const ShotRow& row, std::ostream* os) { *os << row.name; }

class Shot : public ::testing::TestWithParam<ShotRow> {};

TEST_P(Shot, EveryFileArrivesWholeUnderItsExtension)
{
    const ShotRow& row = GetParam();
    CaptureSession s(scenarioWithFiles(row.files));
    ASSERT_NE(s.camera(), 0u);
    const QString base = s.base("shot");
    // A longer file of the same name must be replaced, not patched.
    {
        QFile stale(base + row.extensions.first());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(400000, 'x'));
    }

    ASSERT_EQ(s.capture(base), 0);
    // Only the capture has reported so far, with 0.
    EXPECT_EQ(s.progress(), QList<quint32>{0});
    ASSERT_EQ(s.check(), 0);
    ASSERT_EQ(s.finished(), row.extensions.size()) << s.helper().log().toStdString();

    QList<int> sizes;
    for (int i = 0; i < row.extensions.size(); ++i) {
        const QByteArray sent = s.delivered(1, i);
        ASSERT_FALSE(sent.isEmpty());
        sizes << sent.size();
        EXPECT_EQ(contents(base + row.extensions[i]), sent) << row.extensions[i].toStdString();
    }
    EXPECT_EQ(s.progress(), expectedProgress(sizes));
    EXPECT_EQ(s.finishes().size(), 1);
    EXPECT_EQ(s.helper().logLines("Finished capture, imageCount=").size(), row.extensions.size());
}

INSTANTIATE_TEST_SUITE_P(
    Nikon, Shot,
    ::testing::Values(
        ShotRow{"one_jpeg", R"([{"type":1}])", {".jpg"}},
        ShotRow{"jpeg_and_raw", R"([{"type":1},{"type":4,"size":70000}])", {".jpg", ".nef"}},
        ShotRow{"tiff", R"([{"type":2,"size":40000}])", {".tif"}},
        ShotRow{"ndf_and_other", R"([{"type":257,"size":5000},{"type":3,"size":33000}])", {".ndf", ".dat"}},
        ShotRow{"user_type", R"([{"type":256,"size":3000}])", {".dat"}}),
    rowName<ShotRow>);

TEST(NikonCapture, AFileThatCannotBeOpenedStillCounts)
{
    CaptureSession s(scenarioWithFiles(R"([{"type":1}])"));
    ASSERT_NE(s.camera(), 0u);
    const QString base = s.base("no-such-folder/shot");
    ASSERT_EQ(s.capture(base), 0);
    ASSERT_EQ(s.check(), 0);
    EXPECT_EQ(s.finished(), 1);
    EXPECT_FALSE(QFile::exists(base + ".jpg"));
    const QList<QJsonObject> chunks = s.journal("dataProc");
    ASSERT_FALSE(chunks.isEmpty());
    EXPECT_EQ(chunks.last().value("result").toInt(), -117);
}

// A shot whose images were taken but not saved: their items stay listed on
// the camera. The next shots must still land under their own names, never
// one shot behind.
struct LostShotRow {
    const char* name;
    const char* files;
    QStringList extensions;
    const char* fault;  // refused for the first shot only; none: its folder is missing
    qint32 firstResult;
};
void PrintTo(const LostShotRow& row, std::ostream* os) { *os << row.name; }

class AfterALostShot : public ::testing::TestWithParam<LostShotRow> {};

TEST_P(AfterALostShot, EveryLaterShotHoldsItsOwnImages)
{
    const LostShotRow& row = GetParam();
    CaptureSession s(scenarioWithFiles(row.files));
    ASSERT_NE(s.camera(), 0u);
    const QStringList bases{row.fault ? s.base("a") : s.base("no-such-folder/a"), s.base("b"), s.base("c")};
    if (row.fault) {
        const QJsonObject refused = s.control({{"cmd", "fault"}, {"call", row.fault}, {"always", true}});
        ASSERT_TRUE(refused.value("ok").toBool());
    }
    QList<qint32> results;
    for (int shot = 0; shot < bases.size(); ++shot) {
        const int from = s.helper().events().size();
        ASSERT_EQ(s.capture(bases[shot]), 0);
        ASSERT_EQ(s.check(), 0);
        results << s.finished(from);
        if (shot == 0) {
            const QJsonObject cleared = s.control({{"cmd", "clearFaults"}});
            ASSERT_TRUE(cleared.value("ok").toBool());
        }
    }
    const qint32 perShot = qint32(row.extensions.size());
    EXPECT_EQ(results, (QList<qint32>{row.firstResult, perShot, perShot})) << s.helper().log().toStdString();
    for (int i = 0; i < row.extensions.size(); ++i) {
        EXPECT_FALSE(QFile::exists(bases[0] + row.extensions[i]));
        for (int shot = 1; shot < bases.size(); ++shot) {
            const QByteArray sent = s.delivered(shot + 1, i);
            ASSERT_FALSE(sent.isEmpty());
            EXPECT_EQ(contents(bases[shot] + row.extensions[i]), sent)
                << (bases[shot] + row.extensions[i]).toStdString();
        }
    }
    // The first shot's items that its check took are passed over once by
    // each later check, and by the first check itself when it went on to the
    // shot's next image.
    const QList<QJsonObject> shots = s.journal("shot");
    ASSERT_EQ(shots.size(), 3);
    const QJsonArray firstFiles = shots.first().value("files").toArray();
    const int taken = row.firstResult > 0 ? row.firstResult : 1;
    ASSERT_GE(firstFiles.size(), taken);
    for (int i = 0; i < taken; ++i) {
        const int id = firstFiles[i].toObject().value("item").toString().toInt(nullptr, 16);
        const QString line = QString("Item object already taken, passed over, ulItemID=%1").arg(id);
        const int passes = 2 + (i + 1 < taken ? 1 : 0);
        EXPECT_EQ(s.helper().logLines(line).size(), passes) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nikon, AfterALostShot,
    ::testing::Values(
        LostShotRow{"file_not_written", R"([{"type":1}])", {".jpg"}, nullptr, 1},
        LostShotRow{"pair_not_written", R"([{"type":1},{"type":4,"size":20000}])", {".jpg", ".nef"}, nullptr, 2},
        LostShotRow{"item_not_opened", R"([{"type":1}])", {".jpg"}, "Open:item", -4},
        LostShotRow{"image_not_opened", R"([{"type":1}])", {".jpg"}, "Open:data", -5},
        LostShotRow{"transfer_refused", R"([{"type":1}])", {".jpg"}, "CapStart:0x14", -60}),
    rowName<LostShotRow>);

TEST(NikonCapture, AChunkPastTheAnnouncedLengthIsRefusedAndNothingIsWritten)
{
    CaptureSession s(scenarioWithFiles(R"([{"type":1}])"));
    ASSERT_NE(s.camera(), 0u);
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "Overrun"}}).value("ok").toBool());
    const QString base = s.base("shot");
    {
        QFile earlier(base + ".jpg");
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    ASSERT_EQ(s.capture(base), 0);
    ASSERT_EQ(s.check(), 0);
    // The garbled image still counts; nothing of it reached the disk.
    EXPECT_EQ(s.finished(), 1);
    EXPECT_EQ(contents(base + ".jpg"), QByteArray("earlier"));
    const QList<QJsonObject> chunks = s.journal("dataProc");
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(chunks.first().value("result").toInt(), -119);
    EXPECT_EQ(s.callI32("releaseCamera", {Value::u32(s.camera())}), 0);
}

TEST(NikonCapture, ReleasingTheCameraEndsTheCheckWithMinusOne)
{
    // The items of the shot never appear while the check runs.
    CaptureSession s(R"({"cameras":[{"id":1,"itemDelaySteps":100000}]})");
    ASSERT_NE(s.camera(), 0u);
    ASSERT_EQ(s.capture(s.base("shot")), 0);
    ASSERT_EQ(s.check(), 0);
    ASSERT_EQ(s.callI32("releaseCamera", {Value::u32(s.camera())}), 0);
    EXPECT_EQ(s.finished(), -1);
    EXPECT_EQ(s.finishes(), (QList<QPair<quint32, qint32>>{{s.camera(), -1}}));
}

TEST(NikonCapture, AReplacedCheckKeepsItsTransferApart)
{
    // Small chunks: the first transfer is still running when the check is
    // started again.
    CaptureSession s(R"({"chunkSize":500,"cameras":[{"id":1,"shots":[{"files":[{"type":4,"size":12000}]}]}]})");
    ASSERT_NE(s.camera(), 0u);
    ASSERT_EQ(s.capture(s.base("first")), 0);
    ASSERT_EQ(s.check(), 0);
    // 0 from the capture, 0 at the image's start, then the first chunk.
    ASSERT_TRUE(s.waitForProgress(3));
    ASSERT_EQ(s.check(), 0);
    ASSERT_TRUE(s.waitForAcquires(1));
    // The first transfer ended under the replaced check: its file is whole,
    // and the new check did not count it.
    EXPECT_EQ(contents(s.base("first") + ".nef"), s.delivered(1, 0));
    EXPECT_TRUE(s.finishes().isEmpty());

    ASSERT_EQ(s.capture(s.base("second")), 0);
    EXPECT_EQ(s.finished(), 1);
    EXPECT_EQ(contents(s.base("second") + ".nef"), s.delivered(2, 0));
    EXPECT_EQ(s.finishes().size(), 1);
}

TEST(NikonCapture, AShotFromTheBodyGoesToThePreCapturePath)
{
    CaptureSession s(scenarioWithFiles(R"([{"type":1}])"));
    ASSERT_NE(s.camera(), 0u);
    ASSERT_EQ(s.preCapture(s.base("early"), s.camera()), 0);
    ASSERT_TRUE(s.control({{"cmd", "shoot"}, {"id", 1}}).value("ok").toBool());
    ASSERT_EQ(s.check(), 0);
    EXPECT_EQ(s.finished(), 1);
    EXPECT_EQ(contents(s.base("early") + ".jpg"), s.delivered(1, 0));
}

TEST(NikonCapture, PreCaptureAnswersForItsStepAndForACameraWithoutSource)
{
    CaptureSession s(scenarioWithFiles(R"([{"type":1}])"));
    ASSERT_NE(s.camera(), 0u);
    // Only a step given to the camera's own objects fails, not the module's.
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "Async"}, {"camera", 1}, {"result", -121}}).value("ok").toBool());
    EXPECT_EQ(s.preCapture(s.base("refused"), s.camera()), -31);
    EXPECT_EQ(s.preCapture(s.base("early"), s.camera()), 0);

    // The camera leaves and comes back: its handle stays, without a source.
    ASSERT_TRUE(s.control({{"cmd", "unplug"}, {"id", 1}}).value("ok").toBool());
    const int gone = s.helper().waitForEvent("statusEvent");
    ASSERT_GE(gone, 0);
    ASSERT_TRUE(s.control({{"cmd", "plug"}, {"id", 1}}).value("ok").toBool());
    ASSERT_GE(s.helper().waitForEvent("newCameraAdded", 10000, gone + 1), 0);
    EXPECT_EQ(s.preCapture(s.base("late"), s.camera()), -2);
    EXPECT_EQ(s.capture(s.base("late")), -1);
    EXPECT_TRUE(s.journal("shot").isEmpty());
}

TEST(NikonCapture, AnItemThatCannotBeOpenedEndsTheCheckWithMinusFour)
{
    CaptureSession s(scenarioWithFiles(R"([{"type":1}])"));
    ASSERT_NE(s.camera(), 0u);
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "Open:item"}, {"always", true}}).value("ok").toBool());
    ASSERT_EQ(s.capture(s.base("shot")), 0);
    ASSERT_EQ(s.check(), 0);
    EXPECT_EQ(s.finished(), -4);
    EXPECT_EQ(s.helper().logLines("Item object can't be opened.").size(), 1);
    EXPECT_TRUE(s.helper().logLines("Image object").isEmpty());
    EXPECT_EQ(s.journal("MAIDEntryPoint", "CapStart").size(), 1); // the capture; no transfer
    EXPECT_FALSE(QFile::exists(s.base("shot") + ".jpg"));
}

struct InvalidRow {
    const char* name;
    int kind; // 0: handle 0, 1: released camera, 2: the module's handle
};

void PrintTo(const InvalidRow& row, std::ostream* os) { *os << row.name; }

class InvalidCamera : public ::testing::TestWithParam<InvalidRow> {};

TEST_P(InvalidCamera, CaptureAnswersZeroAndTheOthersMinusOne)
{
    CaptureSession s(scenarioWithFiles(R"([{"type":1}])"));
    ASSERT_NE(s.camera(), 0u);
    quint32 handle = 0;
    if (GetParam().kind == 1) {
        handle = s.camera();
        ASSERT_EQ(s.callI32("releaseCamera", {Value::u32(handle)}), 0);
    } else if (GetParam().kind == 2) {
        handle = 1; // the module's: modules are opened first
        ASSERT_NE(handle, s.camera());
    }
    EXPECT_EQ(s.capture(s.base("shot"), handle), 0);
    EXPECT_EQ(s.preCapture(s.base("shot"), handle), -1);
    EXPECT_EQ(s.check(handle), -1);
    EXPECT_TRUE(s.helper().noReply(150));
    EXPECT_TRUE(s.events("downloadProgress").isEmpty());
    EXPECT_TRUE(s.events("checkImageFinished").isEmpty());
    EXPECT_TRUE(s.journal("shot").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Nikon, InvalidCamera,
                         ::testing::Values(InvalidRow{"zero", 0}, InvalidRow{"released", 1},
                                           InvalidRow{"module_handle", 2}),
                         rowName<InvalidRow>);

} // namespace
