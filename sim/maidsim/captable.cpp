/*
 * Builds the capabilities each kind of simulated object starts with, from static rows. Each row
 * becomes one SimCap whose value and default value both start at the row's value. Every map begins
 * with the shared procedure rows and then takes the kind's own rows, so a later row with the same
 * id would replace an earlier one. The source map then gets its enumeration lists, a packed-string
 * image size setting and the lens drive bounds. Each call builds a new map.
 */
#include "captable.h"

#include "simnumbers.h"

namespace maidsim {

namespace {

// Short names for the operation bits, so the tables can write a capability's allowed operations as
// a flag set such as G | S | A.
constexpr ULONG G = kNkMAIDCapOperation_Get;
constexpr ULONG S = kNkMAIDCapOperation_Set;
constexpr ULONG A = kNkMAIDCapOperation_GetArray;

// One capability as a table writes it: id, type, allowed operations, starting value and the text
// of its description.
struct Row {
    ULONG id;
    ULONG type;
    ULONG operations;
    quint32 value;
    const char* description;
};

// Callback capabilities that every object kind accepts; each map is started from these rows.
const Row kProcedures[] = {
    {kNkMAIDCapability_ProgressProc, CapTypeCallback, S, 0, "Progress procedure"},
    {kNkMAIDCapability_EventProc, CapTypeCallback, S, 0, "Event procedure"},
};

const Row kModule[] = {
    {kNkMAIDCapability_ModuleProc, CapTypeCallback, S, 0, "Module procedure"},
    {kNkMAIDCapability_Children, kNkMAIDCapType_Enum, G | A, 0, "Children"},
    {kNkMAIDCapability_ModuleMode, kNkMAIDCapType_Unsigned, G | S, 0, "Module mode"},
};

// The value column is the starting value, so the battery level reads 80 until something changes
// it.
const Row kSource[] = {
    {kNkMAIDCapability_Children, kNkMAIDCapType_Enum, G | A, 0, "Children"},
    {kNkMAIDCapability_Capture, CapTypeProcess, CapOperationStart, 0, "Capture"},
    {kNkMAIDCapability_BatteryLevel, CapTypeInteger, G, 80, "Battery level"},
    {kNkMAIDCapability_FlashMode, kNkMAIDCapType_Enum, G | S | A, 0, "Flash mode"},
    {kNkMAIDCapability_ExposureMode, kNkMAIDCapType_Enum, G | S | A, 0, "Exposure mode"},
    {kNkMAIDCapability_MeteringMode, kNkMAIDCapType_Enum, G | S | A, 0, "Metering mode"},
    {kNkMAIDCapability_FocusMode, kNkMAIDCapType_Enum, G | S | A, 1, "Focus mode"},
    {kNkMAIDCapability_PictureControl, kNkMAIDCapType_Enum, G | S | A, 1, "Picture control"},
    {kNkMAIDCapability_Cap818F, kNkMAIDCapType_Unsigned, G, 0, "Capture state"},
    {kNkMAIDCapability_Cap81AF, kNkMAIDCapType_Boolean, G | S, 0, "Bracketing hold"},
    {kNkMAIDCapability_Bracketing, kNkMAIDCapType_Unsigned, G, 0, "Bracketing"},
    {kNkMAIDCapability_CameraType, kNkMAIDCapType_Unsigned, G, 58, "Camera type"},
    {kNkMAIDCapability_Cap823C, kNkMAIDCapType_Unsigned, G | S, 0, "Remote control"},
    {kNkMAIDCapability_Cap823D, kNkMAIDCapType_Unsigned, G | S, 1, "Recording media"},
    {kNkMAIDCapability_LiveViewStatus, kNkMAIDCapType_Unsigned, G | S, 0, "Live view status"},
    {kNkMAIDCapability_LiveViewImageZoomRate, kNkMAIDCapType_Enum, G | S | A, 0, "Live view zoom rate"},
    {kNkMAIDCapability_GetLiveViewImage, kNkMAIDCapType_Array, G | A, 0, "Live view image"},
    {kNkMAIDCapability_LensDriveAmount, CapTypeRange, G | S, 0, "Lens drive amount"},
    {kNkMAIDCapability_DriveDirection, kNkMAIDCapType_Unsigned, G | S, 0, "Drive direction"},
    {kNkMAIDCapability_LiveViewZoomPosition, CapTypePoint, G | S, 0, "Live view zoom position"},
    {kNkMAIDCapability_LiveViewProhibit, kNkMAIDCapType_Unsigned, G, 0, "Live view prohibit"},
};

const Row kItem[] = {
    {kNkMAIDCapability_Children, kNkMAIDCapType_Enum, G | A, 0, "Children"},
};

const Row kData[] = {
    {kNkMAIDCapability_DataProc, CapTypeCallback, S, 0, "Data procedure"},
    {kNkMAIDCapability_Acquire, CapTypeProcess, CapOperationStart, 0, "Acquire"},
    {kNkMAIDCapability_SingleDualImage, kNkMAIDCapType_Unsigned, G, 0, "Single or dual image"},
};

// 32-bit enumerations of the default camera: capability, values.
struct EnumRow {
    ULONG id;
    QList<quint32> values;
};

// Each id here also has a row in kSource, so assigning through operator[] fills an existing entry
// rather than creating a bare one.
const EnumRow kSourceEnums[] = {
    {kNkMAIDCapability_FlashMode, {0, 1, 2}},
    {kNkMAIDCapability_ExposureMode, {0, 1, 2, 3}},
    {kNkMAIDCapability_MeteringMode, {0, 1, 2}},
    {kNkMAIDCapability_FocusMode, {0, 1, 2}},
    {kNkMAIDCapability_PictureControl, {1, 2, 3, 4, 101, 201}},
    {kNkMAIDCapability_LiveViewImageZoomRate, {0, 1, 2, 3, 4, 5}},
};

// N is deduced from the array, so each table is walked whole with no separate count to keep in
// step.
template <size_t N>
void addRows(CapMap& caps, const Row (&rows)[N])
{
    for (const Row& row : rows) {
        SimCap cap;
        cap.id = row.id;
        cap.type = row.type;
        cap.operations = row.operations;
        cap.value = row.value;
        // The default keeps the table's value while value itself may later be changed by a control
        // command.
        cap.defaultValue = row.value;
        cap.description = QString::fromLatin1(row.description);
        caps.insert(cap.id, cap);
    }
}

} // namespace

CapMap moduleCapabilities()
{
    CapMap caps;
    addRows(caps, kProcedures);
    addRows(caps, kModule);
    return caps;
}

CapMap sourceCapabilities()
{
    CapMap caps;
    addRows(caps, kProcedures);
    addRows(caps, kSource);
    for (const EnumRow& row : kSourceEnums)
        caps[row.id].values = row.values;
    // No row carries this id, so operator[] creates the entry and every field is set by hand here.
    SimCap& sizes = caps[kImageSizeCapability];
    sizes.id = kImageSizeCapability;
    sizes.type = kNkMAIDCapType_Enum;
    sizes.operations = G | S | A;
    sizes.elementType = kNkMAIDArrayType_PackedString;
    // The explicit length keeps the embedded NULs: 6 + 7 + 6 = 19 bytes; without it the array
    // would stop at the first NUL and hold only "Large".
    sizes.strings = QByteArray("Large\0Medium\0Small\0", 19);
    sizes.description = QStringLiteral("Image size");
    // The row already gave the type and starting value; only the bounds of the range are added
    // here.
    SimCap& lens = caps[kNkMAIDCapability_LensDriveAmount];
    lens.range.lfLower = 0;
    lens.range.lfUpper = 32767;
    return caps;
}

// Item and data maps follow the same pattern: procedures first, then the kind's own rows.
CapMap itemCapabilities()
{
    CapMap caps;
    addRows(caps, kProcedures);
    addRows(caps, kItem);
    return caps;
}

CapMap dataCapabilities()
{
    CapMap caps;
    addRows(caps, kProcedures);
    addRows(caps, kData);
    return caps;
}

} // namespace maidsim
