// A Nikon helper with one selected camera, and what a shot left behind: the
// replies, the events of the camera, the files, and the simulated camera's
// own copy of what it delivered.
#ifndef KL_TESTS_NIKONCAPTURE_CAPTURESESSION_H
#define KL_TESTS_NIKONCAPTURE_CAPTURESESSION_H

#include "nikonsession.h"

#include <QByteArray>
#include <QList>
#include <QString>

class CaptureSession : public NikonSession {
public:
    // Starts the helper with the scenario and selects the first camera;
    // check camera() != 0.
    explicit CaptureSession(const QByteArray& scenario);

    quint32 camera() const { return handle; }
    quint32 module() const { return moduleHandle; }
    QString base(const QString& name) const { return folder() + "/" + name; }

    qint32 capture(const QString& basePath, quint32 camera);
    qint32 capture(const QString& basePath) { return capture(basePath, handle); }
    qint32 check(quint32 camera);
    qint32 check() { return check(handle); }
    qint32 preCapture(const QString& basePath, quint32 camera);

    // Waits for the next "checkImageFinished" (counting from `from`) and
    // returns its result; `missing` when none came.
    static constexpr qint32 missing = 0x7fffffff;
    qint32 finished(int from = 0, int timeoutMs = 20000);
    // Percent values of the "downloadProgress" events for the camera.
    QList<quint32> progress();
    // Waits until the camera has reported `count` progress events; true when
    // they came.
    bool waitForProgress(int count, int timeoutMs = 30000);
    // "checkImageFinished" events so far, as (camera, result) values.
    QList<QPair<quint32, qint32>> finishes();

    // Bytes of file `index` of shot `shot` as the simulated camera made them.
    QByteArray delivered(int shot, int index);
    // Waits until the module journaled `count` completed acquires.
    bool waitForAcquires(int count, int timeoutMs = 20000);

private:
    quint32 handle = 0;
    quint32 moduleHandle = 0;
};

// Whole contents of a file; a null array when it cannot be read.
QByteArray contents(const QString& path);

#endif // KL_TESTS_NIKONCAPTURE_CAPTURESESSION_H
