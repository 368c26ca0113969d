// MAID commands of the back end and the waits for their completion.
//
// Every command goes through the record's entryPoint; a record without one
// issues nothing and counts as result -1000. A waited command gives the module
// asynchronous steps (each followed by a 10 ms sleep) until its completion has
// run or a step fails; a completion that arrives after the wait has ended is
// harmless (the record keeps the counter it writes alive, and the module
// worked on the record's copy of the data, or on a frame buffer the caller
// lent and has let go of, never on memory the caller still holds).
#ifndef KL_CAPTURE_NIKON_FUNCTION_H
#define KL_CAPTURE_NIKON_FUNCTION_H

#include "RefObj.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSet>

#include <memory>

class StagedData;

// Results the glue adds to the module's own.
enum {
    kMaidGlue_WaitFailed = -1,     // IssueProcess: a step failed before the completion
    kMaidGlue_NoEntryPoint = -1000, // nothing issued: the record has no entry function
    kMaidGlue_NoProcess = -1001     // IssueProcess: the object does not describe the process
};

// The transfer of one data object, the client reference of DataProc. Created
// by IssueAcquire; freed with its buffer by CompletionProc when the acquire
// completes. buffer is malloc'ed by DataProc and freed with free().
struct DataProcRecord {
    char* buffer = nullptr;
    ULONG received = 0;
    // Guarded: a released camera's record is deleted later, and a module may
    // still deliver to a transfer that outlives it.
    QPointer<CameraData> camera;
    ULONG total = 0;      // length the first chunk announced: the buffer's size
    bool refused = false; // a chunk ran past total: the rest of the delivery is refused
};

// Travels with every command issued with CompletionProc as its reference; the
// module owns it from the call on and CompletionProc frees it. A record that
// the module never completes is never freed, but stays reachable (with the
// transfer it carries) to the end of the process.
struct CompletionRecord {
    ULONG* doneCounter = nullptr;             // incremented once by the completion
    DataProcRecord* dataProcRecord = nullptr; // the acquire's transfer, else null
    std::shared_ptr<ULONG> waitCounter;       // a waiter's counter, owned with the waiter
    // The module's copy of a waited command's data, shared with the waiter,
    // which copies it back into the caller's memory after a completion within
    // its wait; a late completion leaves it to be freed with the record.
    std::shared_ptr<StagedData> stagedData;
};

BOOL Command_Async(LPRefObj object);

// Waited commands: 1 when the module's immediate answer was 0, except for a
// get whose wait a failing step ended before its completion, which answers 0
// (its data never came). Data written through a pointer is in place once the
// call returns 1. The last two arguments exist for the callers' convenience
// and are ignored.
BOOL Command_CapGet(LPRefObj object, ULONG capId, ULONG dataType, NKPARAM data,
                    LPMAIDCompletionProc proc = nullptr, NKREF ref = nullptr);
BOOL Command_CapSet(LPRefObj object, ULONG capId, ULONG dataType, NKPARAM data,
                    LPMAIDCompletionProc proc = nullptr, NKREF ref = nullptr);
BOOL Command_CapGetArray(LPRefObj object, ULONG capId, ULONG dataType, NKPARAM data,
                         LPMAIDCompletionProc proc = nullptr, NKREF ref = nullptr);
BOOL EnumChildren(LPRefObj object);

// Fetches the object's capability descriptions. Count and array are only
// written together, at the end of a successful fetch: *array then holds a new
// calloc'ed array of *count descriptions and the array it held before (null or
// an earlier fetch) is freed. Otherwise both stay as they were. 1 on success
// and when the module answers the count step with 1 (no descriptions are
// fetched then). 0 on failure, which includes a failing step that ended the
// wait for the count or for the descriptions before they came: an object
// being set up is then left without descriptions, while one fetched anew
// keeps its former ones.
BOOL EnumCapabilities(LPRefObj object, ULONG* count, LPNkMAIDCapInfo* array,
                      LPMAIDCompletionProc proc = nullptr, NKREF ref = nullptr);

// Borrowed pointer into object->capArray, valid until it is fetched again.
LPNkMAIDCapInfo GetCapInfo(LPRefObj object, ULONG capId);
BOOL CheckCapabilityOperation(LPRefObj object, ULONG capId, ULONG operations);

BOOL SetBoolCapability(LPRefObj object, ULONG capId, bool value);
// 1 only when the current value differed and the write succeeded.
BOOL SetUnsignedCapability(LPRefObj object, ULONG capId, ULONG value);
// On 1 array->pData is a malloc'ed buffer the caller frees; on 0 nothing is
// allocated and pData is null or as the caller left it. With `reuse` the
// elements go into *reuse instead (sized to them, its storage kept where it
// is large enough and not shared), pData points into it and nothing is to be
// freed; an array larger than a QByteArray holds is a failure. The module
// fills *reuse in place: after a read whose wait ended before its completion,
// *reuse is null, its storage going with the command.
BOOL GetArrayCapability(LPRefObj object, ULONG capId, LPNkMAIDArray array, QByteArray* reuse = nullptr);
// The first id that the object lists in capability 7, passing over the ids in
// *taken (when given); 0 in *itemId when none is left. Once the list has been
// read, the ids of *taken that it no longer holds are dropped from *taken (the
// module may give a later object such an id), and the ids passed over go to
// *passedOver (when given) in the list's order.
BOOL SelectItem(LPRefObj object, ULONG* itemId, QSet<ULONG>* taken = nullptr,
                QList<ULONG>* passedOver = nullptr);

// Starts a process capability and waits for it: 0 completed; the module's
// nonzero immediate answer as it is; kMaidGlue_WaitFailed; kMaidGlue_NoProcess.
SLONG IssueProcess(LPRefObj object, ULONG capId);

// Installs DataProc on the data object and starts its acquire without
// waiting; *counter is raised when the acquire completes, so it must live
// until then. 1 when started.
BOOL IssueAcquire(CameraData* camera, LPRefObj dataObject, ULONG* counter);

void CompletionProc(LPNkMAIDObject object, ULONG command, ULONG param, ULONG dataType,
                    NKPARAM data, NKREF reference, NKERROR result);

#endif // KL_CAPTURE_NIKON_FUNCTION_H
