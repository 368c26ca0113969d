#include "downloadbench.h"

#include "benchreport.h"
#include "canonsession.h"
#include "nikonsession.h"

#include "wire.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>

using klhost::Event;
using klhost::HelperClient;
using klhost::Value;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

QByteArray shotBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

bool progressDone(HelperClient& helper, int* seen)
{
    const QList<Event>& events = helper.events();
    bool done = false;
    for (; *seen < events.size(); ++(*seen)) {
        const Event& e = events.at(*seen);
        if (e.name == "downloadProgress") {
            klhost::Reader values = e.values();
            values.u32();
            done = done || values.u32() == 100;
        }
    }
    return done;
}

// One shot; milliseconds to the last progress event, or -1. With hostPumps
// the host asks for the camera's events at once after the capture reply, as
// a host waiting for its picture may; otherwise only the helper's own pump
// timer brings the camera's announcement in.
double oneShot(CanonSession& s, const QString& basePath, bool hostPumps)
{
    int seen = s.helper().events().size();
    const auto begin = Clock::now();
    const auto reply = s.helper().call("captureImage", {Value::u32(s.session()), Value::str(basePath)});
    if (!reply || reply->reader().u32() != 0)
        return -1;
    for (int i = 0; i < 500 && !progressDone(s.helper(), &seen); ++i) {
        if (hostPumps)
            s.helper().call("getEvents");
        else if (s.helper().waitForEvent("downloadProgress", 5000, seen) < 0)
            return -1;
    }
    // Everything the download wrote goes out in one turn of the helper's
    // loop: a reply after it means the last progress event has arrived too.
    s.helper().call("isLiveViewZoom", {Value::u32(0)});
    progressDone(s.helper(), &seen);
    const double ms = msSince(begin);
    return ms;
}

double plainWrite(const QString& path, const QByteArray& bytes)
{
    const auto begin = Clock::now();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    file.close();
    return msSince(begin);
}

// One Nikon shot: capture, start the image check, wait for its end.
// Milliseconds from the capture request to "checkImageFinished" with one
// image, or -1.
double nikonShot(NikonSession& s, const QString& basePath)
{
    const int from = s.helper().events().size();
    const auto begin = Clock::now();
    const auto captured = s.helper().call("captureImage", {Value::u32(s.camera()), Value::str(basePath)});
    const auto checking = s.helper().call("checkForImages", {Value::u32(s.camera())});
    if (!captured || captured->reader().i32() != 0 || !checking || checking->reader().i32() != 0)
        return -1;
    const int finished = s.helper().waitForEvent("checkImageFinished", 10000, from);
    const double ms = msSince(begin);
    if (finished < 0)
        return -1;
    klhost::Reader values = s.helper().events().at(finished).values();
    values.u32();
    return values.i32() == 1 ? ms : -1;
}

// The helper's own time on the image of the shot whose journal lines begin
// at `offset`: the sum, over the chunks of that image, of the span from the
// module handing a chunk to the helper's data procedure to its return (for
// the last chunk, the file written and closed). -1 unless the image of
// `total` bytes arrived whole.
double ownTimeFromJournal(const QString& journal, qint64 offset, int total)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return -1;
    double us = 0;
    bool whole = false;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        if (line.value("call") != "dataProc" || line.value("total").toInt() != total)
            continue;
        if (line.value("result").toInt() != 0 || line.value("handedUs").toDouble() <= 0)
            return -1;
        us += line.value("us").toDouble() - line.value("handedUs").toDouble();
        whole = whole || line.value("offset").toInt() + line.value("length").toInt() == total;
    }
    return whole ? us / 1000 : -1;
}

struct NikonRuns {
    std::vector<double> shotMs;   // capture request to "checkImageFinished"
    std::vector<double> writeMs;  // one plain write of the same bytes
    std::vector<double> ownMs;    // the helper's own time on the image (with the journal only)
};

// `count` Nikon shots of `content`, each followed by a plain write of the
// same bytes; false when a shot did not land whole. With the module's journal on,
// the helper's own time on each image is read off its stamps; the journal
// costs the module a hash of each image, so the shot times are then not the
// helper's alone.
bool nikonShots(const QByteArray& content, int count, bool withJournal, NikonRuns* runs)
{
    QTemporaryDir sourceDir;
    const QString source = sourceDir.path() + "/DSC_0001.JPG";
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    // The module hands the whole image over in one step, as a module does
    // with what has arrived since its last step: the figure is the helper's
    // poll and its own work, not one 64 KB chunk per 100 ms tick.
    NikonSession s(QString(R"({"chunkSize":%1,"cameras":[{"shots":[{"files":[{"path":"%2"}]}]}]})")
                       .arg(content.size())
                       .arg(source)
                       .toUtf8(),
                   withJournal);
    if (!s.camera())
        return false;
    for (int i = 0; i < count; ++i) {
        const QString base = QString("%1/shot-%2").arg(s.folder()).arg(i);
        const qint64 journalAt = QFileInfo(s.journalPath()).size();
        const double ms = nikonShot(s, base);
        const QFileInfo written(base + ".jpg");
        if (ms < 0 || written.size() != content.size()) {
            note(QString("Nikon download: no whole file at %1 (%2 bytes); the helper's last lines:\n%3")
                     .arg(written.filePath())
                     .arg(written.size())
                     .arg(s.helper().log().right(1500)));
            return false;
        }
        if (withJournal) {
            const double own = ownTimeFromJournal(s.journalPath(), journalAt, content.size());
            if (own < 0) {
                note("Nikon download: the journal shows no whole image at " + s.journalPath());
                return false;
            }
            runs->ownMs.push_back(own);
        }
        QFile::remove(written.filePath());
        const QString plain = QString("%1/plain-%2").arg(s.folder()).arg(i);
        runs->writeMs.push_back(plainWrite(plain, content));
        QFile::remove(plain);
        runs->shotMs.push_back(ms);
    }
    return true;
}

}  // namespace

