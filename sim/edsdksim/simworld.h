// The simulated camera world: cameras with their properties and handlers, the
// objects handed out to the caller, the events waiting for EdsGetEvent, faults and
// counters. One world per process, built from the scenario on first use.
#ifndef KL_SIM_EDSDKSIM_SIMWORLD_H
#define KL_SIM_EDSDKSIM_SIMWORLD_H

#include "edsdk/edsdk.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

enum class ObjKind { CameraList, Camera, DirItem, FileStream, MemoryStream, EvfImage };

const char *objKindName(ObjKind kind);

// Every reference the SDK hands out points to one of these. The world keeps the
// set of live objects so a stale or foreign reference is refused, never followed.
struct __EdsObject {
    explicit __EdsObject(ObjKind k) : kind(k) {}
    virtual ~__EdsObject() = default;
    ObjKind kind;
    int refs = 1;
    quint32 serial = 0;
};

struct SimProperty {
    EdsDataType type = kEdsDataType_UInt32;
    QByteArray value; // exact bytes as the SDK hands them out
    QList<qint32> options;
    bool readOnly = false;
    int delayReads = 0;      // reads that still show the old value after a write
    bool neverShows = false; // a write is accepted but never shows
    // A written value on its way to showing.
    bool pending = false;
    QByteArray pendingValue;
    int readsLeft = 0;

    quint32 toUInt() const;
};

struct ShotFileSpec {
    QString name; // "%04d" or "%d" stands for the shot number
    QString source;
    int width = 0;
    int height = 0;
    int size = 0; // bytes of a generated non-image file
    // A source file's bytes, read once and shared by every shot until the
    // file changes; a camera has its pictures ready before they are asked for.
    mutable QByteArray sourceBytes;
    mutable QDateTime sourceStamp;
};

struct Handler {
    using AnyFn = void (*)();
    AnyFn fn = nullptr; // cast back to the SDK's handler type of its slot
    void *context = nullptr;
    quint32 mask = 0;
    bool set() const { return fn != nullptr; }
};

struct SimCamera : __EdsObject {
    SimCamera() : __EdsObject(ObjKind::Camera) {}
    int id = 0;
    QString description;
    QString port;
    quint32 subType = 1;
    EdsError openResult = EDS_ERR_OK;
    bool connected = true;
    int clientRefs = 0;

    bool sessionOpen = false;
    bool uiLocked = false;
    bool capacitySet = false;
    EdsCapacity capacity{};

    QMap<quint32, SimProperty> props;

    QList<ShotFileSpec> shotFiles;
    int shotCount = 0;
    int shotDelayPumps = 0;
    int progressSteps = 4;

    int lvWidth = 640;
    int lvHeight = 424;
    int lvFrameBytes = 0; // frames are padded after their end marker up to this size
    static constexpr int kMaxFrameBytes = 64 * 1024 * 1024;
    int lvNotReadyFrames = 1; // frames that are not ready after output to the host starts
    int lvNotReadyLeft = 0;
    int frameCount = 0;
    // A still scene: the first frame is painted once and every later one is
    // the same bytes, so a reader's own cost can be measured apart from ours.
    bool lvRepeatFrame = false;
    QByteArray lvHeldFrame; // the painted frame with its padding, once there is one
    int coordWidth = 5184; // zoom position space
    int coordHeight = 3456;
    quint32 lastLensDrive = 0;
    int shutdownTimerExtensions = 0;

    Handler objectHandler;
    Handler propertyHandler;
    Handler stateHandler;
};

struct SimCameraList : __EdsObject {
    SimCameraList() : __EdsObject(ObjKind::CameraList) {}
    std::vector<int> cameraIds;
};

struct SimDirItem : __EdsObject {
    SimDirItem() : __EdsObject(ObjKind::DirItem) {}
    int cameraId = 0;
    int shot = 0;
    int index = 0;
    QString name;
    QByteArray bytes;
    bool downloaded = false;
    bool completed = false;
    bool cancelled = false;
};

struct SimStream : __EdsObject {
    explicit SimStream(ObjKind k) : __EdsObject(k) {}
    ~SimStream() override;
    QByteArray data; // memory stream contents
    int fd = -1;     // file stream
    QString path;
    bool writable = true;
    quint64 written = 0;
    EdsProgressCallback progress = nullptr;
    EdsProgressOption progressOption = kEdsProgressOption_NoReport;
    void *progressContext = nullptr;
};

