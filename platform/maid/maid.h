/*
 * MAID module interface: the calls, records and numbers that the Nikon back end
 * and the simulated module exchange through a module's single entry function.
 *
 * Written for this project; 64-bit clean. Object references, command data,
 * client references and the callback record are pointer-sized. Records the
 * module fills are in the host's byte order. Nothing here allocates: whoever
 * passes a record owns it, except where a comment below says otherwise.
 */
#ifndef KL_PLATFORM_MAID_H
#define KL_PLATFORM_MAID_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types --------------------------------------------------------- */

typedef int32_t SLONG;
typedef uint32_t ULONG;
typedef int16_t SWORD;
typedef uint16_t UWORD;
typedef uint8_t UCHAR;
typedef int BOOL; /* glue booleans: 1 or 0 */
typedef void* LPVOID;

typedef SLONG NKERROR;     /* MAID result */
typedef uintptr_t NKPARAM; /* command data: a value or a pointer, as the data type says */
typedef void* NKREF;       /* client reference handed back to a procedure unchanged */

/* ---- Object record ------------------------------------------------------- */

/*
 * One MAID object as the module sees it. The client allocates it and sets
 * refClient before the open (command 1); the module fills the rest during the
 * open and keeps its own state behind refModule until the close (command 2).
 * The client frees it after a successful close.
 */
typedef struct tagNkMAIDObject {
    ULONG ulType;    /* one of eNkMAIDObjectType */
    ULONG ulID;      /* the id under which the parent lists it */
    NKREF refClient; /* the client's record for this object */
    NKREF refModule; /* the module's own state; the client never touches it */
} NkMAIDObject, *LPNkMAIDObject;

enum eNkMAIDObjectType {
    kNkMAIDObjectType_Module = 1,
    kNkMAIDObjectType_Source = 2,
    kNkMAIDObjectType_Item = 3,
    kNkMAIDObjectType_DataObj = 4
};

/* ---- Procedures ---------------------------------------------------------- */

/* Called once for every command issued with it, when the command has finished:
 * inside that command's call or inside a later call of the entry function. */
typedef void (*LPNKFUNC)(void);
typedef void (*LPMAIDCompletionProc)(LPNkMAIDObject pObject, ULONG ulCommand, ULONG ulParam,
                                     ULONG ulDataType, NKPARAM data, NKREF refComplete,
                                     NKERROR nResult);

/* The module's one exported function ("MAIDEntryPoint"). pObject is null only
 * for the open of the module object itself. */
typedef NKERROR (*LPMAIDEntryPointProc)(LPNkMAIDObject pObject, ULONG ulCommand, ULONG ulParam,
                                        ULONG ulDataType, NKPARAM data,
                                        LPMAIDCompletionProc pfnComplete, NKREF refComplete);

#define MAID_ENTRY_POINT_NAME "MAIDEntryPoint"

/* Installed as capability 3 of an object. ulParam: a child id for events 0 and
 * 1, a capability id for event 6. */
typedef void (*LPMAIDEventProc)(NKREF refClient, ULONG ulEvent, ULONG ulParam);

/* Installed as capability 2 of an object. */
typedef void (*LPMAIDProgressProc)(ULONG ulCommand, ULONG ulParam, NKREF refProc, ULONG ulDone,
                                   ULONG ulTotal);

/* Installed as capability 4 of a data object. pDataInfo points to an
 * NkMAIDFileInfo (see below); pData to the chunk. The pointed-to memory is the
 * module's and is valid only during the call. */
typedef NKERROR (*LPMAIDDataProc)(NKREF refClient, LPVOID pDataInfo, LPVOID pData);

/* Data of a procedure capability set with data type 13. It needs to live only
 * for the set call; the module copies both members. */
typedef struct tagNkMAIDCallback {
    LPNKFUNC pProc;  /* one of the procedure types above, cast */
    NKREF refProc;   /* handed back to the procedure as its reference */
} NkMAIDCallback, *LPNkMAIDCallback;

