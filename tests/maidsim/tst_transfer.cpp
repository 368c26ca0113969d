// Shots: items announced and listed, each data object's file delivered in
// chunks that add up to the bytes the camera reports for that file.
#include "simfixture.h"

#include <QImage>

namespace {

struct ShotRow {
    const char* name;
    const char* files;
    QList<ULONG> types;
    ULONG singleDual;
};

void PrintTo(const ShotRow& row, std::ostream* out) { *out << row.name; }

class Shot : public SimTest, public ::testing::WithParamInterface<ShotRow> {};

} // namespace

TEST_P(Shot, ChunksAddUpToTheCamerasFile)
{
    const ShotRow row = GetParam();
    load(QByteArray(R"({"chunkSize":4096,"timing":{"Capture":2},"cameras":[{"id":1,"shots":[{"files":)") +
         row.files + "}]}]}");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_NE(source, nullptr);
    sim.step();
    sim.events.clear();

    int steps = 0;
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapStart, kNkMAIDCapability_Capture, 0, 0, &steps), 0);
    EXPECT_EQ(steps, 2);
    const QList<ULONG> items = sim.children(source);
    ASSERT_EQ(items.size(), row.types.size());
    sim.step();
    int announced = 0;
    for (const SimClient::Event& e : sim.events)
        announced += e.object == source && e.event == kNkMAIDEvent_AddChild && items.contains(e.param);
    EXPECT_EQ(announced, items.size());

    for (int i = 0; i < items.size(); ++i) {
        NkMAIDObject* item = sim.open(source, items[i]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(sim.children(item), (QList<ULONG>{1}));
        NkMAIDObject* data = sim.open(item, 1);
        ASSERT_NE(data, nullptr);
        ULONG singleDual = 99;
        EXPECT_EQ(sim.getUnsigned(data, kNkMAIDCapability_SingleDualImage, &singleDual), 0);
        EXPECT_EQ(singleDual, row.singleDual);

        sim.chunks.clear();
        sim.progressDone.clear();
        ASSERT_EQ(sim.acquire(data), 0);
        ULONG type = 0;
        const QByteArray expected = sim.file(1, 1, i, &type);
        QByteArray received;
        for (const SimClient::Chunk& c : sim.chunks) {
            received += c.bytes;
            EXPECT_EQ(c.total, ULONG(expected.size()));
            EXPECT_EQ(c.fileType, row.types[i]);
            EXPECT_NE(c.flags & kNkMAIDDataObjType_File, 0u);
        }
        EXPECT_GT(sim.chunks.size(), 1);
        EXPECT_EQ(type, row.types[i]);
        EXPECT_EQ(received, expected);
        ASSERT_FALSE(sim.progressDone.isEmpty());
        EXPECT_EQ(sim.progressDone.last(), ULONG(expected.size()));
        if (type == kNkMAIDFileDataType_JPEG) {
            EXPECT_FALSE(QImage::fromData(received, "JPEG").isNull());
        }
        EXPECT_FALSE(sim.children(source).contains(items[i])) << "a delivered image leaves the list";
        EXPECT_NE(sim.acquire(data), 0) << "delivered once";
        EXPECT_EQ(sim.close(data), 0);
        EXPECT_EQ(sim.close(item), 0);
    }
    EXPECT_EQ(sim.callbacksOutsideCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Shot,
    ::testing::Values(ShotRow{"oneJpeg", R"([{"type":1,"width":640,"height":480}])", {1}, 0},
                      ShotRow{"jpegAndRaw", R"([{"type":1,"width":640,"height":480},{"type":4,"size":20000}])", {1, 4}, 1},
                      ShotRow{"tiffAndNdf", R"([{"type":2,"size":9000},{"type":257,"size":5000}])", {2, 0x101}, 1}),
    simtest::rowName<ShotRow>);

TEST_F(SimTest, FileBytesAreTheSameForTheSameScenario)
{
    load(R"({"cameras":[{"id":3,"shots":[{"files":[{"type":1}]},{"files":[{"type":4,"size":3000}]}]}]})");
    const QByteArray first = sim.file(3, 1, 0);
    const QByteArray second = sim.file(3, 2, 0);
    load(R"({"cameras":[{"id":3,"shots":[{"files":[{"type":1}]},{"files":[{"type":4,"size":3000}]}]}]})");
    EXPECT_EQ(sim.file(3, 1, 0), first);
    EXPECT_EQ(second.size(), 3000);
    EXPECT_NE(sim.file(3, 3, 0), first) << "the third shot is a new picture";
    EXPECT_TRUE(sim.file(4, 1, 0).isEmpty());

    const QJsonObject answer = reply(R"({"cmd":"file","id":3,"shot":2,"index":0})");
    EXPECT_EQ(QByteArray::fromBase64(answer.value("base64").toString().toLatin1()), second);
}

TEST_F(SimTest, BrokenTransferCompletesWithTheFault)
{
    load(R"({"chunkSize":1000,"cameras":[{"id":1,"shots":[{"files":[{"type":4,"size":5000}]}]}]})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapStart, kNkMAIDCapability_Capture, 0, 0), 0);
    const QList<ULONG> items = sim.children(source);
    ASSERT_EQ(items.size(), 1);
    NkMAIDObject* data = sim.open(sim.open(source, items[0]), 1);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(reply(R"({"cmd":"fault","call":"Chunk","result":-120})").value("ok").toBool());
    sim.chunks.clear();
    EXPECT_EQ(sim.acquire(data), -120);
    EXPECT_TRUE(sim.chunks.isEmpty());
    EXPECT_TRUE(sim.children(source).contains(items[0])) << "an undelivered image stays listed";
}

namespace {
NKERROR takeChunk(NKREF, LPVOID, LPVOID) { return kNkMAIDResult_NoError; }
} // namespace

TEST_F(SimTest, ClosingTheDataObjectEndsItsRunningTransferWithAnError)
{
    load(R"({"chunkSize":1000,"cameras":[{"id":1,"shots":[{"files":[{"type":4,"size":5000}]}]}]})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapStart, kNkMAIDCapability_Capture, 0, 0), 0);
    const QList<ULONG> items = sim.children(source);
    ASSERT_EQ(items.size(), 1);
    NkMAIDObject* item = sim.open(source, items[0]);
    NkMAIDObject* data = sim.open(item, 1);
    ASSERT_NE(data, nullptr);
    NkMAIDCallback proc{reinterpret_cast<LPNKFUNC>(&takeChunk), nullptr};
    ASSERT_EQ(sim.waited(data, kNkMAIDCommand_CapSet, kNkMAIDCapability_DataProc, kNkMAIDDataType_CallbackPtr,
                         NKPARAM(&proc)),
              0);

    int done = 0;
    const NKERROR started = sim.call(data, kNkMAIDCommand_CapStart, kNkMAIDCapability_Acquire, 0, 0, true, &done);
    ASSERT_TRUE(started == 0 || started == 1) << started;
    sim.step();  // one chunk of five
    ASSERT_EQ(done, 0);
    // The client's only cue to let go of what it keeps for the transfer is its
    // completion: closing the object must bring it, inside the close.
    EXPECT_EQ(sim.close(data), 0);
    EXPECT_EQ(done, 1);
    for (int i = 0; i < 10; ++i)
        sim.step();
    EXPECT_EQ(done, 1) << "completed once";
    EXPECT_EQ(sim.callbacksOutsideCalls, 0);
    EXPECT_TRUE(sim.children(source).contains(items[0])) << "an undelivered image stays listed";
}
