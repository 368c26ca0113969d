// Control verbs. Each command is one JSON object on one line; the reply is one JSON
// line, {"ok":true,...} or {"ok":false,"error":"..."}. Cameras are named by "id"
// (1 for the first camera of the scenario); property ids, codes and values may be
// numbers or strings such as "0x406".
//
//   {"cmd":"plug","camera":{<camera as in the scenario>}}   -> {"ok":true,"id":N}
//        plugs a camera in; the camera-added handler runs at the next EdsGetEvent
//   {"cmd":"unplug","id":N}
//        the camera leaves the list; its state handler gets 0x301 at the next
//        EdsGetEvent; calls on its references answer 0x33 (disconnected)
//   {"cmd":"set","id":N,"prop":P,"value":V}   V: number, text, or [x,y] for a point
//        changes a value on the camera body at once and raises property event 0x101
//   {"cmd":"get","id":N,"prop":P}              -> {"ok":true,"value":V}
//        the value the camera holds now (a delayed write that has not shown yet is
//        not shown here either)
//   {"cmd":"fail","call":"EdsDownload","code":C,"times":N|"always","match":K,"skip":S}
//        the named SDK call answers C instead of working, the next N times (default
//        1) or always; with "match" only calls about property id or command K; with
//        "skip" the first S such calls work before it fails
//   {"cmd":"clearFaults"}
//   {"cmd":"lateFrames","id":N,"count":K}
//        the next K live-view frame fetches answer 0xA102 (no frame ready)
//   {"cmd":"frameBytes","id":N,"bytes":B}
//        live-view frames from now on are padded to B bytes, as "frameBytes" of
//        the scenario's "liveView"
//   {"cmd":"state","id":N,"event":E,"param":P}
//        the camera raises state event E; delivered at the next EdsGetEvent
//   {"cmd":"shoot","id":N}
//        the shutter is released on the camera body: a shot as by the take-picture
//        command
//   {"cmd":"camera","id":N}                    -> the camera's state: description,
//        connected, sessionOpen, uiLocked, capacitySet, capacity, shots, frames,
//        lastLensDrive, shutdownTimerExtensions
//   {"cmd":"file","id":N,"shot":S,"index":I}   -> {"ok":true,"name":..,"size":..,
//        "sha256":..,"base64":..}: the bytes a download of file I (0-based, scenario
//        order) of shot S (1-based) delivers
//   {"cmd":"stats"}                            -> calls, noPoolCalls,
//        noPoolCallNames, pumps, pendingEvents, live (objects by kind)
//   {"cmd":"reset","scenario":{...}}           builds the world again
//
// Commands are applied only while the program is inside an SDK call (or through
// edsdksim_control); a client that writes while the program makes no SDK call
// waits for its reply until the next one.
#include "simcontrol.h"

#include "edsdksim.h"
#include "journal.h"
#include "simworld.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

