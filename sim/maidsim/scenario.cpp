/*
 * Turns scenario JSON into a Scenario. Module capabilities start from moduleCapabilities() and
 * each camera's from sourceCapabilities(), and scenario entries then add to, change or remove
 * them. Absent keys keep the defaults held in the spec structs. Numbers written as JSON numbers or
 * as decimal or hex strings all pass through jsonNumber.
 */
#include "scenario.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "simnumbers.h"

namespace maidsim {

namespace {

// "strings" maps to CapTypeStrings, which applyCap turns into an enumeration of packed strings;
// names match exactly and case-sensitively.
struct TypeName {
    const char* name;
    ULONG type;
};

const TypeName kTypeNames[] = {
    {"bool", kNkMAIDCapType_Boolean}, {"unsigned", kNkMAIDCapType_Unsigned},
    {"integer", CapTypeInteger},      {"array", kNkMAIDCapType_Array},
    {"enum", kNkMAIDCapType_Enum},    {"strings", CapTypeStrings},
    {"range", CapTypeRange},          {"point", CapTypePoint},
    {"process", CapTypeProcess},      {"callback", CapTypeCallback},
};

struct LayoutName {
    const char* name;
    FrameLayout layout;
};

// A layout name not in this table leaves the default, Header384.
const LayoutName kLayoutNames[] = {
    {"h64", FrameLayout::Header64},      {"h128", FrameLayout::Header128},
    {"h384", FrameLayout::Header384},    {"prefixed", FrameLayout::Prefixed},
    {"compact", FrameLayout::Compact},
};

// Each of g, s and a adds its operation wherever it appears and other letters are ignored, so "sg"
// gives Get|Set and an empty string gives none.
ULONG operationsFrom(const QString& letters)
{
    ULONG ops = 0;
    if (letters.contains(QLatin1Char('g')))
        ops |= kNkMAIDCapOperation_Get;
    if (letters.contains(QLatin1Char('s')))
        ops |= kNkMAIDCapOperation_Set;
    if (letters.contains(QLatin1Char('a')))
        ops |= kNkMAIDCapOperation_GetArray;
    return ops;
}

// Edits the entry in place and creates it when absent, so keys missing from the JSON keep the
// capability's current fields; a scenario can change just the value of a default capability. A
// missing id reads as 0.
void applyCap(CapMap& caps, const QJsonObject& json)
{
    const ULONG id = jsonNumber(json.value(QStringLiteral("id")));
    if (json.value(QStringLiteral("remove")).toBool()) {
        caps.remove(id);
        return;
    }
    SimCap& cap = caps[id];
    cap.id = id;
    const QString typeName = json.value(QStringLiteral("type")).toString();
    for (const TypeName& t : kTypeNames) {
        if (typeName == QLatin1String(t.name))
            cap.type = t.type;
    }
    if (cap.type == CapTypeStrings) {
        cap.type = kNkMAIDCapType_Enum;
        cap.elementType = kNkMAIDArrayType_PackedString;
    }
    // Explicit ops always win. Otherwise a type given for a capability with no operations yet gets
    // Get and Set, plus GetArray for an enumeration or array: a new "strings" capability gets all
    // three.
    if (json.contains(QStringLiteral("ops")))
        cap.operations = operationsFrom(json.value(QStringLiteral("ops")).toString());
    else if (typeName.size() > 0 && cap.operations == 0)
        cap.operations = kNkMAIDCapOperation_Get | kNkMAIDCapOperation_Set |
                         (cap.type == kNkMAIDCapType_Enum || cap.type == kNkMAIDCapType_Array
                              ? kNkMAIDCapOperation_GetArray : 0);
    // A number goes through qint64 to its low 32 bits, so -1 becomes 0xFFFFFFFF. A string such as
    // "0x10" is reparsed by jsonNumber into 16, while lfValue then reads 0 for it.
    if (json.contains(QStringLiteral("value"))) {
        // Integers may be negative; they are kept as their 32-bit pattern.
        cap.value = quint32(qint64(json.value(QStringLiteral("value")).toDouble()));
        if (json.value(QStringLiteral("value")).isString())
            cap.value = jsonNumber(json.value(QStringLiteral("value")));
        cap.range.lfValue = json.value(QStringLiteral("value")).toDouble();
    }
    if (json.contains(QStringLiteral("values"))) {
        cap.values.clear();
        for (const QJsonValue& v : json.value(QStringLiteral("values")).toArray())
            cap.values.append(jsonNumber(v));
    }
    // Each string is followed by a NUL, so ["a","bc"] packs to a, NUL, bc, NUL. Giving strings
    // makes the elements packed strings whatever the type.
    if (json.contains(QStringLiteral("strings"))) {
        cap.elementType = kNkMAIDArrayType_PackedString;
        cap.strings.clear();
        for (const QJsonValue& v : json.value(QStringLiteral("strings")).toArray()) {
            cap.strings.append(v.toString().toLatin1());
            cap.strings.append('\0');
        }
    }
    if (json.contains(QStringLiteral("lower")))
        cap.range.lfLower = json.value(QStringLiteral("lower")).toDouble();
    if (json.contains(QStringLiteral("upper")))
        cap.range.lfUpper = json.value(QStringLiteral("upper")).toDouble();
    if (json.contains(QStringLiteral("steps")))
        cap.range.ulSteps = jsonNumber(json.value(QStringLiteral("steps")));
    if (json.contains(QStringLiteral("x")))
        cap.point.x = json.value(QStringLiteral("x")).toInt();
    if (json.contains(QStringLiteral("y")))
        cap.point.y = json.value(QStringLiteral("y")).toInt();
    if (json.contains(QStringLiteral("description")))
        cap.description = json.value(QStringLiteral("description")).toString();
}

// A missing type means JPEG; width, height and size keep 320, 213 and 150000 when absent or not
// integers.
FileSpec parseFile(const QJsonValue& value)
{
    FileSpec file;
    const QJsonObject json = value.toObject();
    file.fileType = jsonNumber(json.value(QStringLiteral("type")), kNkMAIDFileDataType_JPEG);
    file.path = json.value(QStringLiteral("path")).toString();
    file.width = json.value(QStringLiteral("width")).toInt(file.width);
    file.height = json.value(QStringLiteral("height")).toInt(file.height);
    file.size = json.value(QStringLiteral("size")).toInt(file.size);
    return file;
}

LiveViewSpec parseLiveView(const QJsonObject& json)
{
    LiveViewSpec lv;
    const QString layout = json.value(QStringLiteral("layout")).toString();
    for (const LayoutName& l : kLayoutNames) {
        if (layout == QLatin1String(l.name))
            lv.layout = l.layout;
    }
    lv.width = json.value(QStringLiteral("width")).toInt(lv.width);
    lv.height = json.value(QStringLiteral("height")).toInt(lv.height);
    lv.wholeWidth = json.value(QStringLiteral("wholeWidth")).toInt(lv.wholeWidth);
    lv.wholeHeight = json.value(QStringLiteral("wholeHeight")).toInt(lv.wholeHeight);
    // A given countdown list replaces the default; an empty one becomes {0}, so every frame has a
    // value to read.
    if (json.contains(QStringLiteral("countdown"))) {
        lv.countdown.clear();
        for (const QJsonValue& v : json.value(QStringLiteral("countdown")).toArray())
            lv.countdown.append(jsonNumber(v));
        if (lv.countdown.isEmpty())
            lv.countdown.append(0);
    }
    lv.focusDriveFrames = json.value(QStringLiteral("focusDriveFrames")).toInt(lv.focusDriveFrames);
    lv.zoomHeightZero = json.value(QStringLiteral("zoomHeightZero")).toBool(lv.zoomHeightZero);
    // Clamped to 0..64 MiB; an absent, non-integer or negative value gives 0, meaning no padding.
    lv.frameBytes = qBound(0, json.value(QStringLiteral("frameBytes")).toInt(0), 64 * 1024 * 1024);
    lv.repeatFrame = json.value(QStringLiteral("repeatFrame")).toBool(lv.repeatFrame);
    lv.raw = QByteArray::fromBase64(json.value(QStringLiteral("raw")).toString().toLatin1());
    return lv;
}

} // namespace

// Numbers are truncated through qint64 to their low 32 bits. Strings are read with base 0, so
// "0x81D7" and "33239" both parse. A string the unsigned parse rejects, such as "-2", is tried as
// signed and kept as 0xFFFFFFFE. Booleans, null and unparsable text return the fallback.
quint32 jsonNumber(const QJsonValue& value, quint32 fallback)
{
    if (value.isDouble())
        return quint32(qint64(value.toDouble()));
    if (value.isString()) {
        bool ok = false;
        const quint32 n = value.toString().toUInt(&ok, 0);
        if (ok)
            return n;
        const qint32 s = value.toString().toInt(&ok, 0);
        return ok ? quint32(s) : fallback;
    }
    return fallback;
}

// The first key found wins: keys {"CapGet:0x81D7", "CapGet"} with timing {"CapGet": 3} give 3.
// With no key present, the "default" entry applies, else 0.
int Scenario::stepsFor(const QStringList& keys) const
{
    for (const QString& key : keys) {
        const auto it = timing.constFind(key);
        if (it != timing.constEnd())
            return it.value();
    }
    return timing.value(QStringLiteral("default"), 0);
}

// Absent fields keep the Fault defaults: result -127, one failure, no skips, any camera. "always"
// true overrides times with 0. The result passes through jsonNumber, so a negative number is
// carried as its 32-bit pattern.
Fault parseFault(const QJsonObject& f)
{
    Fault fault;
    fault.call = f.value(QStringLiteral("call")).toString();
    fault.result = NKERROR(jsonNumber(f.value(QStringLiteral("result")), quint32(fault.result)));
    fault.times = f.value(QStringLiteral("always")).toBool() ? 0 : f.value(QStringLiteral("times")).toInt(1);
    if (f.contains(QStringLiteral("camera")))
        fault.camera = qint64(jsonNumber(f.value(QStringLiteral("camera"))));
    fault.atCompletion = f.value(QStringLiteral("atCompletion")).toBool();
    fault.skip = f.value(QStringLiteral("skip")).toInt(0);
    return fault;
}

// Shortcut keys set standard capability values before the caps list, so a caps entry for the same
// id wins. The zoom position starts at the whole frame's centre, 3000,2000 for 6000 by 4000.
CameraSpec parseCamera(const QJsonObject& json, ULONG defaultId)
{
    CameraSpec camera;
    camera.id = jsonNumber(json.value(QStringLiteral("id")), defaultId);
    camera.present = json.value(QStringLiteral("present")).toBool(true);
    camera.itemDelaySteps = json.value(QStringLiteral("itemDelaySteps")).toInt(0);
    camera.firstItemId = jsonNumber(json.value(QStringLiteral("firstItemId")), 0);
    camera.caps = sourceCapabilities();
    if (json.contains(QStringLiteral("type")))
        camera.caps[kNkMAIDCapability_CameraType].value = jsonNumber(json.value(QStringLiteral("type")));
    if (json.contains(QStringLiteral("battery")))
        camera.caps[kNkMAIDCapability_BatteryLevel].value = jsonNumber(json.value(QStringLiteral("battery")));
    if (json.contains(QStringLiteral("bracketing")))
        camera.caps[kNkMAIDCapability_Bracketing].value = jsonNumber(json.value(QStringLiteral("bracketing")));
    if (json.contains(QStringLiteral("prohibit")))
        camera.caps[kNkMAIDCapability_LiveViewProhibit].value = jsonNumber(json.value(QStringLiteral("prohibit")));
    camera.liveView = parseLiveView(json.value(QStringLiteral("liveView")).toObject());
    SimCap& zoomPos = camera.caps[kNkMAIDCapability_LiveViewZoomPosition];
    zoomPos.point.x = camera.liveView.wholeWidth / 2;
    zoomPos.point.y = camera.liveView.wholeHeight / 2;
    applyCaps(camera.caps, json.value(QStringLiteral("caps")));

    // Shots without files are dropped. With none left, the camera gets one shot of a single
    // default JPEG and singleDual -1.
    for (const QJsonValue& shotValue : json.value(QStringLiteral("shots")).toArray()) {
        ShotSpec shot;
        const QJsonObject shotJson = shotValue.toObject();
        for (const QJsonValue& f : shotJson.value(QStringLiteral("files")).toArray())
            shot.files.append(parseFile(f));
        if (shotJson.contains(QStringLiteral("singleDual")))
            shot.singleDual = jsonNumber(shotJson.value(QStringLiteral("singleDual")));
        if (!shot.files.isEmpty())
            camera.shots.append(shot);
    }
    if (camera.shots.isEmpty())
        camera.shots.append(ShotSpec{{FileSpec{}}, -1});
    return camera;
}

void applyCaps(CapMap& caps, const QJsonValue& list)
{
    for (const QJsonValue& v : list.toArray())
        applyCap(caps, v.toObject());
}

// Builds a local Scenario and assigns *out only on success, so a failed parse leaves it untouched.
// Blank text acts as "{}". Valid JSON that is not an object, such as "[]", fails with "not an
// object".
bool parseScenario(const QByteArray& json, Scenario* out, QString* error)
{
    Scenario scenario;
    scenario.moduleCaps = moduleCapabilities();
    QJsonObject root;
    if (!json.trimmed().isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
        if (!doc.isObject()) {
            if (error)
                *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                      : QStringLiteral("not an object");
            return false;
        }
        root = doc.object();
    }

    const QJsonObject module = root.value(QStringLiteral("module")).toObject();
    scenario.announceAtStart = module.value(QStringLiteral("announceAtStart")).toBool(true);
    // modeSettable false makes ModuleMode get-only and mode false removes it; the caps list is
    // applied afterwards and can change it again.
    if (module.contains(QStringLiteral("modeSettable")) &&
        !module.value(QStringLiteral("modeSettable")).toBool())
        scenario.moduleCaps[kNkMAIDCapability_ModuleMode].operations = kNkMAIDCapOperation_Get;
    if (module.contains(QStringLiteral("mode")) && !module.value(QStringLiteral("mode")).toBool(true))
        scenario.moduleCaps.remove(kNkMAIDCapability_ModuleMode);
    applyCaps(scenario.moduleCaps, module.value(QStringLiteral("caps")));

    scenario.completeRefused = root.value(QStringLiteral("completeRefused")).toBool(true);
    scenario.chunkSize = qMax(1, root.value(QStringLiteral("chunkSize")).toInt(scenario.chunkSize));
    scenario.removeAfterAcquire = root.value(QStringLiteral("removeAfterAcquire")).toBool(true);
    const QJsonObject timing = root.value(QStringLiteral("timing")).toObject();
    // A timing value that is not an integer counts as 0 steps.
    for (auto it = timing.begin(); it != timing.end(); ++it)
        scenario.timing.insert(it.key(), it.value().toInt());
    for (const QJsonValue& v : root.value(QStringLiteral("faults")).toArray()) {
        scenario.faults.append(parseFault(v.toObject()));
    }

    // A camera without an id takes one past the previous camera's, so [{"id":5},{}] gives ids 5
    // and 6. An empty list yields no camera; a missing key yields one default camera with id 1.
    if (root.contains(QStringLiteral("cameras"))) {
        ULONG nextId = 1;
        for (const QJsonValue& v : root.value(QStringLiteral("cameras")).toArray()) {
            scenario.cameras.append(parseCamera(v.toObject(), nextId));
            nextId = scenario.cameras.last().id + 1;
        }
    } else {
        scenario.cameras.append(parseCamera(QJsonObject(), 1));
    }
    *out = scenario;
    return true;
}

} // namespace maidsim
