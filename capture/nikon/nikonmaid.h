// The Nikon back end: every MAID module and camera the program holds, the
// camera operations the host can request, and the four events it reports.
//
// Ownership: the request handler creates and deletes it. It owns the module
// records of its open module handles and the camera records of its held
// camera handles; released camera records delete themselves 30 s after their
// release. Destruction terminates nothing: modules stay open and loaded.
//
// Handles: module and camera handles come from one counter, are never 0 and
// name one record while held. Every operation looks its handle up in the
// table of its kind first; a handle not held there (0, unknown, the other
// kind, released, terminated) is treated as 0 and touches nothing.
#ifndef KL_CAPTURE_NIKON_NIKONMAID_H
#define KL_CAPTURE_NIKON_NIKONMAID_H

#include "RefObj.h"
#include "takenitems.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>

class CameraData;
class NikonCheckImageTask;

class NikonMaid : public QObject {
    Q_OBJECT
public:
    NikonMaid();
    ~NikonMaid() override;

    virtual bool isRemote();
    // The new module handle, or 0 (the failure is logged).
    virtual quint32 InitializeSDK(QString moduleDirectory, quint32 moduleType);
    // 0 closed (also for a handle not held), 1 the module refused to close.
    virtual qint32 TerminateSDK(quint32 module);
    // One asynchronous step of the module; nothing for a handle not held.
    virtual void Idle(quint32 module);
    virtual QList<QString> getCameraList(quint32 moduleType, quint32 module);
    // The new camera handle, or 0.
    virtual quint32 selectCameraAtIndex(quint32 module, quint32 index);
    // Always 0.
    virtual qint32 releaseCamera(quint32 camera);
    virtual QList<QString> getSettingOptions(quint32 camera, quint32 capId);
    virtual qint32 GetSetting(quint32 camera, quint32 capId);
    virtual qint32 SetSetting(quint32 camera, quint32 capId, qint32 value);
    virtual qint32 getBatteryLevel(quint32 camera);
    virtual bool getBracketing(quint32 camera);
    virtual QByteArray getLiveView(quint32 camera, bool wantImage);
    virtual bool setLiveView(quint32 camera, bool on);
    virtual bool isLiveView(quint32 camera);
    virtual qint32 driveFocus(quint32 camera, qint32 steps);
    virtual qint32 setLiveViewZoom(quint32 camera, bool on);
    virtual bool isLiveViewZoom(quint32 camera);
    virtual qint32 setLiveViewZoomPosition(quint32 camera, qint32 x, qint32 y);
    virtual QPointF getLiveViewZoomPosition(quint32 camera);
    virtual QSize getLiveViewZoomSize(quint32 camera);
    virtual qint32 preCaptureImage(quint32 camera, QString filePathBase);
    virtual qint32 captureImage(quint32 camera, QString filePathBase);
    virtual qint32 checkForImages(quint32 camera);

    // The record of a held camera handle, or null. Borrowed.
    CameraData* cameraRecord(quint32 camera) const;
    // The module record of a held module handle, or null. Borrowed.
    LPRefObj moduleRecord(quint32 module) const;
    // What the image checks took from each source of the open modules.
    TakenItems& takenItems() { return taken; }

signals:
    void downloadProgress(quint32 cameraRef, quint32 percent);
    void statusEvent(quint32 cameraRef, quint32 event);
    void newCameraAdded();
    void checkImageFinished(quint32 camera, qint32 result);

public slots:
    void fireDownloadProgress(quint32 cameraRef, quint32 percent);
    void fireStatusEvent(quint32 cameraRef, quint32 event);
    void fireNewCameraAdded();
    void fireCheckImageFinished(quint32 camera, qint32 result);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    quint32 issueHandle();
    // Ends the camera's handle and unbinds it from its source; the record
    // reads inactive and is deleted 30 s later.
    void retireCamera(CameraData* camera);
    // Lets go of a module record whose tree may still be open in the module:
    // closes and frees it when the module agrees, otherwise keeps it (and
    // what hangs below it) alive without a back end, since the module can
    // still call back with it. 1 when closed.
    int dropModule(LPRefObj module);

    NikonCheckImageTask* checkImageTask;
    QHash<quint32, LPRefObj> openModules;
    QHash<quint32, CameraData*> openCameras;
    quint32 lastHandle = 0;
    QList<LPRefObj> strandedModules; // refused to close; never freed
    TakenItems taken;
};

#endif // KL_CAPTURE_NIKON_NIKONMAID_H
