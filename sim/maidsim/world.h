// The simulated camera world behind the module's entry function: the object
// tree, the cameras, the work that waits for asynchronous steps, faults, the
// journal and the control channel. One per loaded module (all bundle names
// link to the same library, so one per process). Procedures of the client are
// called only from inside entry() calls. Each open module object keeps its own
// work: a step on an object delivers only what is due for that object's
// module, while a step without an object (the glue's waits) delivers all.
#ifndef MAIDSIM_WORLD_H
#define MAIDSIM_WORLD_H

#include <QHash>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "controlserver.h"
#include "deferreddata.h"
#include "faulttable.h"
#include "journal.h"
#include "scenario.h"
#include "simobject.h"

namespace maidsim {

class World {
public:
    static World& instance();

    // Reads MAIDSIM_SCENARIO, opens MAIDSIM_JOURNAL and MAIDSIM_CONTROL the
    // first time the module is used; later calls do nothing.
    void start();
    // Forgets every object and camera and loads the scenario (empty: the
    // environment's, or the default camera). False with *error on bad JSON.
    bool reset(const QByteArray& json, QString* error);

    NKERROR entry(LPNkMAIDObject object, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                  LPMAIDCompletionProc complete, NKREF completeRef);

    // One control command (one JSON object); answers one JSON line.
    QByteArray control(const QByteArray& line);
    // Bytes and file type of file `index` of shot `shot` (counted from 1) of a
    // camera, as the camera delivers them. Empty for an unknown camera.
    QByteArray fileBytes(ULONG cameraId, quint32 shot, int index, ULONG* fileType) const;

private:
    struct Pending {
        quint64 id = 0;
        int steps = 0;
        std::function<bool()> ready; // may be empty: always ready
        std::function<void()> fire;
        SimObject* transferOf = nullptr; // the data object whose transfer this continues
        SimObject* module = nullptr;     // whose step delivers it; null: any step
    };

    World() = default;

    // Tree
    SimObject* newObject(ULONG kind, ULONG id, SimObject* parent);
    SimCamera* cameraById(ULONG id) const;
    SimObject* sourceFor(SimObject* module, SimCamera* camera);
    static SimObject* moduleOf(SimObject* object);
    void listSources(SimObject* module);
    CapMap& capsOf(SimObject* object);
    qint64 cameraIdOf(const SimObject* object) const;
    QString describe(const SimObject* object) const;

    // Commands
    NKERROR open(SimObject* parent, ULONG id, ULONG dataType, NKPARAM data);
    NKERROR close(SimObject* object);
    NKERROR capCount(SimObject* object, ULONG dataType, NKPARAM data);
    NKERROR capInfo(SimObject* object, ULONG count, ULONG dataType, NKPARAM data);
    NKERROR capGet(SimObject* object, ULONG capId, ULONG dataType, NKPARAM data, QJsonObject& line);
    NKERROR capGetArray(SimObject* object, ULONG capId, ULONG dataType, NKPARAM data, QJsonObject& line);
    NKERROR capSet(SimObject* object, ULONG capId, ULONG dataType, NKPARAM data, QJsonObject& line);
    NKERROR capStart(SimObject* object, ULONG capId, LPMAIDCompletionProc complete, NKREF ref,
                     int steps, bool* completes);
    NKERROR step(SimObject* stepped);

    // Camera behaviour
    QList<quint32> childIds(SimObject* object) const;
    QByteArray liveViewFrame(SimObject* source);
    void afterSet(SimObject* object, const SimCap& before, const SimCap& after);
    void shoot(SimObject* source, int delaySteps);
    void deliverChunk(SimObject* dataObject, int offset, LPMAIDCompletionProc complete, NKREF ref);
    void plug(SimCamera* camera);
    // announce false: the source leaves the list without a removal event.
    void unplug(SimCamera* camera, bool announce = true);

    // Asynchronous work
    // Work for `about` (null: for no module in particular), due after that
    // many steps of its module.
    void later(int steps, SimObject* about, std::function<void()> fire, std::function<bool()> ready = {},
               SimObject* transferOf = nullptr);
    void postEvent(SimObject* target, ULONG event, ULONG param);
    void postCompletion(SimObject* object, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                        LPMAIDCompletionProc complete, NKREF ref, NKERROR result, int steps,
                        std::shared_ptr<const DeferredData> written = nullptr);

    void log(QJsonObject line) { m_journal.write(std::move(line)); }

    bool m_started = false;
    Scenario m_scenario;
    FaultTable m_faults;
    FaultTable m_triggers; // control commands that named calls set off
    Journal m_journal;
    ControlServer m_control;
    std::vector<std::unique_ptr<SimObject>> m_objects;
    std::vector<std::unique_ptr<SimCamera>> m_cameras;
    std::vector<std::unique_ptr<SimObject>> m_retiredObjects;
    std::vector<std::unique_ptr<SimCamera>> m_retiredCameras;
    QList<SimObject*> m_modules;
    QHash<LPNkMAIDObject, SimObject*> m_open;
    QList<Pending> m_pending;
    quint64 m_nextPending = 1;
    ULONG m_nextItemId = 0x100;
    int m_depth = 0;
};

} // namespace maidsim

#endif
