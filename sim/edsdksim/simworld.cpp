/*
 * Holds the simulated world: cameras built from a scenario, the set of live objects handed out as
 * references, queued events and armed faults. world() builds one instance on first use from the
 * file named by EDSDKSIM_SCENARIO, and resetWorld replaces it, which deletes every object of the
 * old one. A property write goes through writeValue, which can hold the value back for a number of
 * reads; applyValue then makes it show and queues a property-changed event. shoot queues one
 * transfer-request event per file, and deliverEvents runs on each pump, calling each camera's
 * matching handler and journaling the call.
 */
#include "simworld.h"

#include "defaultproperties.h"
#include "imagemaker.h"
#include "sdkcall.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// Cameras with subType 0 answer this from opening a session, unless the scenario gives
// "openSessionResult".
constexpr EdsUInt32 kLegacyOpenResult = EDS_ERR_INTERNAL_ERROR;

// Four bytes in host order; SimProperty::toUInt reads them back the same way.
QByteArray uintBytes(quint32 v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
}

// String properties keep a trailing NUL, so "1.1.0" becomes 6 bytes.
QByteArray textBytes(const QString &text)
{
    QByteArray b = text.toUtf8();
    b.append('\0');
    return b;
}

QByteArray pointBytes(qint32 x, qint32 y)
{
    EdsPoint p{x, y};
    return QByteArray(reinterpret_cast<const char *>(&p), sizeof p);
}

// Example: a mask of 0x100 takes event 0x101, because its low byte is 0 and both have 0x100 in
// bits 8 to 15; a mask of 0x101 takes only 0x101.
bool matchesMask(const Handler &h, quint32 event)
{
    // A mask of 0x100, 0x200 or 0x300 takes every event of its group.
    return h.set() && (h.mask == event || ((h.mask & 0xff) == 0 && (h.mask & 0xff00) == (event & 0xff00)));
}

// Empty until world() first runs; resetWorld swaps in a new world here.
std::unique_ptr<SimWorld> &instance()
{
    static std::unique_ptr<SimWorld> w;
    return w;
}

// A missing variable, an unreadable file or bad JSON all give an empty object, which load turns
// into the one-camera default.
QJsonObject scenarioFromEnvironment()
{
    const QString path = qEnvironmentVariable("EDSDKSIM_SCENARIO");
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// liveCount compares kinds with these strings, so "stats" and edsdksim_liveObjectCount must use
// the same names.
const char *objKindName(ObjKind kind)
{
    switch (kind) {
    case ObjKind::CameraList: return "cameraList";
    case ObjKind::Camera: return "camera";
    case ObjKind::DirItem: return "item";
    case ObjKind::FileStream: return "fileStream";
    case ObjKind::MemoryStream: return "memoryStream";
    case ObjKind::EvfImage: return "evfImage";
    }
    return "object";
}

// Numbers go through qint64 first, so -1 becomes 0xFFFFFFFF. Strings parse with base 0, so "0x406"
// gives 0x406. A string that does not parse, and any array, object or null, gives the fallback.
quint32 parseNumber(const QJsonValue &v, quint32 fallback)
{
    if (v.isDouble())
        return static_cast<quint32>(static_cast<qint64>(v.toDouble()));
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isString()) {
        bool ok = false;
        const quint32 n = v.toString().trimmed().toUInt(&ok, 0);
        return ok ? n : fallback;
    }
    return fallback;
}

// Copies at most the first 4 bytes onto a zeroed value, so a shorter value leaves the other bytes
// 0, and a string gives its first characters' bytes.
quint32 SimProperty::toUInt() const
{
    quint32 v = 0;
    std::memcpy(&v, value.constData(), static_cast<size_t>(qMin(value.size(), 4)));
    return v;
}

// The stream owns its descriptor and closes it when the object is deleted.
SimStream::~SimStream()
{
    if (fd >= 0)
        ::close(fd);
}

SimWorld::SimWorld() = default;

SimWorld::~SimWorld()
{
    clear();
}

