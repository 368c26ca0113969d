// Shots and downloads of the Canon helper: what reaches the disk, the
// progress the host sees, and how the camera is fired.
#include "canonsession.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

using klhost::Value;

namespace {

// Image quality with a raw image beside the JPEG (a bit of 0xF0 set), and one without.
const char* jpegAndRaw = "0x00640013";
const char* jpegOnly = "0x0013ff0f";

// The same seed gives the same bytes on every run, so a file's expected contents can be rebuilt
// for comparison, and different seeds keep two sources from being equal, which would hide a
// swapped file.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    // Leaving the array uninitialized costs nothing because the loop below overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// A camera whose shots deliver the named files, each from a source file.
QString shotScenario(const QString& model, const QString& quality, const QStringList& files,
                     const QString& extra = QString())
{
    // Each entry is already a JSON object text; joined with commas, the entries fill the files
    // array.
    QStringList entries;
    for (const QString& f : files)
        entries << f;
    // The quality string becomes the value of property 0x100. The extra text is placed after the
    // cameras array, so it must begin with a comma, as every faults string here does.
    return QString(R"({"cameras":[{"description":"%1","progressSteps":2,"files":[%2],
                       "properties":{"0x100":"%3"}}]%4})")
        .arg(model, entries.join(","), quality, extra);
}

QString sourced(const QString& name, const QString& source)
{
    // The name and source go in unescaped, so they must hold no quote or backslash, or the
    // scenario text is not valid JSON.
    return QString(R"({"name":"%1","source":"%2"})").arg(name, source);
}

// Adds shot helpers to the session fixture. Each helper uses the session that begin() opened and
// returns the helper's result code, where 0 means success.
class CanonShot : public CanonSession {
protected:
    quint32 preCapture(const QString& base, bool halfPress = false)
    {
        // halfPress is passed to the helper as given; the CanonFire rows show which models act on
        // it.
        return callU32("preCaptureImage",
                       {Value::u32(session), Value::str(base), Value::boolean(halfPress)});
    }
    quint32 capture(const QString& base)
    {
        return callU32("captureImage", {Value::u32(session), Value::str(base)});
    }
    // Waits for the downloads of a shot to end, each done or failed.
    bool downloadsEnded(int count)
    {
        return waitUntil([&] {
            // Both outcomes count, so a failed download still ends the wait instead of running
            // into waitUntil's 10 s limit.
            return logCount("Download complete") + logCount("Download error") >= count;
        });
    }
};

// ---- nothing lost --------------------------------------------------------------

TEST_F(CanonShot, JpegAndRawLandBesideTheBasePathByteForByte)
{
    const QByteArray jpeg = randomBytes(300000, 1);
    // The size 700001 is odd and differs from the JPEG's, so the raw copy must be exact to the
    // last byte.
    const QByteArray raw = randomBytes(700001, 2);
    ASSERT_TRUE(writeFile(path("src.jpg"), jpeg));
    ASSERT_TRUE(writeFile(path("src.cr2"), raw));
    begin(shotScenario("Canon EOS 60D", jpegAndRaw,
                       {sourced("IMG_%04d.JPG", path("src.jpg")),
                        sourced("IMG_%04d.CR2", path("src.cr2"))}));
    // The base has no extension; the helper appends one per file, which gives shot.jpg and
    // shot.cr2.
    const QString base = path("shot");
    // Files of an earlier shot are replaced, not appended to.
    ASSERT_TRUE(writeFile(base + ".jpg", QByteArray(900000, 'x')));
    ASSERT_TRUE(writeFile(base + ".cr2", QByteArray(900000, 'x')));

    ASSERT_EQ(preCapture(base), 0u);
    ASSERT_EQ(capture(base), 0u);
    // The scenario lists two files and the quality asks for a raw beside the JPEG, so two
    // downloads must end.
    ASSERT_TRUE(downloadsEnded(2));

    EXPECT_EQ(readFile(base + ".jpg"), jpeg);
    EXPECT_EQ(readFile(base + ".cr2"), raw);
    // Asks the simulator for the file it still holds at index 1 of shot 1, the CR2. The simulator
    // filled %04d with 1, which gives the name checked below.
    QJsonObject held = control({{"cmd", "file"}, {"id", 1}, {"shot", 1}, {"index", 1}});
    EXPECT_EQ(held.value("name").toString(), "IMG_0001.CR2");
    EXPECT_EQ(QByteArray::fromBase64(held.value("base64").toString().toLatin1()), raw);
    EXPECT_EQ(logCount("Download error"), 0);
    EXPECT_TRUE(events("stateEvent").isEmpty());
    // Checked on every file stream the helper opened, so no download may open its file with other
    // arguments than the rest.
    for (const JournalCall& c : journal("EdsCreateFileStreamEx")) {
        EXPECT_EQ(c.u("disposition"), 1u);
        EXPECT_EQ(c.u("access"), 2u);
    }
}

