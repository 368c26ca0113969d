// A thousand Nikon shots, each to a base path of its own: every file lands
// byte for byte as the simulated camera delivered it. One check runs at a time
// in a helper and each waits on a 100 ms poll, so the shots are shared among
// several helpers running side by side; each helper takes its shots strictly
// one after another, as a host does. The wait is the poll, not the machine:
// fifty helpers side by side take about ten seconds even on two cores.
#include "soakprogram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using klhost::HelperClient;
using klhost::Value;

namespace {

constexpr int filesPerShot = 2;
constexpr int lanes = 50;
constexpr int checkLimitMs = 10000;

constexpr int shots = 1000;

struct CameraFile {
    int type = 0;
    qint64 size = -1;
    QByteArray sha1;
};

// What the simulated camera made, shot by shot, from its journal's "shot" lines.
QList<QList<CameraFile>> shotsMade(const QByteArray& journal)
{
    QList<QList<CameraFile>> made;
    for (const QByteArray& raw : journal.split('\n')) {
        const QJsonObject line = QJsonDocument::fromJson(raw).object();
        if (line.value("call").toString() != "shot")
            continue;
        QList<CameraFile> files;
        for (const QJsonValue& v : line.value("files").toArray()) {
            const QJsonObject f = v.toObject();
            files << CameraFile{f.value("type").toInt(), qint64(f.value("size").toDouble(-1)),
                                f.value("sha1").toString().toLatin1()};
        }
        made << files;
    }
    return made;
}

QString extensionOf(int fileType)
{
    return fileType == 1 ? ".jpg" : fileType == 4 ? ".nef" : ".dat";
}

// One helper taking `count` shots in its own folder.
struct LaneResult {
    QStringList problems;
    int whole = 0;
    QSet<QByteArray> digests;
};

LaneResult runLane(int lane, int count)
{
    LaneResult result;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        result.problems << "no folder";
        return result;
    }
    const QDir folder(dir.path());
    const QJsonArray files{QJsonObject{{"type", 1}, {"width", 48 + lane}, {"height", 32}},
                           QJsonObject{{"type", 4}, {"size", 3000 + lane}}};
    const QJsonObject camera{{"id", 1}, {"shots", QJsonArray{QJsonObject{{"files", files}}}}};
    QFile scenario(folder.filePath("scenario.json"));
    if (!scenario.open(QIODevice::WriteOnly)
        || scenario.write(QJsonDocument(QJsonObject{{"cameras", QJsonArray{camera}}}).toJson()) <= 0) {
        result.problems << "cannot write the scenario";
        return result;
    }
    scenario.close();
    folder.mkdir("shots");

    HelperClient helper(soakOptions(dir.path()));
    quint32 handle = 0;
    if (!helper.start() || !helper.connectAll() || !beginSession(helper, &handle)) {
        result.problems << "no session: " + helper.error();
        return result;
    }
    const Value c = Value::u32(handle);
    QStringList bases;
    for (int shot = 0; shot < count && result.problems.isEmpty(); ++shot) {
        const QString base = folder.filePath(QString("shots/lane%1-shot%2").arg(lane).arg(shot));
        bases << base;
        // Counted before the shot: on a busy machine the check can end before
        // this thread runs again after the reply.
        const int from = helper.events().size();
        const auto fired = helper.call("captureImage", {c, Value::str(base)});
        const auto check = helper.call("checkForImages", {c});
        if (!fired || fired->reader().i32() != 0 || !check || check->reader().i32() != 0) {
            result.problems << QString("shot %1 not taken").arg(shot);
            break;
        }
        const int at = helper.waitForEvent("checkImageFinished", checkLimitMs, from);
        if (at < 0) {
            result.problems << QString("shot %1: no checkImageFinished").arg(shot);
            break;
        }
        klhost::Reader r = helper.events().at(at).values();
        const quint32 finishedFor = r.u32();
        const qint32 finished = r.i32();
        if (finishedFor != handle || finished != filesPerShot)
            result.problems << QString("shot %1 finished with %2").arg(shot).arg(finished);
    }
    if (helper.stop() != 0)
        result.problems << "helper did not stop cleanly";

    QFile journal(folder.filePath("journal.jsonl"));
    const QList<QList<CameraFile>> made =
        shotsMade(journal.open(QIODevice::ReadOnly) ? journal.readAll() : QByteArray());
    if (made.size() != bases.size())
        result.problems << QString("camera took %1 shots, host asked for %2").arg(made.size()).arg(bases.size());
    for (int shot = 0; shot < qMin(made.size(), bases.size()); ++shot) {
        for (const CameraFile& f : made[shot]) {
            const QString path = bases[shot] + extensionOf(f.type);
            QFile file(path);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (bytes.size() == f.size
                && QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex() == f.sha1)
                ++result.whole;
            else
                result.problems << QString("%1: %2 bytes, camera sent %3").arg(path).arg(bytes.size()).arg(f.size);
            result.digests << f.sha1;
        }
    }
    const int onDisk = QDir(folder.filePath("shots")).entryList(QDir::Files).size();
    if (onDisk != bases.size() * filesPerShot)
        result.problems << QString("%1 files on disk for %2 shots").arg(onDisk).arg(bases.size());
    return result;
}

TEST(NikonShotSoak, EveryFileOfEveryShotLandsByteForByte)
{
    klhost::ensureApplication();
    std::vector<LaneResult> results(lanes);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int lane = 0; lane < lanes; ++lane) {
        const int count = shots / lanes + (lane < shots % lanes ? 1 : 0);
        threads.emplace_back([&results, lane, count] { results[size_t(lane)] = runLane(lane, count); });
    }
    for (std::thread& t : threads)
        t.join();
    std::cout << shots << " Nikon shots in " << clock.elapsed() << " ms" << std::endl;

    int whole = 0;
    QSet<QByteArray> digests;
    for (int lane = 0; lane < lanes; ++lane) {
        const LaneResult& r = results[size_t(lane)];
        EXPECT_TRUE(r.problems.isEmpty()) << "helper " << lane << ": " << r.problems.join("; ").toStdString();
        whole += r.whole;
        digests += r.digests;
    }
    EXPECT_EQ(whole, shots * filesPerShot);
    // Every image of every shot differs from all others, across helpers too.
    EXPECT_EQ(digests.size(), shots * filesPerShot);
}

}  // namespace