// Cameras sit in live as well, so deleting live frees them; the cameras map and plugged only point
// into it and are just emptied.
void SimWorld::clear()
{
    for (__EdsObject *o : live)
        delete o;
    live.clear();
    cameras.clear();
    plugged.clear();
    events.clear();
}

void SimWorld::load(const QJsonObject &scenario)
{
    clear();
    // Without a scenario there is one camera whose live view streams from its
    // first request, so a session driven by hand gets a frame at once.
    const QJsonValue list = scenario.value("cameras");
    const QJsonArray setups = list.isArray()
                                  ? list.toArray()
                                  : QJsonArray{QJsonObject{{"liveView", QJsonObject{{"notReadyFrames", 0}}}}};
    for (const QJsonValue &setup : setups) {
        auto *cam = take(new SimCamera);
        loadCamera(cam, setup.toObject());
        cameras.insert(cam->id, cam);
        plugged.push_back(cam);
    }
    // Faults with no call or with times 0 are dropped, the same rule the "fail" verb applies.
    for (const QJsonValue &f : scenario.value("faults").toArray()) {
        const Fault fault = parseFault(f.toObject());
        if (!fault.call.isEmpty() && fault.times != 0)
            faults.append(fault);
    }
}

void SimWorld::loadCamera(SimCamera *cam, const QJsonObject &setup)
{
    // The id is pushed past ids already taken and past 0. Example: with cameras 1 and 2 loaded, a
    // setup asking for id 2 gets 3, and nextCameraId becomes 4.
    cam->id = setup.contains("id") ? static_cast<int>(parseNumber(setup.value("id"))) : nextCameraId;
    while (cameras.contains(cam->id) || cam->id <= 0)
        ++cam->id;
    nextCameraId = qMax(nextCameraId, cam->id + 1);
    cam->description = setup.value("description").toString(QStringLiteral("Canon EOS 60D"));
    cam->port = setup.value("port").toString(QStringLiteral("usb:%1").arg(cam->id));
    // "legacy": true forces subType 0, which also changes the default open-session result.
    cam->subType = setup.value("legacy").toBool() ? 0 : parseNumber(setup.value("subType"), 1);
    cam->openResult = parseNumber(setup.value("openSessionResult"), cam->subType == 0 ? kLegacyOpenResult : EdsError(EDS_ERR_OK));
    cam->shotDelayPumps = static_cast<int>(parseNumber(setup.value("shotDelayPumps"), 0));
    // Clamped to 1..100; the default is 4.
    cam->progressSteps = qBound(1, static_cast<int>(parseNumber(setup.value("progressSteps"), 4)), 100);

    const QJsonObject lv = setup.value("liveView").toObject();
    cam->lvWidth = static_cast<int>(parseNumber(lv.value("width"), 640));
    cam->lvHeight = static_cast<int>(parseNumber(lv.value("height"), 424));
    cam->lvFrameBytes = qBound(0, static_cast<int>(parseNumber(lv.value("frameBytes"), 0)), SimCamera::kMaxFrameBytes);
    cam->lvNotReadyFrames = static_cast<int>(parseNumber(lv.value("notReadyFrames"), 1));
    cam->lvRepeatFrame = lv.value("repeatFrame").toBool();
    cam->coordWidth = static_cast<int>(parseNumber(lv.value("coordWidth"), 5184));
    cam->coordHeight = static_cast<int>(parseNumber(lv.value("coordHeight"), 3456));

    // Every camera starts with the whole default table. The firmware-version string comes from
    // "firmware" (default "1.1.0"); other string properties take the description.
    for (int i = 0; i < kDefaultPropertyCount; ++i) {
        const DefaultProperty &d = kDefaultProperties[i];
        SimProperty p;
        p.type = d.type;
        p.readOnly = d.readOnly;
        for (EdsInt32 o : d.options)
            p.options.append(o);
        if (d.type == kEdsDataType_Point)
            p.value = pointBytes(0, 0);
        else if (d.type == kEdsDataType_String)
            p.value = textBytes(d.id == kEdsPropID_FirmwareVersion ? setup.value("firmware").toString(QStringLiteral("1.1.0"))
                                                                   : cam->description);
        else
            p.value = uintBytes(d.value);
        cam->props.insert(d.id, p);
    }
    const QJsonObject props = setup.value("properties").toObject();
    for (auto it = props.begin(); it != props.end(); ++it) {
        const quint32 id = parseNumber(it.key());
        SimProperty &p = cam->props[id]; // a new id starts as an unsigned 32-bit property
        QJsonValue value = it.value();
        if (value.isObject()) {
            const QJsonObject o = value.toObject();
            // In object form a property can change its type, read-only flag and read delay first,
            // so the value that follows is read by the new type.
            p.type = static_cast<EdsDataType>(parseNumber(o.value("type"), p.type));
            p.readOnly = o.value("readOnly").toBool(p.readOnly);
            p.delayReads = static_cast<int>(parseNumber(o.value("delayReads"), 0));
            p.neverShows = o.value("neverShows").toBool();
            if (o.contains("options")) {
                p.options.clear();
                for (const QJsonValue &v : o.value("options").toArray())
                    p.options.append(static_cast<qint32>(parseNumber(v)));
            }
            value = o.value("value");
        }
        // Text counts as text only on a string property; on any other type it is parsed as a
        // number, so "0x10" stores 16. An array is a point. A new id given no value gets four zero
        // bytes.
        if (value.isString() && p.type == kEdsDataType_String)
            p.value = textBytes(value.toString());
        else if (value.isArray())
            p.value = pointBytes(static_cast<qint32>(parseNumber(value.toArray().at(0))),
                                 static_cast<qint32>(parseNumber(value.toArray().at(1))));
        else if (!value.isUndefined() && !value.isNull())
            p.value = uintBytes(parseNumber(value));
        else if (p.value.isEmpty())
            p.value = uintBytes(0);
    }

    const QJsonArray files = setup.value("files").toArray();
    for (const QJsonValue &f : files) {
        ShotFileSpec s;
        if (f.isString()) {
            s.name = f.toString();
        } else {
            const QJsonObject o = f.toObject();
            s.name = o.value("name").toString();
            s.source = o.value("source").toString();
            s.width = static_cast<int>(parseNumber(o.value("width")));
            s.height = static_cast<int>(parseNumber(o.value("height")));
            s.size = static_cast<int>(parseNumber(o.value("size")));
        }
        if (!s.name.isEmpty())
            cam->shotFiles.append(s);
    }
    // With no "files" key each shot makes one JPEG named IMG_%04d.JPG. An explicit empty array
    // makes none, so a shot queues no events.
    if (!setup.contains("files")) {
        ShotFileSpec jpeg;
        jpeg.name = QStringLiteral("IMG_%04d.JPG");
        cam->shotFiles.append(jpeg);
    }
}