/* ---- Commands (second argument of the entry function) -------------------- */

enum eNkMAIDCommand {
    kNkMAIDCommand_Async = 0,        /* one asynchronous step; procedures run here */
    kNkMAIDCommand_Open = 1,         /* ulParam: child id; data type 17, the new object */
    kNkMAIDCommand_Close = 2,
    kNkMAIDCommand_GetCapCount = 3,  /* data type 6, pointer to the count */
    kNkMAIDCommand_GetCapInfo = 4,   /* ulParam: the count; data type 18, the array */
    kNkMAIDCommand_CapStart = 5,     /* ulParam: the process capability */
    kNkMAIDCommand_CapSet = 6,
    kNkMAIDCommand_CapGet = 7,
    kNkMAIDCommand_CapGetArray = 9,
    kNkMAIDCommand_EnumChildren = 13
};

/* ---- Data types (fourth argument) ---------------------------------------- */

enum eNkMAIDDataType {
    kNkMAIDDataType_Null = 0,         /* no data; with a procedure capability: remove it */
    kNkMAIDDataType_Boolean = 1,      /* 0 or 1 in the data argument itself */
    kNkMAIDDataType_Unsigned = 3,     /* a ULONG in the data argument itself */
    kNkMAIDDataType_BooleanPtr = 4,   /* UCHAR* */
    kNkMAIDDataType_IntegerPtr = 5,   /* SLONG* */
    kNkMAIDDataType_UnsignedPtr = 6,  /* ULONG* */
    kNkMAIDDataType_PointPtr = 8,     /* NkMAIDPoint* */
    kNkMAIDDataType_CallbackPtr = 13, /* NkMAIDCallback* */
    kNkMAIDDataType_RangePtr = 14,    /* NkMAIDRange* */
    kNkMAIDDataType_ArrayPtr = 15,    /* NkMAIDArray* */
    kNkMAIDDataType_EnumPtr = 16,     /* NkMAIDEnum* */
    kNkMAIDDataType_ObjectPtr = 17,   /* NkMAIDObject* */
    kNkMAIDDataType_CapInfoPtr = 18   /* NkMAIDCapInfo[] */
};

/* ---- Capability descriptions --------------------------------------------- */

enum eNkMAIDCapType {
    kNkMAIDCapType_Boolean = 1,
    kNkMAIDCapType_Unsigned = 3,
    kNkMAIDCapType_Array = 11,
    kNkMAIDCapType_Enum = 12
};

enum eNkMAIDCapOperation {
    kNkMAIDCapOperation_Get = 0x2,
    kNkMAIDCapOperation_Set = 0x4,
    kNkMAIDCapOperation_GetArray = 0x8
};

#define NKMAID_CAP_DESCRIPTION_SIZE 256

/* One capability description, as the module writes it for command 4. The
 * client reads ulID, ulType and ulOperations; the rest is informative. */
typedef struct tagNkMAIDCapInfo {
    ULONG ulID;
    ULONG ulType;       /* eNkMAIDCapType */
    ULONG ulVisibility;
    ULONG ulOperations; /* eNkMAIDCapOperation bits */
    char szDescription[NKMAID_CAP_DESCRIPTION_SIZE];
} NkMAIDCapInfo, *LPNkMAIDCapInfo;

/* ---- Value records -------------------------------------------------------- */

/* Array capability (data type 15). A get fills everything but pData; for a
 * get-array the client sets pData to a buffer of ulElements * wPhysicalBytes
 * bytes that it owns. */
typedef struct tagNkMAIDArray {
    ULONG ulType;
    ULONG ulElements;
    UWORD wPhysicalBytes; /* bytes per element */
    UWORD wLogicalBits;
    LPVOID pData;
} NkMAIDArray, *LPNkMAIDArray;

enum eNkMAIDArrayType {
    kNkMAIDArrayType_Unsigned = 2, /* 32-bit values */
    kNkMAIDArrayType_PackedString = 7
};

