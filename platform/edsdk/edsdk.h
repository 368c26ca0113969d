// Our own declarations of the camera SDK that the Canon back end links against.
//
// Written from what the back end needs of the SDK: the calls it makes, the ids
// and codes it sends and reads, and the records the SDK fills in. Every call
// returns an EdsError, EDS_ERR_OK (0) meaning success. Values the back end
// never looks at are ours to choose; the simulator in sim/edsdksim implements
// exactly these declarations.
//
// References are opaque, pointer-sized handles owned by the SDK. A reference
// handed out by the SDK (camera list, camera, directory item, stream, live-view
// image) is given back with EdsRelease once the caller is done with it.
//
// Handlers are called on the thread that called into the SDK, from inside SDK
// calls only (above all EdsGetEvent and EdsDownload), with the context pointer
// given at registration. Registering a handler again on the same object
// replaces the earlier handler and context; a null context keeps the handler
// registered but tells the back end to ignore what it receives.
#ifndef KL_PLATFORM_EDSDK_H
#define KL_PLATFORM_EDSDK_H

#include <stdint.h>

// File URLs for EdsCreateFileStreamEx come from the CF stand-in (platform/cf);
// the same typedef there names the same type.
typedef const struct __CFURL* CFURLRef;

#ifdef __cplusplus
extern "C" {
#endif

// ---- basic types ---------------------------------------------------------

typedef void EdsVoid;
typedef int32_t EdsBool;  // 0 false, anything else true
typedef char EdsChar;
typedef int8_t EdsInt8;
typedef uint8_t EdsUInt8;
typedef int16_t EdsInt16;
typedef uint16_t EdsUInt16;
typedef int32_t EdsInt32;
typedef uint32_t EdsUInt32;
typedef int64_t EdsInt64;
typedef uint64_t EdsUInt64;
typedef float EdsFloat;
typedef double EdsDouble;

typedef EdsUInt32 EdsError;
typedef EdsUInt32 EdsPropertyID;
typedef EdsUInt32 EdsCameraCommand;
typedef EdsUInt32 EdsCameraStatusCommand;
typedef EdsUInt32 EdsPropertyEvent;
typedef EdsUInt32 EdsObjectEvent;
typedef EdsUInt32 EdsStateEvent;

// ---- references ------------------------------------------------------------

typedef struct __EdsObject* EdsBaseRef;
typedef EdsBaseRef EdsCameraListRef;
typedef EdsBaseRef EdsCameraRef;
typedef EdsBaseRef EdsVolumeRef;
typedef EdsBaseRef EdsDirectoryItemRef;
typedef EdsBaseRef EdsStreamRef;
typedef EdsBaseRef EdsImageRef;
typedef EdsBaseRef EdsEvfImageRef;

// ---- data types of properties (as EdsGetPropertySize reports them) --------

typedef enum {
    kEdsDataType_Unknown = 0,
    kEdsDataType_Bool = 1,
    kEdsDataType_String = 2,
    kEdsDataType_Int32 = 8,
    kEdsDataType_UInt32 = 9,
    kEdsDataType_ByteBlock = 14,
    kEdsDataType_Point = 20,
    kEdsDataType_Rect = 21,
    kEdsDataType_Int32_Array = 30,
    kEdsDataType_UInt32_Array = 31
} EdsDataType;

// ---- records ---------------------------------------------------------------

typedef struct {
    EdsInt32 x;
    EdsInt32 y;
} EdsPoint;

typedef struct {
    EdsInt32 width;
    EdsInt32 height;
} EdsSize;

typedef struct {
    EdsPoint point;
    EdsSize size;
} EdsRect;

enum { kEdsMaxNameLength = 256, kEdsMaxPropertyValues = 128 };

// A camera as the camera list shows it. The description is NUL-terminated
// UTF-8 within its 256 bytes. A device sub-type of 0 marks a legacy camera.
typedef struct {
    EdsChar portName[kEdsMaxNameLength];
    EdsChar deviceDescription[kEdsMaxNameLength];
    EdsUInt32 deviceSubType;
} EdsDeviceInfo;

// A file on the camera, announced by kEdsObjectEvent_DirItemRequestTransfer.
// The file name is NUL-terminated within its 256 bytes.
typedef struct {
    EdsUInt32 size;
    EdsBool isFolder;
    EdsChar fileName[kEdsMaxNameLength];
} EdsDirectoryItemInfo;

// The values a property allows: count of them, at most 128, in values.
// A count outside 0..128 is the SDK's fault; readers clamp it.
typedef struct {
    EdsInt32 count;
    EdsInt32 values[kEdsMaxPropertyValues];
} EdsPropertyDesc;

// Host storage announced to the camera before shots are saved to the host.
typedef struct {
    EdsInt32 numberOfFreeClusters;
    EdsInt32 bytesPerSector;
    EdsBool reset;
} EdsCapacity;

// ---- property ids ----------------------------------------------------------

enum {
    kEdsPropID_ProductName = 0x00000002,
    kEdsPropID_FirmwareVersion = 0x00000007,  // text, up to 32 bytes
    kEdsPropID_SaveTo = 0x0000000B,           // 2 = host computer
    kEdsPropID_ImageQuality = 0x00000100,
    kEdsPropID_AEMode = 0x00000400,
    kEdsPropID_DriveMode = 0x00000401,
    kEdsPropID_ISOSpeed = 0x00000402,
    kEdsPropID_Av = 0x00000405,
    kEdsPropID_Tv = 0x00000406,
    kEdsPropID_Evf_OutputDevice = 0x00000500,  // bit set; 2 = host computer
    kEdsPropID_Evf_Mode = 0x00000501,          // 0 = live view off
    kEdsPropID_Evf_DepthOfFieldPreview = 0x00000504,
    kEdsPropID_Evf_Zoom = 0x00000507,          // 1 whole frame, 5 zoomed
    kEdsPropID_Evf_ZoomPosition = 0x00000508,  // EdsPoint, 8 bytes
    kEdsPropID_Evf_AFMode = 0x0000050E
};

enum {
    kEdsSaveTo_Camera = 1,
    kEdsSaveTo_Host = 2,
    kEdsSaveTo_Both = 3
};

enum {
    kEdsEvfOutputDevice_TFT = 1,
    kEdsEvfOutputDevice_PC = 2
};

enum {
    kEdsEvfZoom_Fit = 1,
    kEdsEvfZoom_x5 = 5
};

// ---- commands --------------------------------------------------------------

enum {
    kEdsCameraCommand_TakePicture = 0x00000000,
    kEdsCameraCommand_ExtendShutDownTimer = 0x00000001,
    kEdsCameraCommand_PressShutterButton = 0x00000004,
    kEdsCameraCommand_EvfStarted = 0x00000102,  // sent after live view was switched on
    kEdsCameraCommand_DriveLensEvf = 0x00000103
};

// Parameters of kEdsCameraCommand_PressShutterButton.
enum {
    kEdsCameraCommand_ShutterButton_OFF = 0x00000000,
    kEdsCameraCommand_ShutterButton_Halfway_NonAF = 0x00010001,
    kEdsCameraCommand_ShutterButton_Completely_NonAF = 0x00010003
};

// Parameters of kEdsCameraCommand_DriveLensEvf: near steps 1..3, far steps
// 0x8001..0x8003.
enum {
    kEdsEvfDriveLens_Near1 = 0x00000001,
    kEdsEvfDriveLens_Near2 = 0x00000002,
    kEdsEvfDriveLens_Near3 = 0x00000003,
    kEdsEvfDriveLens_Far1 = 0x00008001,
    kEdsEvfDriveLens_Far2 = 0x00008002,
    kEdsEvfDriveLens_Far3 = 0x00008003
};

enum {
    kEdsCameraStatusCommand_UILock = 0x00000000,
    kEdsCameraStatusCommand_UIUnLock = 0x00000001
};

// ---- events ----------------------------------------------------------------

enum {
    kEdsPropertyEvent_All = 0x00000100,
    kEdsPropertyEvent_PropertyChanged = 0x00000101,
    kEdsPropertyEvent_PropertyDescChanged = 0x00000102
};

enum {
    kEdsObjectEvent_All = 0x00000200,
    kEdsObjectEvent_DirItemCreated = 0x00000204,
    kEdsObjectEvent_DirItemRequestTransfer = 0x00000208
};

enum {
    kEdsStateEvent_All = 0x00000300,
    kEdsStateEvent_Shutdown = 0x00000301,
    kEdsStateEvent_JobStatusChanged = 0x00000302,
    kEdsStateEvent_WillSoonShutDown = 0x00000303,
    kEdsStateEvent_ShutDownTimerUpdate = 0x00000304,
    kEdsStateEvent_CaptureError = 0x00000305,  // also raised by the host side when a download fails
    kEdsStateEvent_InternalError = 0x00000306
};

// ---- streams and progress ----------------------------------------------------

typedef enum {
    kEdsFileCreateDisposition_CreateNew = 0,
    kEdsFileCreateDisposition_CreateAlways = 1,  // replaces an existing file
    kEdsFileCreateDisposition_OpenExisting = 2,
    kEdsFileCreateDisposition_OpenAlways = 3,
    kEdsFileCreateDisposition_TruncateExisting = 4
} EdsFileCreateDisposition;

typedef enum {
    kEdsAccess_Read = 0,
    kEdsAccess_Write = 1,
    kEdsAccess_ReadWrite = 2
} EdsAccess;

typedef enum {
    kEdsProgressOption_NoReport = 0,
    kEdsProgressOption_Done = 1,
    kEdsProgressOption_Periodically = 2
} EdsProgressOption;

// ---- results -----------------------------------------------------------------

enum {
    EDS_ERR_OK = 0x00000000,
    EDS_ERR_UNIMPLEMENTED = 0x00000001,
    EDS_ERR_INTERNAL_ERROR = 0x00000002,  // also what a legacy camera answers to a session open
    EDS_ERR_MEM_ALLOC_FAILED = 0x00000003,
    EDS_ERR_INVALID_PARAMETER = 0x00000010,
    EDS_ERR_INVALID_HANDLE = 0x00000011,
    EDS_ERR_INVALID_POINTER = 0x00000012,
    EDS_ERR_FILE_IO_ERROR = 0x00000020,
    EDS_ERR_DEVICE_NOT_FOUND = 0x00000030,
    EDS_ERR_DEVICE_BUSY = 0x00000031,
    EDS_ERR_SESSION_NOT_OPEN = 0x00000032,
    EDS_ERR_COMM_DISCONNECTED = 0x00000033,
    EDS_ERR_NOT_SUPPORTED = 0x00000040,
    EDS_ERR_PROPERTIES_UNAVAILABLE = 0x00000041,
    EDS_ERR_OBJECT_NOTREADY = 0x0000A102  // no live-view frame ready yet
};

// ---- handlers ----------------------------------------------------------------

typedef EdsError (*EdsCameraAddedHandler)(EdsVoid* inContext);
typedef EdsError (*EdsObjectEventHandler)(EdsObjectEvent inEvent, EdsBaseRef inRef, EdsVoid* inContext);
typedef EdsError (*EdsPropertyEventHandler)(EdsPropertyEvent inEvent, EdsPropertyID inPropertyID,
                                            EdsUInt32 inParam, EdsVoid* inContext);
typedef EdsError (*EdsStateEventHandler)(EdsStateEvent inEvent, EdsUInt32 inParam, EdsVoid* inContext);
typedef EdsError (*EdsProgressCallback)(EdsUInt32 inPercent, EdsVoid* inContext, EdsBool* outCancel);

// ---- SDK life ------------------------------------------------------------------

EdsError EdsInitializeSDK(void);
EdsError EdsTerminateSDK(void);
EdsError EdsSetCameraAddedHandler(EdsCameraAddedHandler inHandler, EdsVoid* inContext);
// Delivers pending events by calling the registered handlers before it returns.
EdsError EdsGetEvent(void);

// ---- references ----------------------------------------------------------------

// Drops one reference; the object goes away with its last one.
EdsError EdsRelease(EdsBaseRef inRef);
EdsError EdsGetChildCount(EdsBaseRef inRef, EdsUInt32* outCount);
// The child is a new reference for the caller to release.
EdsError EdsGetChildAtIndex(EdsBaseRef inRef, EdsInt32 inIndex, EdsBaseRef* outRef);

// ---- cameras and sessions --------------------------------------------------------

// The list is a new reference for the caller to release.
EdsError EdsGetCameraList(EdsCameraListRef* outCameraListRef);
EdsError EdsGetDeviceInfo(EdsCameraRef inCameraRef, EdsDeviceInfo* outDeviceInfo);
EdsError EdsOpenSession(EdsCameraRef inCameraRef);
EdsError EdsCloseSession(EdsCameraRef inCameraRef);
EdsError EdsSendCommand(EdsCameraRef inCameraRef, EdsCameraCommand inCommand, EdsInt32 inParam);
EdsError EdsSendStatusCommand(EdsCameraRef inCameraRef, EdsCameraStatusCommand inStatusCommand,
                              EdsInt32 inParam);
EdsError EdsSetCapacity(EdsCameraRef inCameraRef, EdsCapacity inCapacity);

EdsError EdsSetObjectEventHandler(EdsCameraRef inCameraRef, EdsObjectEvent inEvent,
                                  EdsObjectEventHandler inHandler, EdsVoid* inContext);
EdsError EdsSetPropertyEventHandler(EdsCameraRef inCameraRef, EdsPropertyEvent inEvent,
                                    EdsPropertyEventHandler inHandler, EdsVoid* inContext);
EdsError EdsSetCameraStateEventHandler(EdsCameraRef inCameraRef, EdsStateEvent inEvent,
                                       EdsStateEventHandler inHandler, EdsVoid* inContext);

// ---- properties ------------------------------------------------------------------

// Works on a camera or on a live-view image reference (zoom, zoom position).
EdsError EdsGetPropertySize(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam,
                            EdsDataType* outDataType, EdsUInt32* outSize);
// Writes at most inPropertySize bytes to outPropertyData.
EdsError EdsGetPropertyData(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam,
                            EdsUInt32 inPropertySize, EdsVoid* outPropertyData);
EdsError EdsSetPropertyData(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam,
                            EdsUInt32 inPropertySize, const EdsVoid* inPropertyData);
EdsError EdsGetPropertyDesc(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsPropertyDesc* outPropertyDesc);

// ---- download ----------------------------------------------------------------------

EdsError EdsGetDirectoryItemInfo(EdsDirectoryItemRef inDirItemRef, EdsDirectoryItemInfo* outDirItemInfo);
// The stream is a new reference for the caller to release; releasing it closes the file.
EdsError EdsCreateFileStreamEx(CFURLRef inURL, EdsFileCreateDisposition inCreateDisposition,
                               EdsAccess inDesiredAccess, EdsStreamRef* outStream);
// The callback is called from inside EdsDownload on the caller's thread.
EdsError EdsSetProgressCallback(EdsBaseRef inRef, EdsProgressCallback inProgressCallback,
                                EdsProgressOption inProgressOption, EdsVoid* inContext);
EdsError EdsDownload(EdsDirectoryItemRef inDirItemRef, EdsUInt32 inReadSize, EdsStreamRef outStream);
EdsError EdsDownloadComplete(EdsDirectoryItemRef inDirItemRef);
EdsError EdsDownloadCancel(EdsDirectoryItemRef inDirItemRef);

// ---- live view and memory streams -----------------------------------------------------

// A memory stream grows as data is written to it; inBufferSize is a hint (0 is fine).
EdsError EdsCreateMemoryStream(EdsUInt64 inBufferSize, EdsStreamRef* outStream);
EdsError EdsCreateEvfImageRef(EdsStreamRef inStreamRef, EdsEvfImageRef* outEvfImageRef);
// EDS_ERR_OBJECT_NOTREADY while the camera has no frame ready.
EdsError EdsDownloadEvfImage(EdsCameraRef inCameraRef, EdsEvfImageRef inEvfImageRef);
EdsError EdsGetLength(EdsStreamRef inStreamRef, EdsUInt64* outLength);
// The pointer stays valid until the stream is released or written again.
EdsError EdsGetPointer(EdsStreamRef inStreamRef, EdsVoid** outPointer);

#ifdef __cplusplus
}
#endif

#endif  // KL_PLATFORM_EDSDK_H
