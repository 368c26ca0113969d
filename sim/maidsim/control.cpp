// Control verbs of the simulated module. A test (or a person) changes the
// camera world while a client runs, over the MAIDSIM_CONTROL socket or through
// maidsim_control(). One JSON object per line; the answer is one JSON line,
// {"ok":true,...} or {"ok":false,"error":"..."}. Changes that the client should
// hear about are announced by events at its next asynchronous step.
//
//   {"cmd":"plug","id":2}                  plug a camera of the scenario that is absent
//   {"cmd":"plug","camera":{...}}          plug a new camera (same fields as in a scenario)
//   {"cmd":"unplug","id":1[,"event":false]}
//                                          pull the cable: the module lists it no more
//                                          (with "event":false it says nothing of it, as a
//                                          module may: the client finds out by reading the list)
//   {"cmd":"set","id":1,"cap":"0x823E","value":0[,"event":false]}
//                                          change a value on the camera body (unsigned,
//                                          boolean, integer, enum, range value; "x","y"
//                                          for a point) and raise capability event 6
//   {"cmd":"caps","id":1|"module","caps":[{...}]}
//                                          add, change or remove capabilities (scenario
//                                          form) of a camera or of the modules and raise
//                                          event 4 (list changed)
//   {"cmd":"fault","call":"CapGet:0x81D7","result":-127[,"times":N|"always":true]
//          [,"camera":1][,"atCompletion":true][,"skip":S]}
//                                          a call fails: refused, or completed with the result
//                                          (after S such calls served as usual)
//                                          ("Chunk": a chunk is lost; "Overrun": a chunk runs
//                                          16 bytes past the file's announced length;
//                                          "Close:item:0x101": only that object's close)
//   {"cmd":"clearFaults"}                  forget every fault and trigger
//   {"cmd":"when","call":"CapSet:0x2","then":{"cmd":"unplug","id":1}[,"times":N|"always":true]
//          [,"camera":1]}
//                                          when such a call (named as for a fault) has been
//                                          served, run the command: what it announces comes
//                                          at the next step, inside that call's wait
//   {"cmd":"timing","call":"CapGet:0x8247","steps":3}
//                                          steps before such calls complete (0: in the call)
//   {"cmd":"shoot","id":1}                 the shutter on the body: a shot without a command
//   {"cmd":"event","id":1|"module","event":6,"param":"0x823E"}
//                                          deliver any event to a source or the modules
//   {"cmd":"event","obj":"item:0x100","event":6,"param":"0x823E"}
//                                          ... or to the open objects the journal names so
//   {"cmd":"file","id":1,"shot":1,"index":0}
//                                          bytes of a shot's file: size, type, sha1, base64
//   {"cmd":"state"}                        cameras, open objects, pending work
//   {"cmd":"reset"[,"scenario":{...}]}     start over (default: the environment's scenario)
#include "world.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include "simnumbers.h"

