#include "world.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "simnumbers.h"

namespace maidsim {

namespace {

const char* commandName(ULONG command)
{
    switch (command) {
    case kNkMAIDCommand_Async: return "Async";
    case kNkMAIDCommand_Open: return "Open";
    case kNkMAIDCommand_Close: return "Close";
    case kNkMAIDCommand_GetCapCount: return "CapCount";
    case kNkMAIDCommand_GetCapInfo: return "CapInfo";
    case kNkMAIDCommand_CapStart: return "CapStart";
    case kNkMAIDCommand_CapSet: return "CapSet";
    case kNkMAIDCommand_CapGet: return "CapGet";
    case kNkMAIDCommand_CapGetArray: return "CapGetArray";
    case kNkMAIDCommand_EnumChildren: return "EnumChildren";
    default: return nullptr;
    }
}

bool takesCapability(ULONG command)
{
    return command == kNkMAIDCommand_CapStart || command == kNkMAIDCommand_CapSet ||
           command == kNkMAIDCommand_CapGet || command == kNkMAIDCommand_CapGetArray;
}

QString hex(ULONG value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
}

const char* kindName(ULONG kind)
{
    switch (kind) {
    case kNkMAIDObjectType_Module: return "module";
    case kNkMAIDObjectType_Source: return "source";
    case kNkMAIDObjectType_Item: return "item";
    default: return "data";
    }
}

// Names under which faults and timings can be given for a call, most specific
// first: "CapGet:0x81D7", then "CapGet"; the two processes also have a name;
// other commands can name the kind of object ("Close:item", "Open:source",
// where an open names the kind of the object being opened).
QStringList callKeys(ULONG command, ULONG param, const SimObject* object = nullptr)
{
    const char* name = commandName(command);
    const QString base = name ? QString::fromLatin1(name) : QStringLiteral("Cmd%1").arg(command);
    QStringList keys;
    if (command == kNkMAIDCommand_CapStart && param == kNkMAIDCapability_Acquire)
        keys << QStringLiteral("Acquire");
    if (command == kNkMAIDCommand_CapStart && param == kNkMAIDCapability_Capture)
        keys << QStringLiteral("Capture");
    if (takesCapability(command)) {
        keys << base + QLatin1Char(':') + hex(param);
    } else if (command == kNkMAIDCommand_Open) {
        keys << base + QLatin1Char(':') + QLatin1String(kindName(object ? object->kind + 1 : ULONG(kNkMAIDObjectType_Module)));
    } else if (object && command != kNkMAIDCommand_Async) {
        keys << base + QLatin1Char(':') + QLatin1String(kindName(object->kind));
    }
    keys << base;
    return keys;
}

} // namespace

World& World::instance()
{
    static World world;
    return world;
}

void World::start()
{
    if (m_started)
        return;
    m_started = true;
    m_journal.open(qEnvironmentVariable("MAIDSIM_JOURNAL"));
    const QString controlPath = qEnvironmentVariable("MAIDSIM_CONTROL");
    if (!controlPath.isEmpty())
        m_control.listen(controlPath);
    QString error;
    if (!reset(QByteArray(), &error))
        reset(QByteArrayLiteral("{}"), nullptr);
}

bool World::reset(const QByteArray& json, QString* error)
{
    QByteArray text = json;
    if (text.isEmpty()) {
        QFile file(qEnvironmentVariable("MAIDSIM_SCENARIO"));
        if (!file.fileName().isEmpty() && file.open(QIODevice::ReadOnly))
            text = file.readAll();
    }
    Scenario scenario;
    if (!parseScenario(text, &scenario, error)) {
        log(QJsonObject{{"call", "reset"}, {"result", -1}, {"error", error ? *error : QString()}});
        return false;
    }
    m_scenario = scenario;
    m_faults.clear();
    m_triggers.clear();
    for (const Fault& f : m_scenario.faults)
        m_faults.add(f);
    m_pending.clear();
    m_open.clear();
    m_modules.clear();
    // A reset can come over the control channel while a procedure runs deep
    // inside a call that still holds objects: they are retired, not freed.
    for (auto& object : m_objects) {
        object->gone = true;
        object->client = nullptr;
        m_retiredObjects.push_back(std::move(object));
    }
    for (auto& camera : m_cameras)
        m_retiredCameras.push_back(std::move(camera));
    m_objects.clear();
    m_cameras.clear();
    m_nextItemId = 0x100;
    for (const CameraSpec& plan : m_scenario.cameras) {
        auto camera = std::make_unique<SimCamera>();
        camera->plan = plan;
        camera->plugged = plan.present;
        camera->nextItemId = plan.firstItemId;
        m_cameras.push_back(std::move(camera));
    }
    log(QJsonObject{{"call", "reset"}, {"result", 0}, {"cameras", int(m_cameras.size())}});
    return true;
}

// ---- Tree ------------------------------------------------------------------

SimObject* World::newObject(ULONG kind, ULONG id, SimObject* parent)
{
    auto object = std::make_unique<SimObject>();
    object->kind = kind;
    object->id = id;
    object->parent = parent;
    switch (kind) {
    case kNkMAIDObjectType_Module: object->caps = m_scenario.moduleCaps; break;
    case kNkMAIDObjectType_Item: object->caps = itemCapabilities(); break;
    case kNkMAIDObjectType_DataObj: object->caps = dataCapabilities(); break;
    default: break; // sources use their camera's capabilities
    }
    if (parent)
        object->camera = parent->camera;
    m_objects.push_back(std::move(object));
    return m_objects.back().get();
}

SimCamera* World::cameraById(ULONG id) const
{
    for (const auto& camera : m_cameras) {
        if (camera->plan.id == id)
            return camera.get();
    }
    return nullptr;
}

SimObject* World::sourceFor(SimObject* module, SimCamera* camera)
{
    for (SimObject* child : module->children) {
        if (child->camera == camera && !child->gone)
            return child;
    }
    SimObject* source = newObject(kNkMAIDObjectType_Source, camera->plan.id, module);
    source->camera = camera;
    module->children.append(source);
    return source;
}

SimObject* World::moduleOf(SimObject* object)
{
    while (object && object->parent)
        object = object->parent;
    return object;
}

void World::listSources(SimObject* module)
{
    for (const auto& camera : m_cameras) {
        if (camera->plugged)
            sourceFor(module, camera.get());
    }
}

CapMap& World::capsOf(SimObject* object)
{
    if (object->kind == kNkMAIDObjectType_Source && object->camera)
        return object->camera->plan.caps;
    return object->caps;
}

qint64 World::cameraIdOf(const SimObject* object) const
{
    return object && object->camera ? qint64(object->camera->plan.id) : -1;
}

QString World::describe(const SimObject* object) const
{
    if (!object)
        return QStringLiteral("none");
    switch (object->kind) {
    case kNkMAIDObjectType_Module: return QStringLiteral("module");
    case kNkMAIDObjectType_Source: return QStringLiteral("source:%1").arg(object->id);
    case kNkMAIDObjectType_Item: return QStringLiteral("item:%1").arg(hex(object->id));
    default: return QStringLiteral("data:%1@%2").arg(object->id).arg(hex(object->parent->id));
    }
}

QList<quint32> World::childIds(SimObject* object) const
{
    QList<quint32> ids;
    for (const SimObject* child : object->children)
        ids.append(child->id);
    return ids;
}

// ---- Entry -----------------------------------------------------------------

NKERROR World::entry(LPNkMAIDObject client, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                     LPMAIDCompletionProc complete, NKREF completeRef)
{
    start();
    ++m_depth;
    m_control.poll([this](const QByteArray& line) { return control(line); });

    SimObject* object = client ? m_open.value(client) : nullptr;
    QStringList keys = callKeys(command, param, object);
    // A call on one object can also be named after that object as the journal
    // names it ("Close:item:0x101"), so a test can refuse it to one of several
    // siblings; that name is the most specific of all.
    if (object && !takesCapability(command) && command != kNkMAIDCommand_Open &&
        command != kNkMAIDCommand_Async)
        keys.prepend(keys.last() + QLatin1Char(':') + describe(object));
    QJsonObject line{{"call", "MAIDEntryPoint"},
                     {"cmd", keys.last()},
                     {"obj", describe(object)},
                     {"dataType", int(dataType)},
                     {"depth", m_depth}};
    if (takesCapability(command))
        line.insert(QStringLiteral("cap"), hex(param));
    else if (command != kNkMAIDCommand_Async)
        line.insert(QStringLiteral("param"), qint64(param));
    if (object && object->camera)
        line.insert(QStringLiteral("camera"), qint64(object->camera->plan.id));

    NKERROR result = kNkMAIDResult_NoError;
    bool completes = complete != nullptr;
    int steps = m_scenario.stepsFor(keys);
    Fault fault;
    const bool faulted = m_faults.take(keys, cameraIdOf(object), &fault);
    // A command that completes at a later step fills the client's records
    // only then; until then it works on the module's own copy. One that
    // completes in the call needs none (a live-view frame is read that way,
    // and a copy of it per call would weigh on every frame).
    std::shared_ptr<DeferredData> written;
    if (complete && steps > 0) {
        written = std::make_shared<DeferredData>(command, param, dataType, data);
        if (!written->active())
            written.reset();
    }
    const NKPARAM target = written ? written->data() : data;

    if (client && !object && command != kNkMAIDCommand_Async) {
        result = ResultInvalidObject;
    } else if (faulted && !fault.atCompletion) {
        result = fault.result;
        line.insert(QStringLiteral("fault"), true);
    } else if (object && object->gone && command != kNkMAIDCommand_Close && command != kNkMAIDCommand_Async &&
               !(command == kNkMAIDCommand_CapSet && dataType == kNkMAIDDataType_Null)) {
        // The camera has been unplugged: its objects only let go of their
        // procedures and close.
        result = ResultInvalidObject;
    } else if (!object && command != kNkMAIDCommand_Open && command != kNkMAIDCommand_Async) {
        result = ResultInvalidObject;
    } else {
        switch (command) {
        case kNkMAIDCommand_Async:
            result = step(moduleOf(object));
            break;
        case kNkMAIDCommand_Open:
            result = open(object, param, dataType, data);
            break;
        case kNkMAIDCommand_Close:
            result = close(object);
            break;
        case kNkMAIDCommand_GetCapCount:
            result = capCount(object, dataType, target);
            break;
        case kNkMAIDCommand_GetCapInfo:
            result = capInfo(object, param, dataType, target);
            break;
        case kNkMAIDCommand_CapStart:
            result = capStart(object, param, complete, completeRef, steps, &completes);
            break;
        case kNkMAIDCommand_CapSet:
            result = capSet(object, param, dataType, data, line);
            break;
        case kNkMAIDCommand_CapGet:
            result = capGet(object, param, dataType, target, line);
            break;
        case kNkMAIDCommand_CapGetArray:
            result = capGetArray(object, param, dataType, target, line);
            break;
        case kNkMAIDCommand_EnumChildren:
            result = kNkMAIDResult_NoError;
            break;
        default:
            result = ResultNotSupported;
            break;
        }
    }
    line.insert(QStringLiteral("result"), result);
    log(line);

    // What the command changes comes ahead of this call's completion: its
    // events are due at the next step, inside the wait for this call.
    Fault trigger;
    if (m_triggers.take(keys, cameraIdOf(object), &trigger))
        control(QJsonDocument(trigger.then).toJson(QJsonDocument::Compact));

    if (completes) {
        const bool refused = result != kNkMAIDResult_NoError && result != kNkMAIDResult_Pending;
        NKERROR completion = result;
        if (faulted && fault.atCompletion)
            completion = fault.result;
        if (!refused || m_scenario.completeRefused)
            postCompletion(object, command, param, dataType, data, complete, completeRef,
                           completion, steps, result == kNkMAIDResult_NoError ? written : nullptr);
    }
    --m_depth;
    return result;
}

NKERROR World::open(SimObject* parent, ULONG id, ULONG dataType, NKPARAM data)
{
    auto* record = reinterpret_cast<LPNkMAIDObject>(data);
    if (dataType != kNkMAIDDataType_ObjectPtr || !record)
        return ResultUnexpectedDataType;
    if (m_open.contains(record))
        return ResultDeviceBusy;
    SimObject* object = nullptr;
    if (!parent) {
        object = newObject(kNkMAIDObjectType_Module, NKMAID_MODULE_ID, nullptr);
        m_modules.append(object);
        listSources(object);
        if (m_scenario.announceAtStart) {
            for (SimObject* source : object->children)
                postEvent(object, kNkMAIDEvent_AddChild, source->id);
        }
    } else {
        // Two children may be listed under one id (two cameras that report
        // the same one): each open takes the first of them not open yet.
        for (SimObject* child : parent->children) {
            if (child->id == id && !child->gone && (!object || object->client))
                object = child;
        }
        if (!object)
            return ResultInvalidObject;
        if (object->client)
            return ResultDeviceBusy; // one client record per object
    }
    object->client = record;
    record->ulType = object->kind;
    record->ulID = object->id;
    record->refModule = object;
    m_open.insert(record, object);
    return kNkMAIDResult_NoError;
}

NKERROR World::close(SimObject* object)
{
    m_open.remove(object->client);
    object->client = nullptr;
    object->progress = object->event = object->data = object->moduleProc = SimProc();
    // A transfer still running on a data object that closes ends now, with an
    // error, as a camera's would: its completion is the client's only cue to
    // let go of what it keeps for the transfer, and a closed module gets no
    // more steps to deliver it later.
    if (object->kind == kNkMAIDObjectType_DataObj) {
        for (int i = 0; i < m_pending.size();) {
            if (m_pending[i].transferOf != object) {
                ++i;
                continue;
            }
            const std::function<void()> fire = m_pending[i].fire;
            m_pending.removeAt(i);
            fire(); // finds the object closed and completes the transfer with an error
        }
    }
    if (object->kind == kNkMAIDObjectType_Module)
        m_modules.removeAll(object);
    return kNkMAIDResult_NoError;
}

// ---- Asynchronous work -----------------------------------------------------

void World::later(int steps, SimObject* about, std::function<void()> fire, std::function<bool()> ready,
                  SimObject* transferOf)
{
    Pending pending;
    pending.transferOf = transferOf;
    pending.module = moduleOf(about);
    pending.id = m_nextPending++;
    pending.steps = qMax(1, steps);
    pending.ready = std::move(ready);
    pending.fire = std::move(fire);
    m_pending.append(std::move(pending));
}

NKERROR World::step(SimObject* stepped)
{
    // Count down first, fire afterwards: what fires may call the module again,
    // and each of those nested steps is a step of its own. Work of a module
    // that has closed goes with any step, so that it is dropped.
    QList<quint64> due;
    for (Pending& p : m_pending) {
        if (stepped && p.module && p.module != stepped && p.module->client)
            continue;
        if (--p.steps <= 0)
            due.append(p.id);
    }
    for (const quint64 id : due) {
        for (int i = 0; i < m_pending.size(); ++i) {
            if (m_pending[i].id != id)
                continue;
            if (m_pending[i].ready && !m_pending[i].ready())
                break; // stays queued until it can be delivered
            const std::function<void()> fire = m_pending[i].fire;
            m_pending.removeAt(i);
            fire();
            break;
        }
    }
    return kNkMAIDResult_NoError;
}

void World::postEvent(SimObject* target, ULONG event, ULONG param)
{
    // An event waits until the object has an event procedure; one for an
    // object that has closed is dropped.
    later(1, target,
          [this, target, event, param] {
              if (!target->client || !target->event.proc) {
                  log(QJsonObject{{"call", "event"}, {"obj", describe(target)}, {"event", int(event)},
                                  {"param", hex(param)}, {"dropped", true}});
                  return;
              }
              log(QJsonObject{{"call", "event"}, {"obj", describe(target)}, {"event", int(event)},
                              {"param", hex(param)}});
              reinterpret_cast<LPMAIDEventProc>(target->event.proc)(target->event.ref, event, param);
          },
          [target] { return !target->client || target->event.proc != nullptr; });
}

void World::postCompletion(SimObject* object, ULONG command, ULONG param, ULONG dataType,
                           NKPARAM data, LPMAIDCompletionProc complete, NKREF ref, NKERROR result,
                           int steps, std::shared_ptr<const DeferredData> written) {
    LPNkMAIDObject client = object ? object->client : nullptr;
    auto fire = [this, client, command, param, dataType, data, complete, ref, result, written] {
        if (written)
            written->deliver();
        log(QJsonObject{{"call", "completion"}, {"cmd", callKeys(command, param).last()},
                        {"param", hex(param)}, {"result", result}});
        complete(client, command, param, dataType, data, ref, result);
    };
    if (steps <= 0)
        fire();
    else
        later(steps, object, fire);
}

// ---- Cameras coming and going ----------------------------------------------

void World::plug(SimCamera* camera)
{
    camera->plugged = true;
    camera->nextItemId = camera->plan.firstItemId;
    for (SimObject* module : m_modules) {
        SimObject* source = sourceFor(module, camera);
        postEvent(module, kNkMAIDEvent_AddChild, source->id);
    }
}

void World::unplug(SimCamera* camera, bool announce)
{
    camera->plugged = false;
    for (SimObject* module : m_modules) {
        for (int i = 0; i < module->children.size(); ++i) {
            SimObject* source = module->children[i];
            if (source->camera != camera)
                continue;
            module->children.removeAt(i);
            source->gone = true;
            if (announce)
                postEvent(module, kNkMAIDEvent_RemoveChild, source->id);
            break;
        }
    }
}

} // namespace maidsim