__EdsObject *SimWorld::object(EdsBaseRef ref) const
{
    // A reference is valid only while it is in live; a released or unknown pointer gives null.
    return ref && live.count(ref) ? ref : nullptr;
}

SimStream *SimWorld::stream(EdsBaseRef ref) const
{
    __EdsObject *o = object(ref);
    return o && (o->kind == ObjKind::FileStream || o->kind == ObjKind::MemoryStream) ? static_cast<SimStream *>(o)
                                                                                     : nullptr;
}

bool SimWorld::release(EdsBaseRef ref)
{
    __EdsObject *o = object(ref);
    if (!o)
        return false;
    if (o->kind == ObjKind::Camera) {
        // The world keeps cameras until the next reset; only the caller's count moves.
        auto *cam = static_cast<SimCamera *>(o);
        if (cam->clientRefs == 0)
            return false;
        --cam->clientRefs;
        return true;
    }
    // Other kinds count references; the last release removes the object from live, and an evf
    // image also drops its reference to its stream.
    if (--o->refs > 0)
        return true;
    live.erase(o);
    if (o->kind == ObjKind::EvfImage) {
        SimStream *s = static_cast<SimEvfImage *>(o)->stream;
        if (s)
            release(s);
    }
    delete o;
    return true;
}

int SimWorld::liveCount(const char *kind) const
{
    int n = 0;
    for (__EdsObject *o : live) {
        if (kind && qstrcmp(kind, objKindName(o->kind)) != 0)
            continue;
        // A camera counts as many as the references the caller holds, so a camera not held counts
        // 0.
        n += o->kind == ObjKind::Camera ? static_cast<SimCamera *>(o)->clientRefs : 1;
    }
    return n;
}

