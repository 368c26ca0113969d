// Polls a camera for the images of a shot and downloads them; one per back
// end, shared by all cameras, a Qt child of the back end.
//
// The polling itself is not here yet: start() only remembers the camera, so
// a check never finishes and emits nothing.
#ifndef KL_CAPTURE_NIKON_NIKONCHECKIMAGETASK_H
#define KL_CAPTURE_NIKON_NIKONCHECKIMAGETASK_H

#include <QObject>
#include <QPointer>

class CameraData;
class NikonMaid;

class NikonCheckImageTask : public QObject {
    Q_OBJECT
public:
    explicit NikonCheckImageTask(NikonMaid* maid);

    // Starts the check on a held camera, replacing a running one.
    void start(CameraData* camera);

private:
    NikonMaid* maid;               // borrowed: the parent
    QPointer<CameraData> camera;   // the checked camera; cleared when it is deleted
};

#endif // KL_CAPTURE_NIKON_NIKONCHECKIMAGETASK_H