/* Enumeration capability (data type 16). A get fills everything but pData;
 * for a get-array the client sets pData to its own buffer of ulElements *
 * wPhysicalBytes bytes. For packed strings ulElements is the total byte length
 * of the strings. A set writes ulValue. */
typedef struct tagNkMAIDEnum {
    ULONG ulType;     /* eNkMAIDArrayType */
    ULONG ulElements;
    ULONG ulValue;    /* current value */
    ULONG ulDefault;
    SWORD wPhysicalBytes;
    UWORD wReserved;
    LPVOID pData;
} NkMAIDEnum, *LPNkMAIDEnum;

/* Range capability (data type 14); lfValue is the capability's value. */
typedef struct tagNkMAIDRange {
    double lfValue;
    double lfLower;
    double lfUpper;
    ULONG ulSteps;
    ULONG ulValueIndex;
} NkMAIDRange, *LPNkMAIDRange;

typedef struct tagNkMAIDPoint {
    SLONG x;
    SLONG y;
} NkMAIDPoint, *LPNkMAIDPoint;

typedef struct tagNkMAIDSize {
    ULONG w;
    ULONG h;
} NkMAIDSize, *LPNkMAIDSize;

typedef struct tagNkMAIDRect {
    SLONG x;
    SLONG y;
    ULONG w;
    ULONG h;
} NkMAIDRect, *LPNkMAIDRect;

/* ---- Data delivered to the data procedure --------------------------------- */

/* Information about one chunk of a data object's image, in the host's byte
 * order; the offsets are fixed (see the static checks below). */
typedef struct tagNkMAIDFileInfo {
    ULONG ulFlags;         /* eNkMAIDDataObjFlag bits */
    ULONG ulFileDataType;  /* eNkMAIDFileDataType */
    ULONG ulTotalLength;   /* whole file, bytes */
    ULONG ulStart;         /* offset of this chunk; informative */
    ULONG ulLength;        /* this chunk, bytes */
    UWORD wReserved;
    UWORD fRemoveObject;   /* nonzero: the module asks for the object's removal */
} NkMAIDFileInfo, *LPNkMAIDFileInfo;

enum eNkMAIDDataObjFlag {
    kNkMAIDDataObjFlag_Remove = 0x01, /* tested together with fRemoveObject */
    kNkMAIDDataObjType_File = 0x10    /* the delivery is file data */
};

enum eNkMAIDFileDataType {
    kNkMAIDFileDataType_JPEG = 1,
    kNkMAIDFileDataType_TIFF = 2,
    kNkMAIDFileDataType_Other = 3,
    kNkMAIDFileDataType_NEF = 4,
    kNkMAIDFileDataType_UserType = 0x100,
    kNkMAIDFileDataType_NDF = 0x101
};

/* ---- Events (second argument of an event procedure) ----------------------- */

enum eNkMAIDEvent {
    kNkMAIDEvent_AddChild = 0,         /* parameter: the new child's id */
    kNkMAIDEvent_RemoveChild = 1,      /* parameter: the child's id */
    kNkMAIDEvent_Reserved2 = 2,        /* ignored */
    kNkMAIDEvent_Reserved3 = 3,        /* ignored */
    kNkMAIDEvent_CapChange = 4,        /* the list of capabilities changed */
    kNkMAIDEvent_OrphanedChildren = 5,
    kNkMAIDEvent_CapValueChange = 6, /* parameter: the capability id */
    kNkMAIDEvent_AddPreviewImage = 0x107
};

/* ---- Results -------------------------------------------------------------- */

enum eNkMAIDResult {
    kNkMAIDResult_NoError = 0,
    kNkMAIDResult_Pending = 1,         /* accepted, still running */
    kNkMAIDResult_FileWriteError = -117, /* the data procedure could not open its file */
    kNkMAIDResult_OutOfMemory = -118,
    kNkMAIDResult_RestartEnum = -124   /* capability enumeration: start it over */
};