SimCamera *SimWorld::camera(int id) const
{
    return cameras.value(id, nullptr);
}

SimCamera *SimWorld::addCamera(const QJsonObject &setup)
{
    auto *cam = take(new SimCamera);
    loadCamera(cam, setup);
    cameras.insert(cam->id, cam);
    plugged.push_back(cam);
    PendingEvent e;
    e.type = PendingEvent::CameraAdded;
    e.cameraId = cam->id;
    post(e);
    return cam;
}

// Only a connected camera can be unplugged. It stays in the cameras map, so its id still resolves
// and its state handler gets the shutdown event; only plugged loses it.
bool SimWorld::unplug(int id)
{
    SimCamera *cam = camera(id);
    if (!cam || !cam->connected)
        return false;
    cam->connected = false;
    cam->sessionOpen = false;
    plugged.erase(std::find(plugged.begin(), plugged.end(), cam));
    PendingEvent e;
    e.type = PendingEvent::State;
    e.cameraId = id;
    e.event = kEdsStateEvent_Shutdown;
    post(e);
    return true;
}

// Clears all three handlers on every camera, including unplugged ones.
void SimWorld::forgetCameraHandlers()
{
    for (SimCamera *cam : cameras) {
        cam->objectHandler = Handler();
        cam->propertyHandler = Handler();
        cam->stateHandler = Handler();
    }
}

SimProperty *SimWorld::property(SimCamera *cam, quint32 id)
{
    auto it = cam->props.find(id);
    return it == cam->props.end() ? nullptr : &it.value();
}

// The pending flag clears even when the value is unchanged, but then no event is raised. When the
// output device gains the PC bit, the live-view not-ready countdown restarts.
void SimWorld::applyValue(SimCamera *cam, quint32 id, const QByteArray &value)
{
    SimProperty *p = property(cam, id);
    if (!p)
        return;
    p->pending = false;
    if (p->value == value)
        return;
    const quint32 before = p->toUInt();
    p->value = value;
    if (id == kEdsPropID_Evf_OutputDevice && !(before & kEdsEvfOutputDevice_PC) && (p->toUInt() & kEdsEvfOutputDevice_PC))
        cam->lvNotReadyLeft = cam->lvNotReadyFrames; // the first frames take a moment to come
    PendingEvent e;
    e.type = PendingEvent::Property;
    e.cameraId = cam->id;
    e.event = kEdsPropertyEvent_PropertyChanged;
    e.a = id;
    post(e);
}

// A property marked neverShows drops the write. With delayReads 2, two reads still return the old
// value; the third applies the new one, returns it and raises the event.
void SimWorld::writeValue(SimCamera *cam, quint32 id, const QByteArray &value)
{
    SimProperty *p = property(cam, id);
    if (!p)
        return;
    if (p->neverShows)
        return;
    if (p->delayReads > 0) {
        p->pending = true;
        p->pendingValue = value;
        p->readsLeft = p->delayReads;
        return;
    }
    applyValue(cam, id, value);
}

QByteArray SimWorld::readValue(SimCamera *cam, quint32 id)
{
    SimProperty *p = property(cam, id);
    if (!p)
        return {};
    if (p->pending) {
        if (p->readsLeft > 0) {
            --p->readsLeft;
            return p->value;
        }
        applyValue(cam, id, p->pendingValue);
    }
    return p->value;
}