struct NameRow {
    const char* label;
    QStringList cameraNames;       // file names of one shot, in order
    // Each entry is the text that follows "b" in the written file's name.
    QStringList written;           // extensions that land beside the base path
    int declined;                  // items the download declines
    // Percentages the host receives over the whole shot, in order.
    QList<quint32> progress;
};

std::ostream& operator<<(std::ostream& os, const NameRow& row) { return os << row.label; }

class CanonFileNames : public CanonShot, public ::testing::WithParamInterface<NameRow> {};

TEST_P(CanonFileNames, EachFileGetsItsOwnLowerCaseExtension)
{
    const NameRow& row = GetParam();
    QStringList entries;
    // Only a size is given, so the simulator makes up the contents; this test checks names alone.
    for (const QString& name : row.cameraNames)
        entries << QString(R"({"name":"%1","size":1000})").arg(name);
    begin(shotScenario("Canon EOS 60D", jpegOnly, entries));
    // A subdirectory of its own, so the listing below holds only the shot's files and not the
    // fixture's other files.
    const QString base = QDir(path("out")).filePath("b");
    ASSERT_TRUE(QDir().mkpath(path("out")));

    ASSERT_EQ(preCapture(base), 0u);
    ASSERT_EQ(capture(base), 0u);
    // Declined files also end with one of the two log lines, so the wait counts every listed file.
    ASSERT_TRUE(downloadsEnded(row.cameraNames.size()));

    // The listing is sorted by name; each row writes at most one file, so the order of the
    // expected list cannot differ.
    QStringList landed = QDir(path("out")).entryList(QDir::Files, QDir::Name);
    QStringList expected;
    for (const QString& extension : row.written)
        expected << "b" + extension;
    EXPECT_EQ(landed, expected);
    // Each declined item is cancelled on the camera once and logged once.
    EXPECT_EQ(journal("EdsDownloadCancel").size(), row.declined);
    EXPECT_EQ(logCount("Ignoring .THM file"), row.declined);
    // Progress can arrive after the download log lines, so the test waits for enough values before
    // comparing them.
    EXPECT_TRUE(waitUntil([&] { return progress().size() >= row.progress.size(); }));
    EXPECT_EQ(progress(), row.progress);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CanonFileNames,
    ::testing::Values(
        NameRow{"upper case thumbnail declined and not counted",
                {"IMG_%04d.THM", "IMG_%04d.JPG"}, {".jpg"}, 1, {0, 0, 50, 99, 100}},
        NameRow{"lower case thumbnail downloaded",
                {"img_%04d.thm"}, {".thm"}, 0, {0, 50, 99, 100}},
        NameRow{"mixed case lower-cased", {"Img_%04d.Cr2"}, {".cr2"}, 0, {0, 50, 99, 100}},
        NameRow{"name shorter than four characters gives all of itself",
                {"AB"}, {"ab"}, 0, {0, 50, 99, 100}}),
    RowName());

struct PathRow {
    const char* label;
    QString path;
    // 0 when the helper accepts the path; a refusal returns 1.
    quint32 result;
};

std::ostream& operator<<(std::ostream& os, const PathRow& row) { return os << row.label; }

class CanonBasePath : public CanonShot, public ::testing::WithParamInterface<PathRow> {};

