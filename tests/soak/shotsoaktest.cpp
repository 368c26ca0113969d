// A thousand shots through one Canon helper, each to a base path of its own:
// every file lands byte for byte as the simulated camera delivered it.
#include "soakprogram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using klhost::HelperClient;
using klhost::Value;

namespace {

// Each shot yields two files, the JPEG and the CR2 of the scenario below, and each file's download
// ends once in the helper's log.
constexpr int filesPerShot = 2;

constexpr int shots = 1000;

// Counts lines of a growing log that end a download, reading only what is new.
class DownloadEnds {
public:
    explicit DownloadEnds(const QString& path) : file(path) {}
    // Answers how many downloads have ended so far. The log is opened on first success and kept
    // open, so each readAll takes only what was appended since the last call; before the file
    // exists the count stays where it was.
    int count()
    {
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
            return ends;
        pending += file.readAll();
        int cut;
        // A line without its newline yet stays in pending, so a line split across two reads is
        // counted once, when it is whole.
        while ((cut = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(cut);
            pending.remove(0, cut + 1);
            // An error also counts as an end, so the wait for a shot does not hang on a failed
            // download; errors are checked after all shots.
            if (line.contains("Download complete") || line.contains("Download error"))
                ++ends;
            if (line.contains("Download error"))
                ++errors;
        }
        return ends;
    }
    int errors = 0;

private:
    QFile file;
    QByteArray pending;
    int ends = 0;
};

// written stays -1 when the journal gives no count, which no file's size can match.
struct Delivered {
    QString path;
    QByteArray sha256;
    qint64 written = -1;
};

// Each download in the journal: where its stream wrote and what the camera sent.
QList<Delivered> deliveries(const QByteArray& journal)
{
    // Maps each stream to the path it was created for; the stream id comes from the call's out
    // object, else from its args.
    QHash<QString, QString> streamPaths;
    QList<Delivered> out;
    for (const QByteArray& raw : journal.split('\n')) {
        const QJsonObject line = QJsonDocument::fromJson(raw).object();
        const QString call = line.value("call").toString();
        const QJsonObject args = line.value("args").toObject();
        const QJsonObject results = line.value("out").toObject();
        if (call == "EdsCreateFileStreamEx") {
            const QString stream = results.value("stream").toString(args.value("stream").toString());
            streamPaths.insert(stream, args.value("path").toString());
        } else if (call == "EdsDownload" && line.value("result").toInt(-1) == 0) {
            out << Delivered{streamPaths.value(args.value("stream").toString()),
                             results.value("sha256").toString().toLatin1(),
                             qint64(results.value("written").toDouble(-1))};
        }
    }
    return out;
}

TEST(ShotSoak, EveryFileOfEveryShotLandsByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject camera{
        {"description", "Canon EOS 60D"},
        {"progressSteps", 1},
        {"properties", QJsonObject{{"0x100", "0x00640013"}}},
        {"files", QJsonArray{QJsonObject{{"name", "IMG_%04d.JPG"}, {"width", 160}, {"height", 120}},
                             QJsonObject{{"name", "IMG_%04d.CR2"}, {"size", 30000}}}}};
    QFile scenario(QDir(dir.path()).filePath("scenario.json"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(QJsonDocument(QJsonObject{{"cameras", QJsonArray{camera}}}).toJson());
    scenario.close();
    HelperClient helper(soakOptions(dir.path()));
    ASSERT_TRUE(helper.start()) << helper.error().toStdString();
    ASSERT_TRUE(helper.connectAll());
    quint32 session = 0;
    ASSERT_TRUE(beginSession(helper, &session));
    // Made before the first shot, as every base path lies inside it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("shots"));

    DownloadEnds ends(QDir(dir.path()).filePath("helper-stderr.log"));
    QElapsedTimer clock;
    clock.start();
    for (int shot = 0; shot < shots; ++shot) {
        const QString base = QDir(dir.path()).filePath(QString("shots/shot%1").arg(shot));
        const Value s = Value::u32(session);
        const auto pre = helper.call("preCaptureImage", {s, Value::str(base), Value::boolean(false)});
        ASSERT_TRUE(pre && pre->reader().u32() == 0) << "shot " << shot;
        const auto fired = helper.call("captureImage", {s, Value::str(base)});
        ASSERT_TRUE(fired && fired->reader().u32() == 0) << "shot " << shot;
        // The next shot's path must not be given while this one downloads.
        QElapsedTimer wait;
        wait.start();
        // Ends are cumulative, so after shot n the log must show 2(n+1): shot 0 waits for 2, shot
        // 999 for 2000. The assert after the loop also catches a surplus, such as 3 after shot 0.
        while (ends.count() < (shot + 1) * filesPerShot && wait.elapsed() < 10000) {
            helper.events();
            QThread::msleep(1);
        }
        ASSERT_EQ(ends.count(), (shot + 1) * filesPerShot) << "shot " << shot << " did not end";
    }
    std::cout << shots << " shots in " << clock.elapsed() << " ms" << std::endl;
    EXPECT_EQ(ends.errors, 0);
    EXPECT_EQ(helper.stop(), 0);

    QFile journal(QDir(dir.path()).filePath("journal.jsonl"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QList<Delivered> delivered = deliveries(journal.readAll());
    // Two successful downloads per shot: 2000 in all.
    ASSERT_EQ(delivered.size(), shots * filesPerShot);
    QSet<QString> paths;
    QSet<QByteArray> digests;
    int whole = 0;
    for (const Delivered& d : delivered) {
        QFile f(d.path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // A file is whole only when its length equals what the download wrote and its SHA-256, as
        // lowercase hex, equals the journal's.
        if (bytes.size() == d.written
            && QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() == d.sha256)
            ++whole;
        else
            ADD_FAILURE() << d.path.toStdString() << ": " << bytes.size() << " bytes, camera sent " << d.written;
        paths << d.path;
        digests << d.sha256;
    }
    EXPECT_EQ(whole, shots * filesPerShot);
    // No shot overwrote another's files, and each shot's images differ.
    EXPECT_EQ(paths.size(), shots * filesPerShot);
    EXPECT_EQ(digests.size(), shots * filesPerShot);
    // No stray files either: the folder holds exactly the downloaded ones.
    EXPECT_EQ(QDir(QDir(dir.path()).filePath("shots")).entryList(QDir::Files).size(), shots * filesPerShot);
}

}  // namespace
