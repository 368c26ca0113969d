/*
 * Harness for capture tests, built on NikonSession, that opens the module and selects its first
 * camera in the constructor and keeps both handles. The capture, check and pre-capture calls send
 * requests for a camera, by default the selected one. The result queries decode the
 * "checkImageFinished" and "downloadProgress" events, which carry the camera handle first. The
 * wait helpers poll events or the simulator's journal until a count is reached or time runs out.
 * delivered asks the simulator, over its control socket, for its own copy of a shot's file.
 */
#include "capturesession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QThread>

using namespace klhost;

CaptureSession::CaptureSession(const QByteArray& scenario) : NikonSession(scenario)
{
    // When the helper did not start, both handles stay 0, so tests check camera() != 0.
    if (started())
        handle = selectFirstCamera(&moduleHandle);
}

qint32 CaptureSession::capture(const QString& basePath, quint32 camera)
{
    return callI32("captureImage", {Value::u32(camera), Value::str(basePath)});
}

qint32 CaptureSession::check(quint32 camera) { return callI32("checkForImages", {Value::u32(camera)}); }

qint32 CaptureSession::preCapture(const QString& basePath, quint32 camera)
{
    return callI32("preCaptureImage", {Value::u32(camera), Value::str(basePath)});
}

qint32 CaptureSession::finished(int from, int timeoutMs)
{
    const int index = helper().waitForEvent("checkImageFinished", timeoutMs, from);
    if (index < 0)
        return missing;
    // The first value is the camera handle, which is skipped. The second is the result.
    Reader values = helper().events()[index].values();
    values.u32();
    return values.i32();
}

QList<quint32> CaptureSession::progress()
{
    QList<quint32> percents;
    for (const Event& event : events("downloadProgress")) {
        Reader values = event.values();
        // Only events for the selected camera count, and the percent is the value after the
        // handle.
        if (values.u32() == handle)
            percents << values.u32();
    }
    return percents;
}

bool CaptureSession::waitForProgress(int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (progress().size() < count && !clock.hasExpired(timeoutMs))
        helper().waitForEvent("downloadProgress", 100, helper().events().size());
    return progress().size() >= count;
}

QList<QPair<quint32, qint32>> CaptureSession::finishes()
{
    QList<QPair<quint32, qint32>> results;
    for (const Event& event : events("checkImageFinished")) {
        Reader values = event.values();
        const quint32 camera = values.u32();
        results.append({camera, values.i32()});
    }
    return results;
}

QByteArray CaptureSession::delivered(int shot, int index)
{
    // Camera id 1 in the simulator, which returns the file as base64.
    const QJsonObject reply = control({{"cmd", "file"}, {"id", 1}, {"shot", shot}, {"index", index}});
    return QByteArray::fromBase64(reply.value("base64").toString().toLatin1());
}

bool CaptureSession::waitForAcquires(int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!clock.hasExpired(timeoutMs)) {
        int done = 0;
        for (const QJsonObject& line : journal("completion", "CapStart"))
            done += line.value("param").toString() == "0x14" ? 1 : 0;
        if (done >= count)
            return true;
        helper().events();
        QThread::msleep(20);
    }
    return false;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a null array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
