// The data and progress procedures as the module calls them: chunks gathered
// into files, deliveries that do not fit, and the percent the host hears.

#include "CallBack.h"
#include "Function.h"
#include "cameradata.h"
#include "nikonmaid.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>

#include "rowname.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// One call's worth of file information: the loop below copies the fields, in order, into ulFlags,
// ulFileDataType, ulTotalLength, ulLength and fRemoveObject of an NkMAIDFileInfo.
struct Chunk {
    ULONG flags;
    ULONG type;
    ULONG total;
    ULONG length;
    UWORD remove;
};

constexpr ULONG kFile = kNkMAIDDataObjType_File;
// File data with the removal flag. In the rows, fileRemoved ends true only when this flag and a
// nonzero remove field come together; the remove field with plain kFile leaves it false.
constexpr ULONG kFileRemove = kNkMAIDDataObjType_File | kNkMAIDDataObjFlag_Remove;

// The chunks are fed in order. results holds one expected answer per chunk, and removed is the
// expected camera.fileRemoved.
struct DeliveryRow {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<NKERROR> results;
    const char* file;   // written file name, or "" for none
    int fileBytes;      // expected length; the bytes are the chunks' in order
    bool removed;
};

void PrintTo(const DeliveryRow& row, std::ostream* os) { *os << row.name; }

class Delivery : public ::testing::TestWithParam<DeliveryRow> {};