namespace maidsim {

namespace {

QByteArray reply(QJsonObject object)
{
    object.insert(QStringLiteral("ok"), true);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray failure(const QString& error)
{
    return QJsonDocument(QJsonObject{{"ok", false}, {"error", error}}).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray World::control(const QByteArray& line)
{
    start();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (!doc.isObject())
        return failure(QStringLiteral("bad json: %1").arg(parseError.errorString()));
    const QJsonObject cmd = doc.object();
    const QString verb = cmd.value(QStringLiteral("cmd")).toString();
    log(QJsonObject{{"call", "control"}, {"args", cmd}});
    SimCamera* camera = cameraById(jsonNumber(cmd.value(QStringLiteral("id")), 0));

    if (verb == QLatin1String("plug")) {
        if (cmd.contains(QStringLiteral("camera"))) {
            ULONG next = 1;
            for (const auto& c : m_cameras)
                next = qMax(next, c->plan.id + 1);
            CameraSpec plan = parseCamera(cmd.value(QStringLiteral("camera")).toObject(), next);
            if (cameraById(plan.id))
                return failure(QStringLiteral("camera %1 exists").arg(plan.id));
            m_cameras.push_back(std::make_unique<SimCamera>());
            camera = m_cameras.back().get();
            camera->plan = plan;
        }
        if (!camera)
            return failure(QStringLiteral("no such camera"));
        if (camera->plugged)
            return failure(QStringLiteral("already plugged"));
        plug(camera);
        return reply({{"id", qint64(camera->plan.id)}});
    }
    if (verb == QLatin1String("unplug")) {
        if (!camera || !camera->plugged)
            return failure(QStringLiteral("no such camera plugged"));
        unplug(camera, cmd.value(QStringLiteral("event")).toBool(true));
        return reply({{"id", qint64(camera->plan.id)}});
    }
    if (verb == QLatin1String("caps") && cmd.value(QStringLiteral("id")).toString() == QLatin1String("module")) {
        // Modules opened later describe the changed list too.
        applyCaps(m_scenario.moduleCaps, cmd.value(QStringLiteral("caps")));
        for (SimObject* module : m_modules) {
            applyCaps(module->caps, cmd.value(QStringLiteral("caps")));
            if (cmd.value(QStringLiteral("event")).toBool(true))
                postEvent(module, kNkMAIDEvent_CapChange, 0);
        }
        return reply({});
    }
    if (verb == QLatin1String("set") || verb == QLatin1String("caps")) {
        if (!camera)
            return failure(QStringLiteral("no such camera"));
        CapMap& caps = camera->plan.caps;
        ULONG event = kNkMAIDEvent_CapChange;
        ULONG param = 0;
        if (verb == QLatin1String("set")) {
            const ULONG capId = jsonNumber(cmd.value(QStringLiteral("cap")));
            if (!caps.contains(capId))
                return failure(QStringLiteral("no such capability"));
            SimCap& cap = caps[capId];
            const QJsonValue value = cmd.value(QStringLiteral("value"));
            cap.value = value.isString() ? jsonNumber(value) : quint32(qint64(value.toDouble()));
            cap.range.lfValue = value.toDouble(cap.range.lfValue);
            cap.point.x = cmd.value(QStringLiteral("x")).toInt(cap.point.x);
            cap.point.y = cmd.value(QStringLiteral("y")).toInt(cap.point.y);
            event = kNkMAIDEvent_CapValueChange;
            param = capId;
        } else {
            CameraSpec changed = parseCamera(QJsonObject{{"caps", cmd.value(QStringLiteral("caps"))}}, camera->plan.id);
            // Only the listed capabilities change; the rest keep their values.
            QJsonArray list = cmd.value(QStringLiteral("caps")).toArray();
            for (const QJsonValue& v : list) {
                const ULONG id = jsonNumber(v.toObject().value(QStringLiteral("id")));
                if (changed.caps.contains(id))
                    caps[id] = changed.caps[id];
                else
                    caps.remove(id);
            }
        }
        if (cmd.value(QStringLiteral("event")).toBool(true)) {
            for (SimObject* module : m_modules) {
                for (SimObject* source : module->children) {
                    if (source->camera == camera)
                        postEvent(source, event, param);
                }
            }
        }
        return reply({});
    }
    if (verb == QLatin1String("fault")) {
        const Fault fault = parseFault(cmd);
        if (fault.call.isEmpty())
            return failure(QStringLiteral("fault needs a call"));
        m_faults.add(fault);
        return reply({{"faults", m_faults.size()}});
    }
    if (verb == QLatin1String("clearFaults")) {
        m_faults.clear();
        m_triggers.clear();
        return reply({});
    }
    if (verb == QLatin1String("when")) {
        Fault trigger = parseFault(cmd);
        trigger.then = cmd.value(QStringLiteral("then")).toObject();
        if (trigger.call.isEmpty() || trigger.then.isEmpty())
            return failure(QStringLiteral("when needs a call and a command"));
        m_triggers.add(trigger);
        return reply({{"triggers", m_triggers.size()}});
    }
    if (verb == QLatin1String("timing")) {
        m_scenario.timing.insert(cmd.value(QStringLiteral("call")).toString(),
                                 cmd.value(QStringLiteral("steps")).toInt());
        return reply({});
    }
    if (verb == QLatin1String("shoot")) {
        if (!camera || !camera->plugged)
            return failure(QStringLiteral("no such camera plugged"));
        for (SimObject* module : m_modules) {
            for (SimObject* source : module->children) {
                if (source->camera == camera && source->client) {
                    shoot(source, camera->plan.itemDelaySteps);
                    return reply({{"shot", qint64(camera->shots)}});
                }
            }
        }
        return failure(QStringLiteral("camera not open"));
    }
    if (verb == QLatin1String("event")) {
        const ULONG event = jsonNumber(cmd.value(QStringLiteral("event")));
        const ULONG param = jsonNumber(cmd.value(QStringLiteral("param")));
        int posted = 0;
        if (cmd.contains(QStringLiteral("obj"))) {
            const QString name = cmd.value(QStringLiteral("obj")).toString();
            for (SimObject* object : m_open) {
                if (describe(object) == name) {
                    postEvent(object, event, param);
                    ++posted;
                }
            }
            if (posted == 0)
                return failure(QStringLiteral("no open object %1").arg(name));
            return reply({{"posted", posted}});
        }
        for (SimObject* module : m_modules) {
            if (cmd.value(QStringLiteral("id")).toString() == QLatin1String("module")) {
                postEvent(module, event, param);
                ++posted;
                continue;
            }
            for (SimObject* source : module->children) {
                if (source->camera == camera) {
                    postEvent(source, event, param);
                    ++posted;
                }
            }
        }
        return reply({{"posted", posted}});
    }
    if (verb == QLatin1String("file")) {
        ULONG type = 0;
        const QByteArray bytes = fileBytes(jsonNumber(cmd.value(QStringLiteral("id")), 1),
                                           jsonNumber(cmd.value(QStringLiteral("shot")), 1),
                                           cmd.value(QStringLiteral("index")).toInt(0), &type);
        if (bytes.isEmpty())
            return failure(QStringLiteral("no such file"));
        return reply({{"size", bytes.size()},
                      {"type", qint64(type)},
                      {"sha1", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex())},
                      {"base64", QString::fromLatin1(bytes.toBase64())}});
    }
    if (verb == QLatin1String("state")) {
        QJsonArray cameras;
        for (const auto& c : m_cameras) {
            cameras.append(QJsonObject{{"id", qint64(c->plan.id)},
                                       {"plugged", c->plugged},
                                       {"shots", qint64(c->shots)},
                                       {"frames", qint64(c->frames)},
                                       {"liveView", qint64(c->plan.caps.value(kNkMAIDCapability_LiveViewStatus).value)}});
        }
        return reply({{"cameras", cameras}, {"modules", m_modules.size()}, {"open", m_open.size()},
                      {"pending", m_pending.size()}});
    }
    if (verb == QLatin1String("reset")) {
        QString error;
        const QByteArray json = cmd.contains(QStringLiteral("scenario"))
                                    ? QJsonDocument(cmd.value(QStringLiteral("scenario")).toObject()).toJson()
                                    : QByteArray();
        if (!reset(json, &error))
            return failure(error);
        return reply({});
    }
    return failure(QStringLiteral("unknown command"));
}

} // namespace maidsim
