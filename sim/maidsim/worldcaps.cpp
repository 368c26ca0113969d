// Capability commands of the simulated module: descriptions, get, get-array
// and set, with the camera's reactions to what is written.
#include "world.h"

#include <QJsonArray>

#include <cstring>

#include "imagemaker.h"
#include "liveviewframe.h"
#include "simnumbers.h"

namespace maidsim {

namespace {

// Reinterprets the opaque parameter as a pointer to the structure its data type names; each caller
// checks the data type and, where it reads or writes through it, that the pointer is not null.
template <typename T>
T* as(NKPARAM data)
{
    return reinterpret_cast<T*>(data);
}

// Share of the sensor shown 1:1 by each live-view zoom rate, in percent.
int zoomPercent(quint32 rate)
{
    // The index is the value of the live-view zoom rate capability; rates of 6 and above give 0,
    // which liveViewFrame treats as no zoom. Rate 3, for example, gives 50.
    static const int kPercent[] = {0, 25, 33, 50, 66, 100};
    return rate < 6 ? kPercent[rate] : 0;
}

// These four capabilities carry client procedures, which capSet stores in the object's procedure
// slots instead of in a capability value, and which skip afterSet.
bool isProcedure(ULONG capId)
{
    return capId == kNkMAIDCapability_ProgressProc || capId == kNkMAIDCapability_EventProc ||
           capId == kNkMAIDCapability_DataProc || capId == kNkMAIDCapability_ModuleProc;
}

// Keeps frame fields of 16 bits from wrapping: 70000 becomes 65535 and -5 becomes 0.
quint16 clampTo16(qint64 value)
{
    return quint16(qBound<qint64>(0, value, 0xFFFF));
}

} // namespace

// Counts the map capsOf chooses, so for a source this is its camera's plan, shared by every source
// of that camera.
NKERROR World::capCount(SimObject* object, ULONG dataType, NKPARAM data)
{
    if (dataType != kNkMAIDDataType_UnsignedPtr || !data)
        return ResultUnexpectedDataType;
    *as<ULONG>(data) = ULONG(capsOf(object).size());
    return kNkMAIDResult_NoError;
}

NKERROR World::capInfo(SimObject* object, ULONG count, ULONG dataType, NKPARAM data)
{
    const CapMap& caps = capsOf(object);
    if (dataType != kNkMAIDDataType_CapInfoPtr || !data)
        return ResultUnexpectedDataType;
    // The client passes the count it got from capCount and must have room for that many records; a
    // different count means the map changed in between, and nothing is written.
    if (count != ULONG(caps.size()))
        return ResultValueOutOfBounds; // the client's count is stale
    LPNkMAIDCapInfo info = as<NkMAIDCapInfo>(data);
    for (const SimCap& cap : caps) {
        // Zeroing each record first, together with cutting the description to one byte short of
        // the field, leaves the description terminated by a zero byte.
        std::memset(info, 0, sizeof(*info));
        info->ulID = cap.id;
        info->ulType = cap.type;
        info->ulOperations = cap.operations;
        const QByteArray text = cap.description.toLatin1().left(NKMAID_CAP_DESCRIPTION_SIZE - 1);
        std::memcpy(info->szDescription, text.constData(), size_t(text.size()));
        ++info;
    }
    return kNkMAIDResult_NoError;
}

NKERROR World::capGet(SimObject* object, ULONG capId, ULONG dataType, NKPARAM data, QJsonObject& line)
{
    CapMap& caps = capsOf(object);
    // Unknown capabilities and those without the get operation are refused before the data pointer
    // is looked at.
    if (!caps.contains(capId))
        return ResultNotSupported;
    SimCap& cap = caps[capId];
    if (!cap.can(kNkMAIDCapOperation_Get))
        return ResultNotSupported;
    if (!data)
        return ResultUnexpectedDataType;

    // Children answers from the object's current children rather than from stored values: only the
    // count here, the ids come from capGetArray.
    if (capId == kNkMAIDCapability_Children) {
        if (dataType != kNkMAIDDataType_EnumPtr)
            return ResultUnexpectedDataType;
        LPNkMAIDEnum e = as<NkMAIDEnum>(data);
        e->ulType = kNkMAIDArrayType_Unsigned;
        e->ulElements = ULONG(object->children.size());
        e->ulValue = 0;
        e->ulDefault = 0;
        e->wPhysicalBytes = 4;
        line.insert(QStringLiteral("elements"), qint64(e->ulElements));
        return kNkMAIDResult_NoError;
    }

    switch (cap.type) {
    case kNkMAIDCapType_Boolean:
        if (dataType != kNkMAIDDataType_BooleanPtr)
            return ResultUnexpectedDataType;
        *as<UCHAR>(data) = cap.value ? 1 : 0;
        line.insert(QStringLiteral("value"), cap.value ? 1 : 0);
        return kNkMAIDResult_NoError;
    case kNkMAIDCapType_Unsigned:
    // Both types are stored as ULONG; the journal shows an integer as signed, so 0xFFFFFFFF logs
    // as -1.
    case CapTypeInteger:
        if (dataType != kNkMAIDDataType_UnsignedPtr && dataType != kNkMAIDDataType_IntegerPtr)
            return ResultUnexpectedDataType;
        *as<ULONG>(data) = cap.value;
        line.insert(QStringLiteral("value"),
                    cap.type == CapTypeInteger ? qint64(qint32(cap.value)) : qint64(cap.value));
        return kNkMAIDResult_NoError;
    case kNkMAIDCapType_Enum: {
        if (dataType != kNkMAIDDataType_EnumPtr)
            return ResultUnexpectedDataType;
        LPNkMAIDEnum e = as<NkMAIDEnum>(data);
        // For packed strings the element count is the byte length of the packed list and each
        // element is one byte wide.
        const bool strings = cap.elementType == kNkMAIDArrayType_PackedString;
        e->ulType = cap.elementType;
        e->ulElements = ULONG(strings ? cap.strings.size() : cap.values.size());
        e->ulValue = cap.value;
        e->ulDefault = cap.defaultValue;
        e->wPhysicalBytes = strings ? 1 : 4;
        line.insert(QStringLiteral("value"), qint64(cap.value));
        line.insert(QStringLiteral("elements"), qint64(e->ulElements));
        return kNkMAIDResult_NoError;
    }
    case kNkMAIDCapType_Array: {
        if (dataType != kNkMAIDDataType_ArrayPtr)
            return ResultUnexpectedDataType;
        if (capId != kNkMAIDCapability_GetLiveViewImage)
            return ResultNotSupported;
        // A status of zero refuses the image with NotReady, so a client must switch live view on
        // before reading frames.
        if (caps.value(kNkMAIDCapability_LiveViewStatus).value == 0)
            return ResultNotReady;
        // Each get builds a fresh frame and moves the camera's counters on; keeping it in the
        // capability lets capGetArray copy exactly the frame whose size this get reported.
        const QByteArray frame = liveViewFrame(object);
        cap.arrayData = frame; // kept for the get-array that follows
        LPNkMAIDArray a = as<NkMAIDArray>(data);
        a->ulType = kNkMAIDArrayType_Unsigned;
        a->ulElements = ULONG(frame.size());
        a->wPhysicalBytes = 1;
        a->wLogicalBits = 8;
        line.insert(QStringLiteral("elements"), qint64(a->ulElements));
        line.insert(QStringLiteral("frame"), qint64(object->camera->frames));
        return kNkMAIDResult_NoError;
    }
    case CapTypeRange:
        if (dataType != kNkMAIDDataType_RangePtr)
            return ResultUnexpectedDataType;
        *as<NkMAIDRange>(data) = cap.range;
        line.insert(QStringLiteral("value"), cap.range.lfValue);
        return kNkMAIDResult_NoError;
    case CapTypePoint:
        if (dataType != kNkMAIDDataType_PointPtr)
            return ResultUnexpectedDataType;
        *as<NkMAIDPoint>(data) = cap.point;
        line.insert(QStringLiteral("value"), QJsonArray{cap.point.x, cap.point.y});
        return kNkMAIDResult_NoError;
    default:
        return ResultNotSupported;
    }
}

NKERROR World::capGetArray(SimObject* object, ULONG capId, ULONG dataType, NKPARAM data, QJsonObject& line)
{
    CapMap& caps = capsOf(object);
    if (!caps.contains(capId) || !caps[capId].can(kNkMAIDCapOperation_GetArray))
        return ResultNotSupported;
    const SimCap& cap = caps[capId];

    if (cap.type == kNkMAIDCapType_Array) {
        if (dataType != kNkMAIDDataType_ArrayPtr || !data)
            return ResultUnexpectedDataType;
        LPNkMAIDArray a = as<NkMAIDArray>(data);
        // The frame comes from the last get, not from a new build, so the size the client
        // allocated from that get still fits.
        const QByteArray& frame = cap.arrayData;
        if (frame.isEmpty())
            return ResultNotReady; // no get came first
        // A buffer of the wrong size or width is refused whole rather than filled in part.
        if (!a->pData || a->ulElements != ULONG(frame.size()) || a->wPhysicalBytes != 1)
            return ResultValueOutOfBounds;
        std::memcpy(a->pData, frame.constData(), size_t(frame.size()));
        line.insert(QStringLiteral("elements"), qint64(frame.size()));
        return kNkMAIDResult_NoError;
    }
    if (cap.type != kNkMAIDCapType_Enum)
        return ResultNotSupported;
    if (dataType != kNkMAIDDataType_EnumPtr || !data)
        return ResultUnexpectedDataType;
    LPNkMAIDEnum e = as<NkMAIDEnum>(data);
    QByteArray elements;
    int width = 4;
    // Children takes fresh child ids, so a child added or removed since the get changes the size
    // and the call is refused. Three children, for example, make 12 bytes, and the client must
    // report 3 elements of 4 bytes.
    QList<quint32> values = cap.values;
    if (capId == kNkMAIDCapability_Children)
        values = childIds(object);
    if (cap.elementType == kNkMAIDArrayType_PackedString && capId != kNkMAIDCapability_Children) {
        elements = cap.strings;
        width = 1;
    } else {
        // Each value is copied as 4 bytes in host byte order.
        for (const quint32 v : values)
            elements.append(reinterpret_cast<const char*>(&v), 4);
    }
    // The client sizes its buffer from the get; the list may have changed since.
    if (!e->pData || e->wPhysicalBytes != width || ULONG(elements.size()) != e->ulElements * ULONG(width))
        return ResultValueOutOfBounds;
    std::memcpy(e->pData, elements.constData(), size_t(elements.size()));
    // Children has no current value, so it reports 0.
    e->ulValue = capId == kNkMAIDCapability_Children ? 0 : cap.value;
    // Packed string lists are not journalled element by element.
    if (capId == kNkMAIDCapability_Children || cap.elementType == kNkMAIDArrayType_Unsigned) {
        QJsonArray list;
        for (const quint32 v : values)
            list.append(qint64(v));
        line.insert(QStringLiteral("values"), list);
    }
    return kNkMAIDResult_NoError;
}

NKERROR World::capSet(SimObject* object, ULONG capId, ULONG dataType, NKPARAM data, QJsonObject& line)
{
    CapMap& caps = capsOf(object);
    if (!caps.contains(capId) || !caps[capId].can(kNkMAIDCapOperation_Set))
        return ResultNotSupported;
    SimCap& cap = caps[capId];
    // The copy taken before any change lets afterSet compare old and new values.
    const SimCap before = cap;

    if (isProcedure(capId)) {
        SimProc* slot = capId == kNkMAIDCapability_ProgressProc ? &object->progress
                        : capId == kNkMAIDCapability_EventProc  ? &object->event
                        : capId == kNkMAIDCapability_DataProc   ? &object->data
                                                                : &object->moduleProc;
        // A null data type removes the procedure; entry lets exactly this set through on an object
        // whose camera has gone, so a client can still let go of its procedures.
        if (dataType == kNkMAIDDataType_Null) {
            *slot = SimProc();
            line.insert(QStringLiteral("value"), QStringLiteral("removed"));
            return kNkMAIDResult_NoError;
        }
        if (dataType != kNkMAIDDataType_CallbackPtr || !data)
            return ResultUnexpectedDataType;
        slot->proc = as<NkMAIDCallback>(data)->pProc;
        slot->ref = as<NkMAIDCallback>(data)->refProc;
        line.insert(QStringLiteral("value"), QStringLiteral("installed"));
        return kNkMAIDResult_NoError;
    }

    switch (cap.type) {
    case kNkMAIDCapType_Boolean:
        if (dataType != kNkMAIDDataType_Boolean)
            return ResultUnexpectedDataType;
        // A boolean travels in the parameter itself: any non-null value sets 1.
        cap.value = data ? 1 : 0;
        line.insert(QStringLiteral("value"), int(cap.value));
        break;
    case kNkMAIDCapType_Unsigned:
    case CapTypeInteger: {
        ULONG value = 0;
        // An unsigned value travels in the parameter itself, while the pointer types are read
        // through it.
        if (dataType == kNkMAIDDataType_Unsigned)
            value = ULONG(data);
        else if ((dataType == kNkMAIDDataType_UnsignedPtr || dataType == kNkMAIDDataType_IntegerPtr) && data)
            value = *as<ULONG>(data);
        else
            return ResultUnexpectedDataType;
        // The value is journalled before the checks, so a refused write still shows what was
        // asked.
        line.insert(QStringLiteral("value"), qint64(value));
        // While the prohibit capability holds a non-zero value, only switching live view off is
        // accepted; a refused write leaves the value as it was and runs no afterSet.
        if (capId == kNkMAIDCapability_LiveViewStatus && value != 0 &&
            caps.value(kNkMAIDCapability_LiveViewProhibit).value != 0)
            return ResultDeviceBusy; // the camera refuses live view while prohibited
        cap.value = value;
        break;
    }
    case kNkMAIDCapType_Enum: {
        if (dataType != kNkMAIDDataType_EnumPtr || !data)
            return ResultUnexpectedDataType;
        const ULONG value = as<NkMAIDEnum>(data)->ulValue;
        line.insert(QStringLiteral("value"), qint64(value));
        const bool strings = cap.elementType == kNkMAIDArrayType_PackedString;
        // A packed string value is an index counted against the zero bytes in the list: a list of
        // two terminated strings accepts 0 and 1. Other enums accept only a listed value.
        const bool known = strings ? value < ULONG(cap.strings.count('\0')) : cap.values.contains(value);
        if (!known)
            return ResultValueOutOfBounds;
        cap.value = value;
        break;
    }
    case CapTypeRange: {
        if (dataType != kNkMAIDDataType_RangePtr || !data)
            return ResultUnexpectedDataType;
        const double value = as<NkMAIDRange>(data)->lfValue;
        line.insert(QStringLiteral("value"), value);
        // Both bounds are inclusive; a value outside them leaves the stored value unchanged.
        if (value < cap.range.lfLower || value > cap.range.lfUpper)
            return ResultValueOutOfBounds;
        cap.range.lfValue = value;
        break;
    }
    case CapTypePoint: {
        if (dataType != kNkMAIDDataType_PointPtr || !data)
            return ResultUnexpectedDataType;
        const NkMAIDPoint p = *as<NkMAIDPoint>(data);
        line.insert(QStringLiteral("value"), QJsonArray{p.x, p.y});
        // A point is stored with no bounds check; liveViewFrame keeps the zoom region inside the
        // sensor when it uses it.
        cap.point = p;
        break;
    }
    default:
        return ResultNotSupported;
    }
    // Reached only after a value was stored; every refusal above returns early.
    afterSet(object, before, cap);
    return kNkMAIDResult_NoError;
}

void World::afterSet(SimObject* object, const SimCap& before, const SimCap& after)
{
    // Only sources react; the camera's map is the one a source's writes change.
    if (object->kind != kNkMAIDObjectType_Source)
        return;
    SimCamera* camera = object->camera;
    switch (after.id) {
    // Any write arms the drive for the plan's number of frames, even one that leaves the direction
    // unchanged.
    case kNkMAIDCapability_DriveDirection:
        // Writing the direction starts the drive by the amount written before.
        camera->focusFramesLeft = camera->plan.liveView.focusDriveFrames;
        break;
    case kNkMAIDCapability_LiveViewStatus:
    case kNkMAIDCapability_Cap823C:
    case kNkMAIDCapability_Cap823D:
        // The change event is posted to the source and waits until it has an event procedure;
        // writing the same value again posts nothing.
        if (before.value != after.value)
            postEvent(object, kNkMAIDEvent_CapValueChange, after.id);
        break;
    default:
        break;
    }
}

QByteArray World::liveViewFrame(SimObject* source)
{
    SimCamera* camera = source->camera;
    const LiveViewSpec& lv = camera->plan.liveView;
    const CapMap& caps = camera->plan.caps;
    // Handed out again as it is, so that a reader's own cost per frame can be
    // measured without ours: no counter, countdown or lens drive moves on.
    if (lv.repeatFrame && !camera->heldFrame.isEmpty())
        return camera->heldFrame;
    ++camera->frames;
    // A raw frame from the plan is returned after the counter moves, but without zoom, focus or
    // countdown.
    if (!lv.raw.isEmpty())
        return lv.raw;

    FrameFields f;
    f.width = clampTo16(lv.width);
    f.height = clampTo16(lv.height);
    f.wholeWidth = clampTo16(lv.wholeWidth);
    f.wholeHeight = clampTo16(lv.wholeHeight);
    // Only the low 16 bits of the frame count fit, so it wraps after 65535.
    f.words[0] = quint16(camera->frames & 0xFFFF);

    const int percent = zoomPercent(caps.value(kNkMAIDCapability_LiveViewImageZoomRate).value);
    int zoomWidth = lv.wholeWidth;
    int zoomHeight = lv.wholeHeight;
    // The shown width is the frame width scaled up by the zoom share, capped at the sensor, and
    // the height is two thirds of it. A 640 wide frame at 50 percent on a 6000 by 4000 sensor
    // gives 1280 by 853.
    if (percent > 0) {
        zoomWidth = qMin(lv.wholeWidth, lv.width * 100 / percent);
        zoomHeight = qMin(lv.wholeHeight, zoomWidth * 2 / 3);
    }
    const NkMAIDPoint at = caps.value(kNkMAIDCapability_LiveViewZoomPosition).point;
    f.zoomWidth = clampTo16(zoomWidth);
    f.zoomHeight = lv.zoomHeightZero ? 0 : clampTo16(zoomHeight);
    // The position is clamped so the region stays on the sensor; with no zoom the region is the
    // whole sensor and both coordinates become 0.
    f.zoomX = clampTo16(qBound(0, int(at.x), lv.wholeWidth - zoomWidth));
    f.zoomY = clampTo16(qBound(0, int(at.y), lv.wholeHeight - zoomHeight));

    // Each frame uses up one frame of an armed lens drive.
    if (camera->focusFramesLeft > 0) {
        f.focusDriving = 1;
        --camera->focusFramesLeft;
    }
    // The countdown moves one entry per frame and then stays on its last entry; an empty list
    // gives index -1, whose value is 0.
    const int index = qMin(camera->countdownIndex, lv.countdown.size() - 1);
    f.countdown = clampTo16(lv.countdown.value(index));
    if (camera->countdownIndex < lv.countdown.size())
        ++camera->countdownIndex;

    // The picture names the camera and carries the frame number, so frames of different cameras
    // and times differ.
    const QByteArray jpeg = ImageMaker::jpeg(lv.width, lv.height,
                                             QStringLiteral("camera %1 frame").arg(camera->plan.id),
                                             camera->frames);
    const QByteArray frame = LiveViewFrame::build(lv.layout, f, jpeg, lv.frameBytes);
    // Holding the first frame built makes every later get of this camera return it unchanged.
    if (lv.repeatFrame)
        camera->heldFrame = frame;
    return frame;
}

} // namespace maidsim
