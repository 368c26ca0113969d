// Shots: items announced and listed, each data object's file delivered in
// chunks that add up to the bytes the camera reports for that file.
#include "simfixture.h"

#include <QImage>

#include <chrono>
#include <thread>

namespace {

// files is the shot's JSON file list, types the file type each item must report, and singleDual
// what SingleDualImage must read.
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
    // chunkSize 4096 splits files into chunks, and Capture timing 2 makes the capture complete
    // after two steps.
    load(QByteArray(R"({"chunkSize":4096,"timing":{"Capture":2},"cameras":[{"id":1,"shots":[{"files":)") +
         row.files + "}]}]}");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_NE(source, nullptr);
    sim.step();
    sim.events.clear();

    int steps = 0;
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapStart, kNkMAIDCapability_Capture, 0, 0, &steps), 0);
    // waited reports the steps it took, which must match the Capture timing.
    EXPECT_EQ(steps, 2);
    const QList<ULONG> items = sim.children(source);
    // Each file of the shot becomes one item.
    ASSERT_EQ(items.size(), row.types.size());
    sim.step();
    int announced = 0;
    for (const SimClient::Event& e : sim.events)
        announced += e.object == source && e.event == kNkMAIDEvent_AddChild && items.contains(e.param);
    EXPECT_EQ(announced, items.size());

    for (int i = 0; i < items.size(); ++i) {
        NkMAIDObject* item = sim.open(source, items[i]);
        ASSERT_NE(item, nullptr);
        // Each item holds exactly one data object, with id 1.
        EXPECT_EQ(sim.children(item), (QList<ULONG>{1}));
        NkMAIDObject* data = sim.open(item, 1);
        ASSERT_NE(data, nullptr);
        ULONG singleDual = 99;
        EXPECT_EQ(sim.getUnsigned(data, kNkMAIDCapability_SingleDualImage, &singleDual), 0);
        EXPECT_EQ(singleDual, row.singleDual);

        // Cleared so the checks below see only this item's transfer.
        sim.chunks.clear();
        sim.progressDone.clear();
        ASSERT_EQ(sim.acquire(data), 0);
        ULONG type = 0;
        // Reference bytes for this camera, shot and file index, along with the file's type.
        const QByteArray expected = sim.file(1, 1, i, &type);
        QByteArray received;
        for (const SimClient::Chunk& c : sim.chunks) {
            received += c.bytes;
            // Every chunk carries the whole file's size and type and has the file flag set.
            EXPECT_EQ(c.total, ULONG(expected.size()));
            EXPECT_EQ(c.fileType, row.types[i]);
            EXPECT_NE(c.flags & kNkMAIDDataObjType_File, 0u);
        }
        EXPECT_GT(sim.chunks.size(), 1);
        EXPECT_EQ(type, row.types[i]);
        EXPECT_EQ(received, expected);
        ASSERT_FALSE(sim.progressDone.isEmpty());
        // The last progress report must equal the full file size.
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
    // The same scenario is loaded twice, so file bytes depend only on scenario and shot.
    load(R"({"cameras":[{"id":3,"shots":[{"files":[{"type":1}]},{"files":[{"type":4,"size":3000}]}]}]})");
    const QByteArray first = sim.file(3, 1, 0);
    const QByteArray second = sim.file(3, 2, 0);
    load(R"({"cameras":[{"id":3,"shots":[{"files":[{"type":1}]},{"files":[{"type":4,"size":3000}]}]}]})");
    EXPECT_EQ(sim.file(3, 1, 0), first);
    EXPECT_EQ(second.size(), 3000);
    EXPECT_NE(sim.file(3, 3, 0), first) << "the third shot is a new picture";
    // Camera 4 is not in the scenario, so it has no file.
    EXPECT_TRUE(sim.file(4, 1, 0).isEmpty());

    const QJsonObject answer = reply(R"({"cmd":"file","id":3,"shot":2,"index":0})");
    // The control channel serves the same bytes, base64-encoded.
    EXPECT_EQ(QByteArray::fromBase64(answer.value("base64").toString().toLatin1()), second);
}