// "é" takes two bytes in UTF-8: the limit counts bytes, not characters.
TEST_P(CanonBasePath, IsStoredUpTo1013Utf8Bytes)
{
    const PathRow& row = GetParam();
    // Property 0x504 starts at 1, so the journal below can show the helper setting it to 0.
    begin(R"({"cameras":[{"description":"Canon EOS 60D","properties":{"0x501":1,"0x504":1,"0x100":"0x00640013"}}]})");

    EXPECT_EQ(preCapture(row.path), row.result);

    // Capacity, the image count and the preview switch-off come before the path.
    EXPECT_EQ(journal("EdsSetCapacity").size(), 1);
    // imageCount=2 follows from the jpegAndRaw quality, which asks for a raw image beside the
    // JPEG.
    EXPECT_EQ(logCount("read imagequality = 0x640013, error=0x0, imageCount=2"), 1);
    QList<JournalCall> dof = journal("EdsSetPropertyData", 0x504);
    ASSERT_EQ(dof.size(), 1);
    EXPECT_EQ(dof[0].u("value"), 0u);
    // The path is logged only when it is accepted. The next line rules out any other logged path.
    EXPECT_EQ(logCount("FILE NAME : '" + row.path + "'"), row.result == 0 ? 1 : 0);
    EXPECT_EQ(logCount("FILE NAME"), row.result == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CanonBasePath,
    ::testing::Values(PathRow{"Bytes1013", "/" + QString(506, QChar(0xE9)), 0},
                      PathRow{"Bytes1014", QString(507, QChar(0xE9)), 1},
                      PathRow{"Empty", QString(), 1}),
    RowName());

// ---- progress ------------------------------------------------------------------

struct ProgressRow {
    const char* label;
    const char* quality;
    int files;
    bool preCapture;
    const char* fault;             // SDK call that fails once, or null
    QList<quint32> progress;
    // Expected count of state events; each one also comes with one "Download error 0x20" log line.
    int stateEvents;
};

std::ostream& operator<<(std::ostream& os, const ProgressRow& row) { return os << row.label; }

class CanonProgress : public CanonShot, public ::testing::WithParamInterface<ProgressRow> {};

// The simulated SDK reports 50 and 100 during each download.
TEST_P(CanonProgress, ReportsTheWholeShot)
{
    const ProgressRow& row = GetParam();
    QStringList entries;
    const QStringList names = {R"({"name":"IMG_%04d.JPG","size":2000})",
                               R"({"name":"IMG_%04d.CR2","size":3000})"};
    // The first `files` entries are taken in order: the JPG, then the CR2.
    for (int i = 0; i < row.files; ++i)
        entries << names[i];
    // Leading comma, because shotScenario places this text after the cameras array.
    QString faults = row.fault
                         ? QString(R"(,"faults":[{"call":"%1","code":"0x20"}])").arg(row.fault)
                         : QString();
    begin(shotScenario("Canon EOS 60D", row.quality, entries, faults));
    const QString base = path("p");

    // The NoPreCapture row skips this request, and its progress lacks the 99 step.
    if (row.preCapture) {
        ASSERT_EQ(preCapture(base), 0u);

    }
    ASSERT_EQ(capture(base), 0u);
    ASSERT_TRUE(downloadsEnded(row.files));
    // State events can arrive after the download log lines, so the test waits for them before
    // counting.
    if (row.stateEvents > 0) {
        ASSERT_TRUE(waitUntil([&] { return events("stateEvent").size() >= row.stateEvents; }));
    }

    EXPECT_TRUE(waitUntil([&] { return progress().size() >= row.progress.size(); }));
    EXPECT_EQ(progress(), row.progress);
    QList<QList<quint32>> state = events("stateEvent");
    ASSERT_EQ(state.size(), row.stateEvents);
    for (const QList<quint32>& values : state)
        EXPECT_EQ(values, QList<quint32>({0x305, 0}));
    EXPECT_EQ(logCount("Download error 0x20"), row.stateEvents);
}

INSTANTIATE_TEST_SUITE_P(
    Shots, CanonProgress,
    ::testing::Values(
        ProgressRow{"OneImage", jpegOnly, 1, true, nullptr, {0, 50, 99, 100}, 0},
        ProgressRow{"TwoImages", jpegAndRaw, 2, true, nullptr, {0, 25, 49, 50, 75, 99, 100}, 0},
        ProgressRow{"NoPreCapture", jpegOnly, 1, false, nullptr, {0, 50, 100}, 0},
        ProgressRow{"FailedFileStreamStillCounts", jpegAndRaw, 2, true, "EdsCreateFileStreamEx",
                    {0, 50, 75, 99, 100}, 1},
        ProgressRow{"FailedDownload", jpegOnly, 1, true, "EdsDownload", {0}, 1}),
    RowName());

TEST_F(CanonShot, FailedDownloadIsReportedAfterTheCaptureReply)
{
    begin(shotScenario("Canon EOS 60D", jpegOnly, {R"({"name":"IMG_%04d.JPG","size":500})"},
                       R"(,"faults":[{"call":"EdsDownload","code":"0x33"}])"));
    ASSERT_EQ(preCapture(path("f")), 0u);
    ASSERT_EQ(capture(path("f")), 0u);
    ASSERT_TRUE(waitUntil([&] { return !events("stateEvent").isEmpty(); }));
    // The download ran in a pool of its own outside any request: after the reply.
    QList<JournalCall> download = journal("EdsDownload");
    // pool counts the autorelease pools around the call.
    ASSERT_EQ(download.size(), 1);
    EXPECT_EQ(download[0].pool, 1);
    EXPECT_EQ(events("stateEvent"), QList<QList<quint32>>({{0x305, 0}}));
    EXPECT_EQ(logCount("Download error 0x33"), 1);
    // The failed item is cancelled on the camera.
    EXPECT_EQ(journal("EdsDownloadCancel").size(), 1);
}

// The file was whole when the completion failed: it stays, the shot's end is
// reported, and the host hears of the failure as a state event.
TEST_F(CanonShot, FailedCompletionKeepsTheWholeFileAndReportsTheEnd)
{
    const QByteArray jpeg = randomBytes(200000, 3);
    ASSERT_TRUE(writeFile(path("src.jpg"), jpeg));
    begin(shotScenario("Canon EOS 60D", jpegOnly, {sourced("IMG_%04d.JPG", path("src.jpg"))},
                       R"(,"faults":[{"call":"EdsDownloadComplete","code":"0x34"}])"));
    const QString base = path("done");
    ASSERT_EQ(preCapture(base), 0u);
    ASSERT_EQ(capture(base), 0u);
    ASSERT_TRUE(downloadsEnded(1));
    ASSERT_TRUE(waitUntil([&] { return !events("stateEvent").isEmpty(); }));

    EXPECT_EQ(readFile(base + ".jpg"), jpeg);
    EXPECT_EQ(progress(), QList<quint32>({0, 50, 99, 100}));
    EXPECT_EQ(events("stateEvent"), QList<QList<quint32>>({{0x305, 0}}));
    EXPECT_EQ(logCount("Download error 0x34"), 1);
    EXPECT_EQ(logCount("Download complete"), 0);
    EXPECT_TRUE(journal("EdsDownloadCancel").isEmpty());
    // The stats report nothing still held: the item and its file stream were both released despite
    // the failed completion.
    const QJsonObject live = control({{"cmd", "stats"}}).value("live").toObject();
    EXPECT_EQ(live.value("item").toInt(-1), 0);
    EXPECT_EQ(live.value("fileStream").toInt(-1), 0);
}

TEST_F(CanonShot, PendingShutterSpeedIsWrittenAtTheFirstProgressCall)
{
    begin(shotScenario("Canon EOS 60D", jpegOnly, {R"({"name":"IMG_%04d.JPG","size":500})"},
                       R"(,"faults":[{"call":"EdsSetPropertyData","code":"0x41","match":"0x406"}])"));
    // The write fails; the speed stays pending.
    EXPECT_EQ(callU32("setSetting", {Value::u32(session), Value::u32(0x406), Value::u32(0x70)}),
              0x41u);
    // Marked after the failed write, so the journal below shows only the later write.
    mark();
    ASSERT_EQ(capture(path("tv")), 0u);
    ASSERT_TRUE(downloadsEnded(1));

    QList<JournalCall> tv = journal("EdsSetPropertyData", 0x406);
    ASSERT_EQ(tv.size(), 1);
    EXPECT_EQ(tv[0].u("value"), 0x70u);
    // Written before the download itself began, at the report of 0.
    ASSERT_FALSE(journal("EdsCreateFileStreamEx").isEmpty());
    // seq orders journal calls, so the speed must be written before the first file stream is
    // opened.
    EXPECT_LT(tv[0].seq, journal("EdsCreateFileStreamEx")[0].seq);
    EXPECT_EQ(logCount("Tv set successfully"), 1);
}

// ---- firing the shutter ----------------------------------------------------------

struct FireRow {
    const char* label;
    const char* model;
    bool halfPress;
    // The journal's command and param arguments of each EdsSendCommand call.
    QList<quint32> commands;  // command and parameter pairs, in order
};

std::ostream& operator<<(std::ostream& os, const FireRow& row) { return os << row.label; }

class CanonFire : public CanonShot, public ::testing::WithParamInterface<FireRow> {};

TEST_P(CanonFire, UsesTheModelsShutterCommand)
{
    const FireRow& row = GetParam();
    begin(shotScenario(row.model, jpegOnly, {R"({"name":"IMG_%04d.CR2","size":500})"}),
          row.model);
    ASSERT_EQ(preCapture(path("s"), row.halfPress), 0u);
    ASSERT_EQ(capture(path("s")), 0u);
    ASSERT_TRUE(downloadsEnded(1));

    QList<quint32> sent;
    for (const JournalCall& c : journal("EdsSendCommand"))
        sent << c.u("command") << c.u("param");
    EXPECT_EQ(sent, row.commands);
    // The CR2 name gives the .cr2 extension; 500 is the size the scenario sets.
    EXPECT_EQ(QFileInfo(path("s.cr2")).size(), 500);
}

INSTANTIATE_TEST_SUITE_P(
    Models, CanonFire,
    ::testing::Values(FireRow{"PressShutter", "Canon EOS 60D", false, {4, 0x10003, 4, 0}},
                      FireRow{"PressShutterHalfPress", "Canon EOS 60D", true,
                              {4, 0x10001, 4, 0x10003, 4, 0}},
                      FireRow{"TakePicture", "Canon EOS 40D", false, {0, 0}},
                      FireRow{"TakePictureIgnoresHalfPress", "Canon EOS 40D", true, {0, 0}}),
    RowName());

TEST_F(CanonShot, FailedShutterAnnouncesCapacityAgainAndPumpsNothing)
{
    begin(shotScenario("Canon EOS 60D", jpegOnly, {R"({"name":"IMG_%04d.JPG","size":500})"},
                       R"(,"faults":[{"call":"EdsSendCommand","code":"0x31","match":4}])"));
    ASSERT_EQ(preCapture(path("x")), 0u);
    // The fault matches command 4 and fails only once, so the retry below succeeds.
    EXPECT_EQ(capture(path("x")), 0x31u);
    EXPECT_EQ(logCount("picture 0x31"), 1);
    // The pump's own steps run in one pool; the capture's would run in two.
    for (const JournalCall& c : journal("EdsGetEvent"))
        EXPECT_LT(c.pool, 2);
    // Only the capacity set by preCapture so far: the failed capture adds none.
    EXPECT_EQ(journal("EdsSetCapacity").size(), 1);

    EXPECT_EQ(capture(path("x")), 0u);
    // The successful retry sets the capacity once more.
    EXPECT_EQ(journal("EdsSetCapacity").size(), 2);
    int captureSteps = 0;
    for (const JournalCall& c : journal("EdsGetEvent"))
        captureSteps += c.pool >= 2 ? 1 : 0;
    // Exactly one pump step ran inside the capture's two pools, and it came from the successful
    // retry.
    EXPECT_EQ(captureSteps, 1);
    EXPECT_TRUE(downloadsEnded(1));
}

TEST_F(CanonShot, UnknownSessionAnswers130)
{
    begin(R"({})");
    // session + 1 and 0 are both unknown sessions here; both capture requests answer 130.
    EXPECT_EQ(callU32("preCaptureImage",
                      {Value::u32(session + 1), Value::str("a"), Value::boolean(false)}),
              130u);
    EXPECT_EQ(callU32("captureImage", {Value::u32(0), Value::str("a")}), 130u);
}

}  // namespace