namespace {

QByteArray reply(QJsonObject o)
{
    o.insert("ok", true);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray error(const QString &message)
{
    return QJsonDocument(QJsonObject{{"ok", false}, {"error", message}}).toJson(QJsonDocument::Compact);
}

QJsonValue propertyJson(const SimProperty &p)
{
    if (p.type == kEdsDataType_String)
        return QString::fromUtf8(p.value.constData());
    if (p.type == kEdsDataType_Point && p.value.size() >= 8) {
        EdsPoint pt;
        std::memcpy(&pt, p.value.constData(), sizeof pt);
        return QJsonArray{pt.x, pt.y};
    }
    return static_cast<qint64>(p.toUInt());
}

QByteArray propertyBytes(const SimProperty &p, const QJsonValue &v)
{
    if (p.type == kEdsDataType_String) {
        QByteArray b = v.toString().toUtf8();
        b.append('\0');
        return b;
    }
    if (p.type == kEdsDataType_Point) {
        EdsPoint pt{static_cast<qint32>(parseNumber(v.toArray().at(0))), static_cast<qint32>(parseNumber(v.toArray().at(1)))};
        return QByteArray(reinterpret_cast<const char *>(&pt), sizeof pt);
    }
    const quint32 n = parseNumber(v);
    return QByteArray(reinterpret_cast<const char *>(&n), sizeof n);
}

QJsonObject cameraJson(const SimCamera *cam)
{
    return QJsonObject{{"id", cam->id},
                       {"description", cam->description},
                       {"connected", cam->connected},
                       {"sessionOpen", cam->sessionOpen},
                       {"uiLocked", cam->uiLocked},
                       {"capacitySet", cam->capacitySet},
                       {"capacity", QJsonObject{{"numberOfFreeClusters", cam->capacity.numberOfFreeClusters},
                                                {"bytesPerSector", cam->capacity.bytesPerSector},
                                                {"reset", cam->capacity.reset}}},
                       {"shots", cam->shotCount},
                       {"frames", cam->frameCount},
                       {"lastLensDrive", static_cast<qint64>(cam->lastLensDrive)},
                       {"shutdownTimerExtensions", cam->shutdownTimerExtensions},
                       {"clientRefs", cam->clientRefs}};
}

QByteArray applyObject(const QJsonObject &cmd)
{
    const QString verb = cmd.value("cmd").toString();
    SimWorld &w = world();
    if (verb == QLatin1String("reset")) {
        resetWorld(cmd.value("scenario").toObject());
        return reply({});
    }
    if (verb == QLatin1String("plug"))
        return reply({{"id", w.addCamera(cmd.value("camera").toObject())->id}});
    if (verb == QLatin1String("fail")) {
        const Fault f = parseFault(cmd);
        if (f.call.isEmpty() || f.times == 0)
            return error(QStringLiteral("fail needs a call and times other than 0"));
        w.faults.append(f);
        return reply({});
    }
    if (verb == QLatin1String("clearFaults")) {
        w.faults.clear();
        return reply({});
    }
    if (verb == QLatin1String("stats")) {
        QJsonObject live;
        for (const char *kind : {"cameraList", "camera", "item", "fileStream", "memoryStream", "evfImage"})
            live.insert(QLatin1String(kind), w.liveCount(kind));
        QJsonArray names;
        for (const QString &n : w.noPoolCallNames)
            names.append(n);
        return reply({{"calls", edsdksim_callCount(nullptr)},
                      {"noPoolCalls", w.noPoolCalls},
                      {"noPoolCallNames", names},
                      {"pumps", w.pumps},
                      {"pendingEvents", w.pendingEvents()},
                      {"live", live}});
    }

    // The rest name a camera.
    SimCamera *cam = w.camera(static_cast<int>(parseNumber(cmd.value("id"), 1)));
    if (!cam)
        return error(QStringLiteral("no camera with that id"));
    if (verb == QLatin1String("unplug"))
        return w.unplug(cam->id) ? reply({}) : error(QStringLiteral("camera is not plugged in"));
    if (verb == QLatin1String("camera"))
        return reply(cameraJson(cam));
    if (verb == QLatin1String("shoot")) {
        w.shoot(cam);
        return reply({{"shot", cam->shotCount}});
    }
    if (verb == QLatin1String("lateFrames")) {
        cam->lvNotReadyLeft = static_cast<int>(parseNumber(cmd.value("count"), 1));
        return reply({});
    }
    if (verb == QLatin1String("frameBytes")) {
        cam->lvFrameBytes = qBound(0, static_cast<int>(parseNumber(cmd.value("bytes"), 0)), SimCamera::kMaxFrameBytes);
        cam->lvHeldFrame.clear();
        return reply({});
    }
    if (verb == QLatin1String("state")) {
        PendingEvent e;
        e.type = PendingEvent::State;
        e.cameraId = cam->id;
        e.event = parseNumber(cmd.value("event"));
        e.a = parseNumber(cmd.value("param"));
        w.post(e);
        return reply({});
    }
    if (verb == QLatin1String("file")) {
        QString name;
        const QByteArray bytes = w.fileBytes(cam, static_cast<int>(parseNumber(cmd.value("shot"), 1)),
                                             static_cast<int>(parseNumber(cmd.value("index"), 0)), &name);
        if (name.isEmpty())
            return error(QStringLiteral("no such file"));
        return reply({{"name", name},
                      {"size", bytes.size()},
                      {"sha256", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())},
                      {"base64", QString::fromLatin1(bytes.toBase64())}});
    }
    if (verb == QLatin1String("set") || verb == QLatin1String("get")) {
        const quint32 id = parseNumber(cmd.value("prop"));
        SimProperty *p = w.property(cam, id);
        if (!p)
            return error(QStringLiteral("no such property"));
        if (verb == QLatin1String("get"))
            return reply({{"value", propertyJson(*p)}});
        w.applyValue(cam, id, propertyBytes(*p, cmd.value("value")));
        return reply({{"value", propertyJson(*p)}});
    }
    return error(QStringLiteral("unknown command"));
}

} // namespace

namespace simcontrol {

QByteArray apply(const QByteArray &line)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (!doc.isObject())
        return error(QStringLiteral("not a JSON object"));
    return applyObject(doc.object());
}

} // namespace simcontrol

extern "C" {

int edsdksim_reset(const char *scenarioJson)
{
    if (!scenarioJson || !*scenarioJson) {
        resetWorld({});
        return 0;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(scenarioJson));
    resetWorld(doc.object());
    return doc.isObject() ? 0 : -1;
}

const char *edsdksim_control(const char *jsonLine)
{
    thread_local QByteArray last;
    last = simcontrol::apply(QByteArray(jsonLine ? jsonLine : ""));
    return last.constData();
}

void edsdksim_setJournal(const char *path)
{
    journal::setPath(QString::fromUtf8(path ? path : ""));
}

int edsdksim_noPoolCallCount(void)
{
    return world().noPoolCalls;
}

int edsdksim_callCount(const char *callName)
{
    const SimWorld &w = world();
    if (callName)
        return w.callCounts.value(QString::fromLatin1(callName));
    int n = 0;
    for (int c : w.callCounts)
        n += c;
    return n;
}

int edsdksim_liveObjectCount(const char *kind)
{
    return world().liveCount(kind);
}

long edsdksim_fileBytes(int cameraId, int shot, int index, char *buf, long bufSize)
{
    const SimWorld &w = world();
    QString name;
    const QByteArray bytes = w.fileBytes(w.camera(cameraId), shot, index, &name);
    if (name.isEmpty())
        return -1;
    if (buf && bufSize > 0)
        std::memcpy(buf, bytes.constData(), static_cast<size_t>(qMin<long>(bufSize, bytes.size())));
    return bytes.size();
}

} // extern "C"