TEST_P(Delivery, GathersChunksIntoOneFileOrRefusesThem)
{
    const DeliveryRow& row = GetParam();
    QTemporaryDir dir;
    CameraData camera;
    camera.filePath = dir.filePath("image");
    DataProcRecord transfer;
    transfer.camera = &camera;

    QByteArray sent;
    std::vector<NKERROR> results;
    char next = 'a';
    // Each chunk is filled with its own letter, 'a', then 'b', and so on, so a file comparison
    // shows that the bytes landed in the order they came.
    for (const Chunk& c : row.chunks) {
        QByteArray bytes(int(c.length), next++);
        NkMAIDFileInfo info{};
        info.ulFlags = c.flags;
        info.ulFileDataType = c.type;
        info.ulTotalLength = c.total;
        info.ulLength = c.length;
        info.fRemoveObject = c.remove;
        // Set before every call, so each chunk reaches a camera marked as acquiring, whatever the
        // previous call did to the flag.
        camera.acquiring = 1;
        results.push_back(DataProc(&transfer, &info, bytes.data()));
        sent += bytes;
    }
    EXPECT_EQ(results, row.results);

    // Only files are listed, so an empty list means nothing was written under any name.
    const QStringList written = QDir(dir.path()).entryList(QDir::Files);
    if (*row.file) {
        ASSERT_EQ(written, QStringList{row.file});
        QFile file(dir.filePath(row.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file must be a prefix of everything sent. For jpeg_in_three_chunks that is 4+4+2 =
        // 10 bytes, "aaaabbbbcc".
        EXPECT_EQ(file.readAll(), sent.left(row.fileBytes));
    } else {
        EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
    }
    EXPECT_EQ(camera.fileRemoved, row.removed);
    free(transfer.buffer);
}

// Worked limits. With total 8, chunks of 5 and 5 give 10 > 8, so the second chunk gets -119, and
// the third (3 bytes) is refused too. A total that grows from 4 to 4000 is refused. 4 + 0xFFFFFFFE
// would wrap in 32 bits to 2, and it is still refused.
INSTANTIATE_TEST_SUITE_P(
    Nikon, Delivery,
    ::testing::Values(
        DeliveryRow{"jpeg_in_three_chunks",
                    {{kFile, 1, 10, 4, 0}, {kFile, 1, 10, 4, 0}, {kFileRemove, 1, 10, 2, 1}},
                    {0, 0, 0}, "image.jpg", 10, true},
        DeliveryRow{"removal_needs_both_flags", {{kFile, 2, 3, 3, 1}}, {0}, "image.tif", 3, false},
        DeliveryRow{"nef", {{kFile, 4, 5, 5, 0}}, {0}, "image.nef", 5, false},
        DeliveryRow{"ndf", {{kFile, 0x101, 5, 5, 0}}, {0}, "image.ndf", 5, false},
        DeliveryRow{"type_3_is_dat", {{kFile, 3, 5, 5, 0}}, {0}, "image.dat", 5, false},
        DeliveryRow{"type_0x100_is_dat", {{kFile, 0x100, 5, 5, 0}}, {0}, "image.dat", 5, false},
        DeliveryRow{"not_file_data_is_ignored", {{0, 1, 5, 5, 0}}, {0}, "", 0, false},
        DeliveryRow{"first_chunk_past_total", {{kFile, 1, 4, 6, 0}}, {-119}, "", 0, false},
        DeliveryRow{"later_chunk_past_total_refuses_the_rest",
                    {{kFile, 1, 8, 5, 0}, {kFile, 1, 8, 5, 0}, {kFile, 1, 8, 3, 0}},
                    {0, -119, -119}, "", 0, false},
        DeliveryRow{"later_chunk_announcing_more_than_the_buffer",
                    {{kFile, 1, 4, 2, 0}, {kFile, 1, 4000, 3000, 0}}, {0, -119}, "", 0, false},
        DeliveryRow{"length_near_the_top_of_32_bits",
                    {{kFile, 1, 8, 4, 0}, {kFile, 1, 8, 0xFFFFFFFEu, 0}}, {0, -119}, "", 0, false}),
    rowName<DeliveryRow>);

TEST(Delivery, AFileThatCannotBeOpenedKeepsTheBytesForARepeatedLastChunk)
{
    QTemporaryDir dir;
    CameraData camera;
    camera.filePath = dir.filePath("missing/image");
    DataProcRecord transfer;
    transfer.camera = &camera;
    QByteArray head(6, 'h'), tail(4, 't');
    NkMAIDFileInfo info{};
    info.ulFlags = kFile;
    info.ulFileDataType = 1;
    info.ulTotalLength = 10;
    info.ulLength = 6;
    // The first 6 of 10 bytes are only gathered; no file is touched yet.
    ASSERT_EQ(DataProc(&transfer, &info, head.data()), 0);
    info.ulLength = 4;
    camera.acquiring = 1;
    // The last chunk completes the 10 bytes, but the folder is missing, so it answers -117 and
    // leaves acquiring set.
    EXPECT_EQ(DataProc(&transfer, &info, tail.data()), -117);
    EXPECT_EQ(camera.acquiring, 1);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("missing")));
    // The module repeats the last chunk. The file then holds 6+4 = 10 bytes, not 14, so the repeat
    // is not appended a second time, and the buffer is released after the write.
    EXPECT_EQ(DataProc(&transfer, &info, tail.data()), 0);
    QFile file(dir.filePath("missing/image.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), head + tail);
    EXPECT_EQ(transfer.buffer, nullptr);
}

TEST(Delivery, AWholeFileInOneChunkThatCannotBeOpenedIsKeptForItsRepeat)
{
    QTemporaryDir dir;
    CameraData camera;
    camera.filePath = dir.filePath("missing/image");
    DataProcRecord transfer;
    transfer.camera = &camera;
    QByteArray whole(10, 'w');
    NkMAIDFileInfo info{};
    info.ulFlags = kFile;
    info.ulFileDataType = 4;
    info.ulTotalLength = 10;
    info.ulLength = 10;
    // A whole file in one chunk is kept through a failed open. The repeat of the same 10 bytes
    // then writes them once.
    EXPECT_EQ(DataProc(&transfer, &info, whole.data()), -117);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("missing")));
    EXPECT_EQ(DataProc(&transfer, &info, whole.data()), 0);  // the module repeats the chunk
    QFile file(dir.filePath("missing/image.nef"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
    EXPECT_EQ(transfer.buffer, nullptr);
}

TEST(Delivery, ACameraDeletedDuringTheTransferGetsNoFileAnywhere)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    // The working directory is moved to a second empty folder, so a file written under a relative
    // name would show up there.
    QDir::setCurrent(elsewhere.path());
    auto* camera = new CameraData;
    camera->filePath = dir.filePath("image");
    DataProcRecord transfer;
    transfer.camera = camera;
    QByteArray head(6, 'h'), tail(4, 't');
    NkMAIDFileInfo info{};
    info.ulFlags = kFile;
    info.ulFileDataType = 1;
    info.ulTotalLength = 10;
    info.ulLength = 6;
    ASSERT_EQ(DataProc(&transfer, &info, head.data()), 0);
    delete camera;  // a released camera's record goes while the module still delivers
    info.ulLength = 4;
    EXPECT_EQ(DataProc(&transfer, &info, tail.data()), -117);
    // Both folders are checked: the camera's folder and the current directory.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    free(transfer.buffer);
}

// level picks the reporting object. The source holds the camera data itself, while the item and
// the data object reach it through one and two parent steps. percent is the single value expected
// for camera handle 7.
struct ProgressRow {
    const char* name;
    int level; // 0: reported on the source, 1: an item, 2: a data object
    ULONG done;
    ULONG total;
    qint32 filesDone;
    quint32 singleDual;
    quint32 percent;
};

void PrintTo(const ProgressRow& row, std::ostream* os) { *os << row.name; }

class Progress : public ::testing::TestWithParam<ProgressRow> {};

TEST_P(Progress, IsThePercentOfTheShot)
{
    const ProgressRow& row = GetParam();
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    NikonMaid maid;
    QList<QPair<quint32, quint32>> heard;
    QObject::connect(&maid, &NikonMaid::downloadProgress,
                     [&heard](quint32 camera, quint32 percent) { heard.append({camera, percent}); });
    CameraData camera;
    camera.handle = 7;
    camera.filesDone = row.filesDone;
    // Nonzero marks a shot of two images: each image's percent is halved into its half of 0 ..
    // 100.
    camera.ulSingleDualImage = row.singleDual;
    tagRefObj source{}, item{}, data{};
    source.cameraData = &camera;
    source.maid = item.maid = data.maid = &maid;
    item.parent = &source;
    data.parent = &item;
    tagRefObj* reporters[] = {&source, &item, &data};

    ProgressProc(0, 0, reporters[row.level], row.done, row.total);
    EXPECT_EQ(heard, (QList<QPair<quint32, quint32>>{{7u, row.percent}}));
}

// Traced cases. 2/3 gives 66, halved to 33. The second of two adds 100, so (0+100)/2 = 50. A total
// of 0 counts as 0 percent of that image. filesDone 5 still adds only 100, giving 50+100 = 150.
// done above total is capped at 100.
INSTANTIATE_TEST_SUITE_P(
    Nikon, Progress,
    ::testing::Values(ProgressRow{"capture_start", 0, 0, 100, 0, 0, 0},
                      ProgressRow{"one_image_truncates", 2, 29, 100, 0, 0, 29},
                      ProgressRow{"one_image_done", 2, 150000, 150000, 0, 0, 100},
                      ProgressRow{"first_of_two_halved", 2, 2, 3, 0, 1, 33},
                      ProgressRow{"second_of_two_starts_at_50", 1, 0, 100, 1, 1, 50},
                      ProgressRow{"second_of_two_done", 2, 7, 7, 1, 1, 100},
                      ProgressRow{"total_0_after_first_of_two", 2, 5, 0, 1, 1, 50},
                      ProgressRow{"total_0_alone", 2, 5, 0, 0, 0, 0},
                      ProgressRow{"files_done_counts_once", 2, 1, 2, 5, 0, 150},
                      ProgressRow{"more_done_than_total_is_done", 2, 0xFFFFFFFFu, 1, 0, 0, 100}),
    rowName<ProgressRow>);

TEST(Progress, WithoutACameraUpTheTreeNothingIsHeard)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    NikonMaid maid;
    int heard = 0;
    QObject::connect(&maid, &NikonMaid::downloadProgress, [&heard] { ++heard; });
    tagRefObj module{}, source{}, item{}, data{};
    module.maid = source.maid = item.maid = data.maid = &maid;
    source.parent = &module;
    item.parent = &source;
    data.parent = &item;
    CameraData camera;
    // The camera data sits on the module, three parent steps above the data object, one step
    // beyond the reach shown by the rows above.
    module.cameraData = &camera; // three levels up: out of reach
    ProgressProc(0, 0, &data, 1, 2);
    // A null reporter must not raise the signal either.
    ProgressProc(0, 0, nullptr, 1, 2);
    EXPECT_EQ(heard, 0);
}

} // namespace
