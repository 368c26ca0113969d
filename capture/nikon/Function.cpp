#include "Function.h"

#include "CallBack.h"
#include "cameradata.h"
#include "stageddata.h"
#include "maid/maidrecords.h"

#include <QtDebug>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {

// Completion records in the module's hands. One whose completion never comes
// (a transfer the end of the process cut short, a wait a failing step ended)
// stays listed here, so it is still reachable when the process ends.
QSet<CompletionRecord*>& recordsWithModule = *new QSet<CompletionRecord*>;

// Calls the object's entry function with CompletionProc and the record.
NKERROR issueWithCompletion(LPRefObj object, ULONG command, ULONG param, ULONG dataType,
                            NKPARAM data, CompletionRecord* record)
{
    recordsWithModule.insert(record);
    return object->entryPoint(object->object, command, param, dataType, data, CompletionProc,
                              record);
}

struct Issued {
    NKERROR immediate = kMaidGlue_NoEntryPoint;
    bool lastStepFailed = false; // only meaningful after a wait
    bool completed = false;      // the completion ran within the call or the wait
};

// One asynchronous step given to the module while a command is outstanding.
bool stepFails(LPRefObj object)
{
    if (!object->entryPoint)
        return true;
    const NKERROR r = object->entryPoint(nullptr, kNkMAIDCommand_Async, 0, kNkMAIDDataType_Null,
                                         0, nullptr, nullptr);
    return static_cast<ULONG>(r) > static_cast<ULONG>(kNkMAIDResult_Pending);
}

// Issues a command with CompletionProc and, unless the completion ran inside
// the call, steps the module until it runs or a step fails. The counter and
// the module's copy of the data are shared with the record, so a completion
// after a failed wait writes into memory that is still alive, and the
// caller's data only receives what a completion within the wait wrote.
Issued issueWaited(LPRefObj object, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                   bool waitOnlyIfAccepted, QByteArray* lent = nullptr)
{
    Issued out;
    auto counter = std::make_shared<ULONG>(0);
    auto staged = std::make_shared<StagedData>(command, param, dataType, data, lent);
    if (!staged->ok()) {
        out.immediate = kNkMAIDResult_OutOfMemory; // nothing issued
        return out;
    }
    auto* record = new CompletionRecord;
    record->doneCounter = counter.get();
    record->waitCounter = counter;
    record->stagedData = staged;
    if (object->entryPoint)
        out.immediate =
            issueWithCompletion(object, command, param, dataType, staged->data(), record);
    else
        delete record; // never handed to the module
    if (*counter == 0 && !(waitOnlyIfAccepted && out.immediate != kNkMAIDResult_NoError)) {
        do {
            out.lastStepFailed = stepFails(object);
            usleep(10000);
        } while (*counter == 0 && !out.lastStepFailed);
    }
    out.completed = *counter != 0;
    if (out.completed)
        staged->copyBack();
    else
        staged->keepWithCommand();
    return out;
}

BOOL waitedCommand(LPRefObj object, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                   QByteArray* lent = nullptr)
{
    const Issued issued = issueWaited(object, command, param, dataType, data, false, lent);
    if (issued.immediate != kNkMAIDResult_NoError)
        return 0;
    // A read whose wait a failing step ended has no answer yet: the caller's
    // record holds what it held before, and taking it for the module's would
    // hand on values (or a frame's bytes) that nobody wrote.
    return issued.completed || !maidWritesThroughData(command);
}

template <typename T> NKPARAM ptr(T* p) { return reinterpret_cast<NKPARAM>(p); }

} // namespace

BOOL Command_Async(LPRefObj object)
{
    if (!object->entryPoint)
        return 0;
    const NKERROR r = object->entryPoint(object->object, kNkMAIDCommand_Async, 0,
                                         kNkMAIDDataType_Null, 0, nullptr, nullptr);
    return r == kNkMAIDResult_NoError || r == kNkMAIDResult_Pending;
}

BOOL Command_CapGet(LPRefObj object, ULONG capId, ULONG dataType, NKPARAM data,
                    LPMAIDCompletionProc, NKREF)
{
    return waitedCommand(object, kNkMAIDCommand_CapGet, capId, dataType, data);
}

BOOL Command_CapSet(LPRefObj object, ULONG capId, ULONG dataType, NKPARAM data,
                    LPMAIDCompletionProc, NKREF)
{
    return waitedCommand(object, kNkMAIDCommand_CapSet, capId, dataType, data);
}

BOOL Command_CapGetArray(LPRefObj object, ULONG capId, ULONG dataType, NKPARAM data,
                         LPMAIDCompletionProc, NKREF)
{
    return waitedCommand(object, kNkMAIDCommand_CapGetArray, capId, dataType, data);
}

BOOL EnumChildren(LPRefObj object)
{
    return waitedCommand(object, kNkMAIDCommand_EnumChildren, 0, kNkMAIDDataType_Null, 0);
}

