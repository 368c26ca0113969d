// Polls a camera for the images of a shot and downloads them; one per back
// end, shared by all cameras, a Qt child of the back end.
//
// A check runs from start() until it emits checkImageFinished through the
// back end: with the number of images finished (1 or 2), with -4, -5, -51 or
// -60 when an image could not be opened or its transfer not started, or with
// -1 when the camera is not (or no longer) held and active. A new start()
// replaces a running check without an event.
//
// Transfers: each transfer gets a completion counter of its own, so the
// completion of a transfer that a replaced or ended check left running is
// never taken for the current one. Such a counter stays alive (the module
// writes it at the completion) until the completion has come; while a left
// transfer of the same camera still runs, the check waits before it selects
// an item, since that transfer still owns the item the camera lists first.
// Items: an item a check takes is remembered with the camera's source as the
// module lists it (NikonMaid::takenItems), across releases and selections,
// and no later check of that camera takes it again, so a failed or abandoned
// image still listed never lands under another shot's name. Destruction
// closes no MAID object.
#ifndef KL_CAPTURE_NIKON_NIKONCHECKIMAGETASK_H
#define KL_CAPTURE_NIKON_NIKONCHECKIMAGETASK_H

#include "RefObj.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <vector>

class CameraData;
class NikonMaid;

class NikonCheckImageTask : public QObject {
    Q_OBJECT
public:
    explicit NikonCheckImageTask(NikonMaid* maid);
    ~NikonCheckImageTask() override;

    // One poll step's item selection and transfer start: 0 to keep polling,
    // otherwise the negative code that ends the check.
    qint32 selectItem();

public slots:
    // Starts (or restarts) the check on a camera handle; a handle that is not
    // held ends it at once with -1.
    void start(quint32 camera);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // A transfer whose completion has not been seen by its check.
    struct Transfer {
        std::unique_ptr<ULONG> done; // written by the module's completion
        QPointer<CameraData> camera;
        ULONG itemId = 0;
    };

    CameraData* servedCamera() const;
    LPRefObj moduleObject() const;
    void finish(qint32 result);
    void stopTimer();
    // Keeps the running transfer's counter alive apart from the new check.
    void setRunningTransferAside();
    // Drops the set-aside transfers that have completed; true while one of
    // the served camera's is still running.
    bool cameraHasStrayTransfer();
    void finishImage();

    NikonMaid* maid;                  // borrowed: the parent
    QPointer<CameraData> cameraData;  // the checked camera; cleared when it is deleted
    quint32 cameraHandle = 0;         // the handle events carry
    int timerId = 0;
    quint32 imageCount = 0;
    ULONG ulItemID = 0;
    QSet<ULONG> passOversLogged; // items this check has logged as passed over
    std::unique_ptr<ULONG> acquireDone; // counter of the running transfer
    LPRefObj dataObject = nullptr;      // borrowed from the camera's tree
    std::vector<Transfer> strayTransfers;
};

#endif // KL_CAPTURE_NIKON_NIKONCHECKIMAGETASK_H