TEST_F(SimTest, BrokenTransferCompletesWithTheFault)
{
    // 5000 bytes in 1000-byte chunks would make five chunks, but the Chunk fault fails before any
    // is handed over.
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
// A data procedure that accepts every chunk without keeping it.
NKERROR takeChunk(NKREF, LPVOID, LPVOID) { return kNkMAIDResult_NoError; }

// Takes one shot on camera 1 and opens the data object of its one item with
// `proc` as its data procedure; null when a step failed. *source gets the
// camera's source and *item the item's id, when asked for.
NkMAIDObject* shotWithDataProc(SimClient& sim, NkMAIDObject* module, LPMAIDDataProc proc,
                               NkMAIDObject** source = nullptr, ULONG* item = nullptr)
{
    NkMAIDObject* camera = sim.open(module, 1);
    if (source)
        *source = camera;
    if (!camera || sim.waited(camera, kNkMAIDCommand_CapStart, kNkMAIDCapability_Capture, 0, 0) != 0)
        return nullptr;
    const QList<ULONG> items = sim.children(camera);
    if (items.size() != 1)
        return nullptr;
    if (item)
        *item = items[0];
    NkMAIDObject* data = sim.open(sim.open(camera, items[0]), 1);
    // The procedure goes into the callback record as a generic function pointer, with no reference
    // data.
    NkMAIDCallback callback{reinterpret_cast<LPNKFUNC>(proc), nullptr};
    if (!data || sim.waited(data, kNkMAIDCommand_CapSet, kNkMAIDCapability_DataProc, kNkMAIDDataType_CallbackPtr,
                            NKPARAM(&callback)) != 0)
        return nullptr;
    return data;
}
} // namespace

TEST_F(SimTest, ClosingTheDataObjectEndsItsRunningTransferWithAnError)
{
    load(R"({"chunkSize":1000,"cameras":[{"id":1,"shots":[{"files":[{"type":4,"size":5000}]}]}]})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = nullptr;
    ULONG item = 0;
    NkMAIDObject* data = shotWithDataProc(sim, module, &takeChunk, &source, &item);
    ASSERT_NE(data, nullptr);

    int done = 0;
    // done stays 0 until the completion callback runs.
    const NKERROR started = sim.call(data, kNkMAIDCommand_CapStart, kNkMAIDCapability_Acquire, 0, 0, true, &done);
    ASSERT_TRUE(started == 0 || started == 1) << started;
    sim.step();  // one chunk of five
    ASSERT_EQ(done, 0);
    // The client's only cue to let go of what it keeps for the transfer is its
    // completion: closing the object must bring it, inside the close.
    EXPECT_EQ(sim.close(data), 0);
    EXPECT_EQ(done, 1);
    // Later steps must not bring a second completion.
    for (int i = 0; i < 10; ++i)
        sim.step();
    EXPECT_EQ(done, 1) << "completed once";
    EXPECT_EQ(sim.callbacksOutsideCalls, 0);
    EXPECT_TRUE(sim.children(source).contains(item)) << "an undelivered image stays listed";
}

namespace {
// Each chunk's work lasts at least this long, which gives a known lower bound on the time between
// stamps.
constexpr int kChunkWorkMs = 20;
NKERROR slowChunk(NKREF, LPVOID, LPVOID)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kChunkWorkMs));
    return kNkMAIDResult_NoError;
}
// Uses the same clock and unit as the journal's stamps, so the two can be compared.
qint64 steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Every journal line is stamped on the steady clock in microseconds, and a
// chunk's line also carries when it was handed to the data procedure: the
// two bound the client's work on it, which is how the benchmarks read the
// helper's own time on an image.
TEST_F(SimTest, JournalStampsBoundTheTimeInsideTheDataProcedure)
{
    load(R"({"chunkSize":1000,"cameras":[{"id":1,"shots":[{"files":[{"type":4,"size":3000}]}]}]})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* data = shotWithDataProc(sim, module, &slowChunk);
    ASSERT_NE(data, nullptr);
    // before and after bracket the whole acquire.
    const qint64 before = steadyMicroseconds();
    ASSERT_EQ(sim.waited(data, kNkMAIDCommand_CapStart, kNkMAIDCapability_Acquire, 0, 0), 0);
    const qint64 after = steadyMicroseconds();

    qint64 previous = 0;
    int chunks = 0;
    for (const QJsonObject& line : simtest::journalSince(journalStart)) {
        // Stamps arrive as JSON doubles, which hold whole microsecond counts exactly up to 2^53.
        const qint64 us = qint64(line.value("us").toDouble());
        EXPECT_GE(us, previous) << "stamps run with the lines";
        previous = us;
        if (line.value("call") != "dataProc")
            continue;
        ++chunks;
        const qint64 handed = qint64(line.value("handedUs").toDouble());
        // The hand-over stamp and the line stamp must both fall inside the acquire.
        EXPECT_GE(handed, before);
        EXPECT_LE(us, after);
        // The span from hand-over to the line's stamp must cover the procedure's sleep of 20 ms,
        // which is 20000 us.
        EXPECT_GE(us - handed, kChunkWorkMs * 1000) << "offset " << line.value("offset").toInt();
    }
    // 3000 bytes in 1000-byte chunks make three dataProc lines.
    EXPECT_EQ(chunks, 3);
}