struct SimEvfImage : __EdsObject {
    SimEvfImage() : __EdsObject(ObjKind::EvfImage) {}
    SimStream *stream = nullptr; // holds one reference, dropped with the image
    bool filled = false;
    quint32 zoom = 0;
    EdsPoint position{0, 0};
};

struct PendingEvent {
    enum Type { CameraAdded, Object, Property, State } type = State;
    int cameraId = 0;
    quint32 event = 0;
    quint32 a = 0;
    quint32 b = 0;
    SimDirItem *item = nullptr; // reference handed to the object handler
    int delayPumps = 0;
};

struct Fault {
    QString call;
    EdsError code = EDS_ERR_INTERNAL_ERROR;
    int times = 1; // -1 = always
    int skip = 0;  // matching calls that pass before the fault fires
    bool hasMatch = false;
    quint32 match = 0;
};

// A fault as the scenario's "faults" entries and the control's "fail" verb
// write it: {"call", "code", "times": N|"always" (or "always": true), "skip": N,
// "match": K}.
Fault parseFault(const QJsonObject& o);

class SimWorld
{
public:
    SimWorld();
    ~SimWorld();

    // Builds the world from a scenario object (an empty one gives the default camera).
    void load(const QJsonObject &scenario);

    // --- objects ---
    template <typename T> T *take(T *obj)
    {
        obj->serial = ++nextSerial;
        live.insert(obj);
        return obj;
    }
    bool isLive(const void *ref) const { return live.count(static_cast<__EdsObject *>(const_cast<void *>(ref))) != 0; }
    __EdsObject *object(EdsBaseRef ref) const;
    template <typename T> T *as(EdsBaseRef ref, ObjKind kind) const
    {
        __EdsObject *o = object(ref);
        return o && o->kind == kind ? static_cast<T *>(o) : nullptr;
    }
    SimCamera *cameraRef(EdsBaseRef ref) const { return as<SimCamera>(ref, ObjKind::Camera); }
    SimStream *stream(EdsBaseRef ref) const;
    // Drops one reference; answers false for a reference that is not live.
    bool release(EdsBaseRef ref);
    int liveCount(const char *kind) const;

    // --- cameras ---
    SimCamera *camera(int id) const;
    const std::vector<SimCamera *> &connected() const { return plugged; }
    SimCamera *addCamera(const QJsonObject &setup); // plugs it in, announces it
    bool unplug(int id);
    // A stopped SDK calls none of the handlers registered on its cameras again.
    void forgetCameraHandlers();

    // --- properties ---
    SimProperty *property(SimCamera *cam, quint32 id);
    // Sets a value on the camera body (or through the SDK) and raises the change.
    void applyValue(SimCamera *cam, quint32 id, const QByteArray &value);
    void writeValue(SimCamera *cam, quint32 id, const QByteArray &value);
    QByteArray readValue(SimCamera *cam, quint32 id);

    // --- shots ---
    void shoot(SimCamera *cam);
    QByteArray fileBytes(const SimCamera *cam, int shot, int index, QString *name) const;

    // --- events ---
    void post(const PendingEvent &e) { events.push_back(e); }
    void deliverEvents(); // the work of EdsGetEvent
    int pendingEvents() const { return static_cast<int>(events.size()); }

    // --- faults ---
    bool takeFault(const char *call, bool hasKey, quint32 key, EdsError *code);

    // --- handlers outside any camera ---
    EdsCameraAddedHandler addedHandler = nullptr;
    void *addedContext = nullptr;

    bool initialized = false;
    QList<Fault> faults;
    int noPoolCalls = 0;
    QHash<QString, int> callCounts;
    QSet<QString> noPoolCallNames;
    int pumps = 0;

private:
    void clear();
    void loadCamera(SimCamera *cam, const QJsonObject &setup);

    std::unordered_set<__EdsObject *> live;
    QMap<int, SimCamera *> cameras; // every camera ever plugged, kept until the next reset
    std::vector<SimCamera *> plugged;
    std::deque<PendingEvent> events;
    quint32 nextSerial = 0;
    int nextCameraId = 1;
};

// The process's world, built from EDSDKSIM_SCENARIO on first use.
SimWorld &world();
// Replaces the process's world (edsdksim_reset).
void resetWorld(const QJsonObject &scenario);

quint32 parseNumber(const QJsonValue &v, quint32 fallback = 0);

#endif