void nikonDownload(int bytes)
{
    NikonRuns large, small, stamped;
    // The helper's own time is a few milliseconds beside a write of the same
    // size, so it gets more runs for a steady median.
    if (!nikonShots(shotBytes(bytes), 7, false, &large) || !nikonShots(shotBytes(1024), 7, false, &small)
        || !nikonShots(shotBytes(bytes), 15, true, &stamped))
        return;
    const double t = median(large.shotMs), w = median(large.writeMs);
    const QString what = QString("Nikon %1 MB shot, ").arg(bytes / (1024 * 1024));
    addRow({what + "capture request to \"checkImageFinished\" (100 ms image check)", QString::asprintf("%.1f ms", t),
            QString::asprintf("%.1f ms (one plain write to a new file)", w), ratioOf(w, t), {Goal::AtLeast, 0.8}});

    // The poll's ticks are the same for any size: what the large shot adds
    // over a 1 KB shot would be the helper's gathering and writing, but the
    // ticks' jitter is larger than that, so a difference inside the runs'
    // spread is no figure.
    const double added = t - median(small.shotMs);
    const double noise = std::max(spread(large.shotMs), spread(small.shotMs));
    addRow({what + "time it adds over a 1 KB shot",
            QString::asprintf("%.1f ms (1 KB shot: %.1f ms; runs spread over %.1f ms)", added, median(small.shotMs),
                              noise),
            QString::asprintf("%.1f ms (one plain write to a new file)", w),
            added > noise ? ratioOf(w, added) : notMeasurable(), {Goal::AtLeast, 0.8}});

    // What the helper itself spends on the image, from the module's journal:
    // from handing the image to the helper's data procedure to its return
    // with the file written and closed.
    const double own = median(stamped.ownMs), ownWrite = median(stamped.writeMs);
    addRow({what + "helper's own time from the module's hand-over to the file closed (journal stamps)",
            QString::asprintf("%.1f ms (runs spread over %.1f ms)", own, spread(stamped.ownMs)),
            QString::asprintf("%.1f ms (one plain write to a new file)", ownWrite), ratioOf(ownWrite, own),
            {Goal::AtLeast, 0.8}});
}

void canonDownload(int bytes)
{
    const QByteArray content = shotBytes(bytes);
    QTemporaryDir sourceDir;
    const QString source = sourceDir.path() + "/IMG_0001.CR2";
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return;
    file.close();
    CanonSession s(QString(R"({"cameras":[{"files":[{"name":"IMG_0001.CR2","source":"%1"}]}]})")
                       .arg(source)
                       .toUtf8());
    if (!s.session())
        return;

    for (bool hostPumps : {true, false}) {
        std::vector<double> helperMs, writeMs;
        for (int i = 0; i < 7; ++i) {
            const QString base = QString("%1/shot-%2-%3").arg(s.folder()).arg(hostPumps).arg(i);
            const double h = oneShot(s, base, hostPumps);
            const QFileInfo written(base + ".cr2");
            if (h < 0 || written.size() != bytes) {
                note(QString("Canon download: no whole file at %1 (%2 bytes)").arg(written.filePath()).arg(written.size()));
                return;
            }
            QFile::remove(written.filePath());
            const QString plain = QString("%1/plain-%2").arg(s.folder()).arg(i);
            writeMs.push_back(plainWrite(plain, content));
            QFile::remove(plain);
            helperMs.push_back(h);
        }
        const double h = median(helperMs), w = median(writeMs);
        addRow({QString("Canon %1 MB shot, capture request to file on disk (%2)")
                    .arg(bytes / (1024 * 1024))
                    .arg(hostPumps ? "host asks for events" : "helper's 100 ms pump only"),
                QString::asprintf("%.1f ms", h), QString::asprintf("%.1f ms (one plain write to a new file)", w),
                ratioOf(w, h), {Goal::AtLeast, 0.8}});
    }
}
