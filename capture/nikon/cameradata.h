// The record of one selected Nikon camera: the state every camera operation
// reads and writes, whose handle the host holds.
//
// Lifetime: created by NikonMaid::selectCameraAtIndex as a Qt child of the
// back end (so it is not left behind when the back end goes at exit). While
// selected it and its source's tagRefObj point at each other (source /
// tagRefObj::cameraData). releaseCamera, and the termination of its module,
// detach it (source null, active 0) and delete it 30 s later through
// deleteLater(), so code that still holds it (the image check) reads it as
// inactive in the meantime. The destructor touches no MAID object.
#ifndef KL_CAPTURE_NIKON_CAMERADATA_H
#define KL_CAPTURE_NIKON_CAMERADATA_H

#include "RefObj.h"

#include <QObject>
#include <QString>

class CameraData : public QObject {
public:
    CameraData() = default;
    ~CameraData() override = default;

    LPRefObj source = nullptr;   // borrowed from the module's tree; null once detached
    QString filePath;            // base path of the next images, without extension
    qint16 acquiring = 0;        // an image transfer is running
    qint16 active = 1;           // 1 while selected
    bool fileRemoved = false;    // the module asked to remove the delivered object
    quint32 ulSingleDualImage = 0;
    qint32 filesDone = 0;

    // Live view, filled from each frame's header.
    quint16 lvWidth = 0;
    quint16 lvHeight = 0;
    quint16 lvWholeWidth = 0;
    quint16 lvWholeHeight = 0;
    quint16 lvHeaderWord4 = 0;
    quint16 lvHeaderWord5 = 0;
    quint16 lvHeaderWord6 = 0;
    quint16 lvHeaderWord7 = 0;
    quint16 lvZoomWidth = 0;
    quint16 lvZoomHeight = 0;
    quint16 lvZoomX = 0;
    quint16 lvZoomY = 0;
    quint8 lvFocusDriving = 0;
    quint16 lvOverheatCountdown = 0;
    quint16 lvZoomRate = 0;
    qint16 lvZoomWanted = 0;

    // The handle the host got for this record (also carried by its events
    // after the handle has ended) and the module it was selected through.
    quint32 handle = 0;
    quint32 moduleHandle = 0;
    // The module withdrew the source while the camera was selected; it stays
    // open and bound until the release. Also set when the source's record
    // was closed under the camera, which then has no source.
    bool sourceGone = false;
};

#endif // KL_CAPTURE_NIKON_CAMERADATA_H
