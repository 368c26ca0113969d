// The world a simulated module starts with, read from JSON (MAIDSIM_SCENARIO
// or maidsim_reset). Every field has a default, so "{}" is one ordinary camera.
#ifndef MAIDSIM_SCENARIO_H
#define MAIDSIM_SCENARIO_H

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "captable.h"
#include "faulttable.h"

namespace maidsim {

struct FileSpec {
    ULONG fileType = kNkMAIDFileDataType_JPEG;
    QString path;      // bytes taken from this file when set
    int width = 320;   // generated JPEG
    int height = 213;
    int size = 150000; // generated non-JPEG data
    // The file at `path`, read once and shared by every shot until it changes:
    // a camera has its pictures ready before they are asked for.
    mutable QByteArray pathBytes;
    mutable QDateTime pathStamp;
};

struct ShotSpec {
    QList<FileSpec> files;
    qint64 singleDual = -1; // value of 0x81B5 on each data object; -1: from the file count
};

enum class FrameLayout { Header64, Header128, Header384, Prefixed, Compact };

struct LiveViewSpec {
    FrameLayout layout = FrameLayout::Header384;
    int width = 640;
    int height = 424;
    int wholeWidth = 6000;
    int wholeHeight = 4000;
    QList<quint32> countdown{0}; // one value per frame, the last one repeats
    int focusDriveFrames = 2;    // frames that report a driving lens after a drive
    bool zoomHeightZero = false; // header leaves the zoom height to the reader
    QByteArray raw;              // "raw" (base64): every frame is these bytes as they are
    int frameBytes = 0;          // whole frame padded with zeros after the JPEG up to this size
    bool repeatFrame = false;    // a still scene: the first frame is made once and handed out again
};

struct CameraSpec {
    ULONG id = 1;
    bool present = true;
    int itemDelaySteps = 0; // steps between the end of a capture and its items
    // Items numbered by the camera itself from this id, starting over each
    // time it is plugged, as a body that counts afresh after a reconnection;
    // 0: the module's one running count.
    ULONG firstItemId = 0;
    QList<ShotSpec> shots;  // used in turn
    LiveViewSpec liveView;
    CapMap caps;
};

struct Scenario {
    QList<CameraSpec> cameras;
    CapMap moduleCaps;
    bool announceAtStart = true; // cameras present at the open are announced by events
    bool completeRefused = true; // a refused command still gets its completion
    int chunkSize = 65536;
    bool removeAfterAcquire = true; // last chunk asks the client to remove the object
    QHash<QString, int> timing;     // call key -> asynchronous steps before completion
    QList<Fault> faults;

    // Steps before the completion of the call named by these keys (most
    // specific first); 0 completes inside the call.
    int stepsFor(const QStringList& keys) const;
};

// Parses a scenario; on a syntax error returns false with the reason in *error.
bool parseScenario(const QByteArray& json, Scenario* out, QString* error);
Fault parseFault(const QJsonObject& object);
CameraSpec parseCamera(const QJsonObject& object, ULONG defaultId);
// Adds, changes or removes the capabilities of a list in scenario form.
void applyCaps(CapMap& caps, const QJsonValue& list);
// A number written as JSON number or as a string ("0x81D7" or "33239").
quint32 jsonNumber(const QJsonValue& value, quint32 fallback = 0);

} // namespace maidsim

#endif