// The count rises first, so the first shot is 1. Each file's bytes are made now, and its event
// waits shotDelayPumps pumps.
void SimWorld::shoot(SimCamera *cam)
{
    ++cam->shotCount;
    for (int i = 0; i < cam->shotFiles.size(); ++i) {
        auto *item = take(new SimDirItem);
        item->cameraId = cam->id;
        item->shot = cam->shotCount;
        item->index = i;
        item->bytes = fileBytes(cam, cam->shotCount, i, &item->name);
        PendingEvent e;
        e.type = PendingEvent::Object;
        e.cameraId = cam->id;
        e.event = kEdsObjectEvent_DirItemRequestTransfer;
        e.item = item;
        e.delayPumps = cam->shotDelayPumps;
        post(e);
    }
}

// Example: shot 7 turns "IMG_%04d.JPG" into IMG_0007.JPG and "%d" into 7. Callers spot a bad
// camera, shot or index by the name staying empty.
QByteArray SimWorld::fileBytes(const SimCamera *cam, int shot, int index, QString *name) const
{
    if (!cam || index < 0 || index >= cam->shotFiles.size() || shot <= 0)
        return {};
    const ShotFileSpec &s = cam->shotFiles.at(index);
    QString n = s.name;
    n.replace(QLatin1String("%04d"), QStringLiteral("%1").arg(shot, 4, 10, QLatin1Char('0')));
    n.replace(QLatin1String("%d"), QString::number(shot));
    if (name)
        *name = n;
    if (!s.source.isEmpty()) {
        const QFileInfo info(s.source);
        // The source file is read again when its modification time or size changes. If it cannot
        // be opened, sourceBytes stays null and a generated file is used instead.
        if (s.sourceBytes.isNull() || info.lastModified() != s.sourceStamp || info.size() != s.sourceBytes.size()) {
            QFile f(s.source);
            s.sourceBytes = QByteArray();
            if (f.open(QIODevice::ReadOnly)) {
                s.sourceBytes = f.readAll();
                if (s.sourceBytes.isNull())
                    s.sourceBytes = QByteArray("");  // an empty file is still the source
            }
            s.sourceStamp = info.lastModified();
        }
        if (!s.sourceBytes.isNull())
            return s.sourceBytes;
    }
    // Generated content depends on the extension: JPG or JPEG defaults to 1200x800, THM to
    // 160x120, and anything else to 256 KiB of raw data.
    const QString ext = QFileInfo(n).suffix().toUpper();
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        return imagemaker::jpeg(s.width ? s.width : 1200, s.height ? s.height : 800, QStringLiteral("shot"),
                                static_cast<quint32>(shot), cam->id, QStringLiteral("file"), n);
    if (ext == QLatin1String("THM"))
        return imagemaker::jpeg(s.width ? s.width : 160, s.height ? s.height : 120, QStringLiteral("shot"),
                                static_cast<quint32>(shot), cam->id, QStringLiteral("file"), n);
    return imagemaker::raw(s.size ? s.size : 256 * 1024, n, cam->id, shot);
}