BOOL EnumCapabilities(LPRefObj object, ULONG* count, LPNkMAIDCapInfo* array,
                      LPMAIDCompletionProc, NKREF)
{
    // Counting and fetching go into locals: the caller's count and array are
    // often the record's own, which procedures running during the waits may
    // scan, so they change together or not at all.
    for (;;) {
        ULONG n = 0;
        const Issued counting = issueWaited(object, kNkMAIDCommand_GetCapCount, 0,
                                            kNkMAIDDataType_UnsignedPtr, ptr(&n), false);
        const NKERROR counted = counting.immediate;
        if (counted == kNkMAIDResult_RestartEnum)
            continue;
        if (counted != kNkMAIDResult_NoError)
            return counted == kNkMAIDResult_Pending;
        // A failing step ended the wait before the count came: nothing is
        // described, and the former descriptions (if any) stay.
        if (!counting.completed)
            return 0;
        auto* fetched = static_cast<LPNkMAIDCapInfo>(calloc(n ? n : 1, sizeof(NkMAIDCapInfo)));
        if (!fetched)
            return 0;
        const Issued fetch = issueWaited(object, kNkMAIDCommand_GetCapInfo, n,
                                         kNkMAIDDataType_CapInfoPtr, ptr(fetched), false);
        const NKERROR described = fetch.immediate;
        if (described == kNkMAIDResult_RestartEnum) {
            free(fetched);
            continue;
        }
        if (described != kNkMAIDResult_NoError && described != kNkMAIDResult_Pending) {
            free(fetched);
            return 0;
        }
        if (!fetch.completed) {
            // A failing step ended the wait: the descriptions never reached
            // the new array, which would describe nothing; the former stay.
            free(fetched);
            return 0;
        }
        LPNkMAIDCapInfo former = *array;
        *array = fetched;
        *count = n;
        free(former);
        return 1;
    }
}

LPNkMAIDCapInfo GetCapInfo(LPRefObj object, ULONG capId)
{
    if (!object || !object->capArray)
        return nullptr;
    for (ULONG i = 0; i < object->capCount; ++i)
        if (object->capArray[i].ulID == capId)
            return &object->capArray[i];
    return nullptr;
}

BOOL CheckCapabilityOperation(LPRefObj object, ULONG capId, ULONG operations)
{
    const LPNkMAIDCapInfo info = GetCapInfo(object, capId);
    return info && (info->ulOperations & operations) != 0;
}

namespace {

// The first description of capId when it has the type and allows get.
LPNkMAIDCapInfo readableOfType(LPRefObj object, ULONG capId, ULONG type)
{
    const LPNkMAIDCapInfo info = GetCapInfo(object, capId);
    if (!info || info->ulType != type || !(info->ulOperations & kNkMAIDCapOperation_Get))
        return nullptr;
    return info;
}

} // namespace

BOOL SetBoolCapability(LPRefObj object, ULONG capId, bool value)
{
    if (!readableOfType(object, capId, kNkMAIDCapType_Boolean))
        return 0;
    UCHAR current = 0;
    if (!Command_CapGet(object, capId, kNkMAIDDataType_BooleanPtr, ptr(&current)))
        return 0;
    // The descriptions may have been fetched anew during the get's wait.
    if (!CheckCapabilityOperation(object, capId, kNkMAIDCapOperation_Set))
        return 0;
    return Command_CapSet(object, capId, kNkMAIDDataType_Boolean, value ? 1 : 0);
}

BOOL SetUnsignedCapability(LPRefObj object, ULONG capId, ULONG value)
{
    if (!readableOfType(object, capId, kNkMAIDCapType_Unsigned))
        return 0;
    ULONG current = 0;
    if (!Command_CapGet(object, capId, kNkMAIDDataType_UnsignedPtr, ptr(&current)))
        return 0;
    if (current == value)
        return 0;
    if (!CheckCapabilityOperation(object, capId, kNkMAIDCapOperation_Set))
        return 0;
    return Command_CapSet(object, capId, kNkMAIDDataType_Unsigned, value);
}

BOOL GetArrayCapability(LPRefObj object, ULONG capId, LPNkMAIDArray array, QByteArray* reuse)
{
    if (!readableOfType(object, capId, kNkMAIDCapType_Array))
        return 0;
    if (!Command_CapGet(object, capId, kNkMAIDDataType_ArrayPtr, ptr(array)))
        return 0;
    if (!CheckCapabilityOperation(object, capId, kNkMAIDCapOperation_GetArray))
        return 0;
    const size_t bytes = size_t(array->ulElements) * array->wPhysicalBytes;
    void* buffer = nullptr;
    if (!reuse) {
        buffer = bytes ? malloc(bytes) : nullptr;
    } else if (bytes > 0 && bytes <= size_t(std::numeric_limits<int>::max())) {
        reuse->resize(int(bytes));
        buffer = reuse->data();
    }
    if (!buffer)
        return 0;
    array->pData = buffer;
    // A kept buffer is filled in place; a read whose wait ended before its
    // completion leaves it with the command and *reuse null (see StagedData).
    if (waitedCommand(object, kNkMAIDCommand_CapGetArray, capId, kNkMAIDDataType_ArrayPtr,
                      ptr(array), reuse))
        return 1;
    if (!reuse)
        free(buffer);
    array->pData = nullptr;
    return 0;
}