/* ---- Capabilities --------------------------------------------------------- */

enum eNkMAIDCapability {
    kNkMAIDCapability_ProgressProc = 2,        /* LPMAIDProgressProc, data type 13 */
    kNkMAIDCapability_EventProc = 3,           /* LPMAIDEventProc, data type 13 */
    kNkMAIDCapability_DataProc = 4,            /* LPMAIDDataProc, data objects */
    kNkMAIDCapability_ModuleProc = 5,          /* module object only; never installed here */
    kNkMAIDCapability_Children = 7,            /* enum of 4-byte child ids */
    kNkMAIDCapability_Capture = 17,            /* process */
    kNkMAIDCapability_Acquire = 20,            /* process: transfer a data object */
    kNkMAIDCapability_BatteryLevel = 0x31,     /* SLONG, data type 5 */
    kNkMAIDCapability_FlashMode = 0x35,
    kNkMAIDCapability_ModuleMode = 0x8101,     /* unsigned */
    kNkMAIDCapability_ExposureMode = 0x8111,
    kNkMAIDCapability_MeteringMode = 0x8116,
    kNkMAIDCapability_FocusMode = 0x8120,
    kNkMAIDCapability_FocusPreferredArea = 0x8122,
    kNkMAIDCapability_Cap814E = 0x814E,        /* shown as a hexadecimal word */
    kNkMAIDCapability_ColorAdjustment = 0x815E,
    kNkMAIDCapability_Cap818C = 0x818C,        /* shown as a number */
    kNkMAIDCapability_Cap818F = 0x818F,        /* read before a capture */
    kNkMAIDCapability_Cap81AF = 0x81AF,        /* boolean, written false before the bracketing read */
    kNkMAIDCapability_Bracketing = 0x81B3,     /* nonzero: bracketing on */
    kNkMAIDCapability_SingleDualImage = 0x81B5,/* data object: 0 one image, 1 two */
    kNkMAIDCapability_CameraType = 0x81D7,     /* unsigned model value of a source */
    kNkMAIDCapability_PictureControl = 0x822E,
    kNkMAIDCapability_Cap823C = 0x823C,        /* written 1 at selection */
    kNkMAIDCapability_Cap823D = 0x823D,        /* written 0 at selection */
    kNkMAIDCapability_LiveViewStatus = 0x823E, /* unsigned, 1 on */
    kNkMAIDCapability_LiveViewImageZoomRate = 0x823F, /* enum 0..5 */
    kNkMAIDCapability_GetLiveViewImage = 0x8247,     /* array of bytes: header + JPEG */
    kNkMAIDCapability_LensDriveAmount = 0x8248, /* range */
    kNkMAIDCapability_DriveDirection = 0x8249, /* unsigned: 1 for negative steps */
    kNkMAIDCapability_LiveViewZoomPosition = 0x824A, /* point */
    kNkMAIDCapability_LiveViewProhibit = 0x825E  /* unsigned bits; 0 allowed */
};

/* Id of the module object itself (the parameter of its open). */
#define NKMAID_MODULE_ID 0x8000

#ifdef __cplusplus
} /* extern "C" */

static_assert(offsetof(NkMAIDFileInfo, ulFlags) == 0, "file info layout");
static_assert(offsetof(NkMAIDFileInfo, ulFileDataType) == 4, "file info layout");
static_assert(offsetof(NkMAIDFileInfo, ulTotalLength) == 8, "file info layout");
static_assert(offsetof(NkMAIDFileInfo, ulLength) == 16, "file info layout");
static_assert(offsetof(NkMAIDFileInfo, fRemoveObject) == 22, "file info layout");
static_assert(sizeof(NkMAIDCallback) == 2 * sizeof(void*), "callback record is pointer-sized");
static_assert(offsetof(NkMAIDRange, lfValue) == 0, "range value comes first");
#endif

#endif /* KL_PLATFORM_MAID_H */