// Each pump counts down delayed events. An event posted with delayPumps 2 is kept on the first two
// pumps and delivered on the third.
void SimWorld::deliverEvents()
{
    ++pumps;
    std::deque<PendingEvent> ready;
    std::deque<PendingEvent> later;
    for (PendingEvent &e : events) {
        if (e.delayPumps > 0) {
            --e.delayPumps;
            later.push_back(e);
        } else {
            ready.push_back(e);
        }
    }
    // The queue is replaced before any handler runs, so events posted from inside a handler land
    // in the new queue.
    events.swap(later);
    // Handlers may call back into the SDK and raise new events; those wait for the
    // next EdsGetEvent.
    for (const PendingEvent &e : ready) {
        if (e.type == PendingEvent::CameraAdded) {
            if (!addedHandler)
                continue;
            EdsError r = addedHandler(addedContext);
            journalCallback("cameraAdded", QJsonObject{{"camera", e.cameraId}}, r);
            continue;
        }
        SimCamera *cam = camera(e.cameraId);
        if (e.type == PendingEvent::Object) {
            // Object events need a connected camera. Property and state events do not, which is
            // how the shutdown event reaches a camera that has just been unplugged.
            if (cam && cam->connected && matchesMask(cam->objectHandler, e.event)) {
                auto fn = reinterpret_cast<EdsObjectEventHandler>(cam->objectHandler.fn);
                QJsonObject args{{"camera", e.cameraId}, {"event", static_cast<qint64>(e.event)}, {"item", refName(e.item)}};
                EdsError r = fn(e.event, e.item, cam->objectHandler.context);
                journalCallback("object", args, r);
            } else if (e.item) {
                release(e.item); // nobody to hand it to
            }
        } else if (e.type == PendingEvent::Property) {
            if (cam && matchesMask(cam->propertyHandler, e.event)) {
                auto fn = reinterpret_cast<EdsPropertyEventHandler>(cam->propertyHandler.fn);
                EdsError r = fn(e.event, e.a, e.b, cam->propertyHandler.context);
                journalCallback("property",
                                QJsonObject{{"camera", e.cameraId}, {"event", static_cast<qint64>(e.event)},
                                            {"property", static_cast<qint64>(e.a)}, {"param", static_cast<qint64>(e.b)}},
                                r);
            }
        } else if (cam && matchesMask(cam->stateHandler, e.event)) {
            auto fn = reinterpret_cast<EdsStateEventHandler>(cam->stateHandler.fn);
            EdsError r = fn(e.event, e.a, cam->stateHandler.context);
            journalCallback("state",
                            QJsonObject{{"camera", e.cameraId}, {"event", static_cast<qint64>(e.event)},
                                        {"param", static_cast<qint64>(e.a)}},
                            r);
        }
    }
}

// "times": "always" or "always": true gives -1, which never runs out. The defaults are the
// internal-error code and one time. hasMatch is kept apart from match so that a match of 0 still
// filters.
Fault parseFault(const QJsonObject& o) {
    Fault fault;
    fault.call = o.value("call").toString();
    fault.code = parseNumber(o.value("code"), EDS_ERR_INTERNAL_ERROR);
    fault.times =
        o.value("times").toString() == QLatin1String("always") || o.value("always").toBool()
            ? -1
            : static_cast<int>(parseNumber(o.value("times"), 1));
    fault.skip = static_cast<int>(parseNumber(o.value("skip"), 0));
    fault.hasMatch = o.contains("match");
    fault.match = parseNumber(o.value("match"));
    return fault;
}

// Only the first matching fault in list order counts. Skips are used up only by matching calls,
// and a fault with a match never fires for a call that has no key. Example: times 2 with skip 1
// lets the first call work, fails the second, then fails the third and removes the fault.
bool SimWorld::takeFault(const char *call, bool hasKey, quint32 key, EdsError *code)
{
    for (int i = 0; i < faults.size(); ++i) {
        Fault &f = faults[i];
        if (f.call != QLatin1String(call) || (f.hasMatch && (!hasKey || f.match != key)))
            continue;
        if (f.skip > 0) {
            --f.skip;
            continue;
        }
        *code = f.code;
        // A fault with times -1 is never removed.
        if (f.times > 0 && --f.times == 0)
            faults.removeAt(i);
        return true;
    }
    return false;
}

// Built on first use, so the first SDK or control call loads the environment's scenario.
SimWorld &world()
{
    std::unique_ptr<SimWorld> &w = instance();
    if (!w) {
        w = std::make_unique<SimWorld>();
        w->load(scenarioFromEnvironment());
    }
    return *w;
}

// The old world is destroyed with its live objects, handlers and faults, so references handed out
// earlier no longer resolve.
void resetWorld(const QJsonObject &scenario)
{
    std::unique_ptr<SimWorld> &w = instance();
    w = std::make_unique<SimWorld>();
    w->load(scenario);
}