BOOL SelectItem(LPRefObj object, ULONG* itemId, QSet<ULONG>* taken, QList<ULONG>* passedOver)
{
    if (!object || !readableOfType(object, kNkMAIDCapability_Children, kNkMAIDCapType_Enum))
        return 0;
    NkMAIDEnum list;
    memset(&list, 0, sizeof list);
    if (!Command_CapGet(object, kNkMAIDCapability_Children, kNkMAIDDataType_EnumPtr, ptr(&list)))
        return 0;
    if (list.ulElements == 0 && taken)
        taken->clear();
    if (list.ulElements == 0 || list.wPhysicalBytes != 4)
        return 0;
    const ULONG capacity = list.ulElements;
    auto* ids = static_cast<ULONG*>(malloc(size_t(capacity) * 4));
    if (!ids)
        return 0;
    list.pData = ids;
    if (!Command_CapGetArray(object, kNkMAIDCapability_Children, kNkMAIDDataType_EnumPtr,
                             ptr(&list))) {
        free(ids);
        return 0;
    }
    const ULONG count = qMin(list.ulElements, capacity);
    if (taken) {
        QSet<ULONG> stillListed;
        for (ULONG i = 0; i < count; ++i) {
            if (taken->contains(ids[i]))
                stillListed.insert(ids[i]);
        }
        taken->swap(stillListed);
    }
    *itemId = 0;
    for (ULONG i = 0; i < count; ++i) {
        if (!taken || !taken->contains(ids[i])) {
            *itemId = ids[i];
            break;
        }
        if (passedOver)
            passedOver->append(ids[i]);
    }
    free(ids);
    return 1;
}

SLONG IssueProcess(LPRefObj object, ULONG capId)
{
    if (!GetCapInfo(object, capId)) {
        qDebug("IssueProcess GetCapInfo failed");
        // Any nonzero answer: the capture's caller takes 0 for a started shot.
        return kMaidGlue_NoProcess;
    }
    const Issued issued =
        issueWaited(object, kNkMAIDCommand_CapStart, capId, kNkMAIDDataType_Null, 0, true);
    if (issued.immediate != kNkMAIDResult_NoError) {
        qDebug("IssueProcess Command_CapStart err 0x%X", static_cast<unsigned>(issued.immediate));
        return issued.immediate;
    }
    return issued.lastStepFailed ? kMaidGlue_WaitFailed : 0;
}

BOOL IssueAcquire(CameraData* camera, LPRefObj dataObject, ULONG* counter)
{
    if (!CheckCapabilityOperation(dataObject, kNkMAIDCapability_DataProc,
                                  kNkMAIDCapOperation_Set)) {
        qDebug("IssueAcquire no CheckCapabilityOperation");
        return 0;
    }
    auto* transfer = new DataProcRecord;
    transfer->camera = camera;
    NkMAIDCallback callback = {reinterpret_cast<LPNKFUNC>(&DataProc), transfer};
    if (!Command_CapSet(dataObject, kNkMAIDCapability_DataProc, kNkMAIDDataType_CallbackPtr,
                        ptr(&callback))) {
        qDebug("IssueAcquire no Command_CapSet");
        delete transfer;
        return 0;
    }
    auto* record = new CompletionRecord;
    record->doneCounter = counter;
    record->dataProcRecord = transfer;
    NKERROR r = kMaidGlue_NoEntryPoint;
    if (dataObject->entryPoint)
        r = issueWithCompletion(dataObject, kNkMAIDCommand_CapStart, kNkMAIDCapability_Acquire,
                                kNkMAIDDataType_Null, 0, record);
    if (r == kNkMAIDResult_NoError || r == kNkMAIDResult_Pending)
        return 1;
    qDebug("IssueAcquire no Command_CapStart");
    // DataProc stays installed with the transfer as its reference, so the
    // transfer must outlive it, unless the object was closed meanwhile (a
    // procedure removed it during the wait above), which took DataProc away.
    // The completion record goes with the module when it was issued, since a
    // refused command may still complete.
    if (!dataObject->entryPoint) {
        delete record;
        if (dataObject->glueState == kRefObj_Removed)
            delete transfer;
    }
    return 0;
}

void CompletionProc(LPNkMAIDObject, ULONG command, ULONG param, ULONG, NKPARAM, NKREF reference,
                    NKERROR result)
{
    auto* record = static_cast<CompletionRecord*>(reference);
    if (command == kNkMAIDCommand_CapStart && param == kNkMAIDCapability_Capture)
        qDebug("Completed capture, result=%X", static_cast<unsigned>(result));
    if (!record)
        return;
    recordsWithModule.remove(record);
    if (record->doneCounter)
        ++*record->doneCounter;
    if (command == kNkMAIDCommand_CapStart && param == kNkMAIDCapability_Acquire &&
        record->dataProcRecord) {
        free(record->dataProcRecord->buffer);
        delete record->dataProcRecord;
    }
    delete record;
}
