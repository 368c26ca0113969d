#include "RefObj.h"

#include "CallBack.h"
#include "Function.h"
#include "cameradata.h"
#include "cf/cf.h"

#include <QtDebug>

#include <cstdlib>
#include <cstring>
#include <vector>

// Never destroyed: modules still open when the process ends keep their bundle.
QHash<tagRefObj*, __CFBundle*>& moduleMap = *new QHash<tagRefObj*, __CFBundle*>;

int Load_Module(LPRefObj module, const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    CFStringRef string = CFStringCreateWithBytes(
        nullptr, reinterpret_cast<const UInt8*>(utf8.constData()),
        static_cast<CFIndex>(strlen(utf8.constData())), kCFStringEncodingUTF8, false);
    CFBundleRef bundle = nullptr;
    if (CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, string,
                                                     kCFURLPOSIXPathStyle, false)) {
        bundle = CFBundleCreate(kCFAllocatorDefault, url);
        CFRelease(url);
    }
    CFRelease(string);
    if (!bundle) {
        qDebug("Can't CFBundleCreate");
        return -11;
    }
    if (!CFBundleLoadExecutable(bundle)) {
        qDebug("Can't CFBundleLoadExecutable");
        CFRelease(bundle);
        return -12;
    }
    const UInt8 name[] = MAID_ENTRY_POINT_NAME;
    CFStringRef symbol = CFStringCreateWithBytes(nullptr, name, sizeof name - 1,
                                                 kCFStringEncodingUTF8, false);
    void* entry = CFBundleGetFunctionPointerForName(bundle, symbol);
    CFRelease(symbol);
    if (!entry) {
        qDebug("Can't CFBundleGetFunctionPointerForName");
        CFRelease(bundle);
        return -13;
    }
    module->entryPoint = reinterpret_cast<LPMAIDEntryPointProc>(entry);
    // A record at a recycled address replaces the forgotten entry.
    moduleMap.insert(module, bundle);
    return 0;
}

void InitRefObj(LPRefObj module)
{
    module->object = nullptr;
    module->cameraData = nullptr;
    module->parent = nullptr;
    module->id = NKMAID_MODULE_ID;
    module->childCount = 0;
    module->children = nullptr;
    module->capCount = 0;
    module->capArray = nullptr;
}

namespace {

// Resizes parent's children array to n entries; false (array unchanged) when
// memory runs out. n == 0 frees it.
bool resizeChildren(LPRefObj parent, ULONG n)
{
    if (n == 0) {
        free(parent->children);
        parent->children = nullptr;
        return true;
    }
    void* grown = realloc(parent->children, n * sizeof(LPRefObj));
    if (!grown)
        return false;
    parent->children = static_cast<LPRefObj*>(grown);
    return true;
}

void freeRecord(LPRefObj object)
{
    free(object->object);
    free(object->capArray);
    free(object->children);
    free(object);
}

NKERROR sendClose(LPRefObj object)
{
    if (!object->entryPoint)
        return kMaidGlue_NoEntryPoint;
    return object->entryPoint(object->object, kNkMAIDCommand_Close, 0, kNkMAIDDataType_Null, 0,
                              nullptr, nullptr);
}

// Index of the exact record in parent's list, or -1.
long indexOf(LPRefObj parent, LPRefObj child)
{
    for (ULONG i = 0; parent->children && i < parent->childCount; ++i)
        if (parent->children[i] == child)
            return static_cast<long>(i);
    return -1;
}

bool installProc(LPRefObj object, ULONG capId, LPNKFUNC proc)
{
    if (!CheckCapabilityOperation(object, capId, kNkMAIDCapOperation_Set))
        return true;
    NkMAIDCallback callback = {proc, object};
    return Command_CapSet(object, capId, kNkMAIDDataType_CallbackPtr,
                          reinterpret_cast<NKPARAM>(&callback));
}

bool removeProc(LPRefObj object, ULONG capId)
{
    if (!CheckCapabilityOperation(object, capId, kNkMAIDCapOperation_Set))
        return true;
    return Command_CapSet(object, capId, kNkMAIDDataType_Null, 0);
}

// Closed and unlisted children, kept for ReleaseRemovedRecords. Never
// destroyed, so records left at exit stay reachable.
std::vector<LPRefObj>& removedRecords = *new std::vector<LPRefObj>;

enum class Removal {
    Done,     // closed, unlisted, set aside
    Declined, // a call deeper in the stack is adding or removing it (or one below): it finishes
    Refused   // the module refused a reset or a close; what is still open stays listed
};

void unlist(LPRefObj parent, LPRefObj child)
{
    const long at = indexOf(parent, child);
    if (at < 0)
        return;
    auto** rest = parent->childCount > 1
                      ? static_cast<LPRefObj*>(malloc((parent->childCount - 1) * sizeof(LPRefObj)))
                      : nullptr;
    if (parent->childCount > 1 && !rest) {
        // Shifting in place keeps the list right without new memory.
        memmove(parent->children + at, parent->children + at + 1,
                (parent->childCount - at - 1) * sizeof(LPRefObj));
    } else {
        ULONG k = 0;
        for (ULONG i = 0; i < parent->childCount; ++i)
            if (long(i) != at)
                rest[k++] = parent->children[i];
        free(parent->children);
        parent->children = rest;
    }
    --parent->childCount;
}

// A closed record that code deeper in the stack may still hold: nothing can
// reach the module, the back end or a camera through it any more.
void setAside(LPRefObj object)
{
    // A camera still bound loses its source now, not when the record is
    // freed: its operations then answer as for a camera without source.
    if (CameraData* camera = object->cameraData) {
        if (camera->source == object)
            camera->source = nullptr;
        camera->sourceGone = true;
    }
    object->entryPoint = nullptr;
    object->maid = nullptr;
    object->cameraData = nullptr;
    object->glueState = kRefObj_Removed;
    removedRecords.push_back(object);
}

Removal removeRecord(LPRefObj child);

// A call has finished with the record: removals declined meanwhile, of it or
// of a record above it, are carried out now, bottom-up, as far up as no other
// call is still at work.
void settle(LPRefObj object)
{
    while (object && object->glueState == kRefObj_Idle) {
        LPRefObj parent = object->parent;
        if (object->removeWanted && removeRecord(object) != Removal::Done)
            return;
        object = parent;
    }
}

Removal removeRecord(LPRefObj child)
{
    if (child->glueState != kRefObj_Idle) {
        child->removeWanted = 1;
        return Removal::Declined;
    }
    child->glueState = kRefObj_Removing;
    child->removeWanted = 0;
    Removal outcome = Removal::Done;
    while (outcome == Removal::Done && child->childCount > 0 && child->children)
        outcome = removeRecord(child->children[0]);
    if (outcome == Removal::Done && !ResetProc(child))
        outcome = Removal::Refused;
    if (outcome == Removal::Done) {
        const NKERROR result = sendClose(child);
        if (result != kNkMAIDResult_NoError) {
            qDebug("Command_Close 0x%X", static_cast<unsigned>(result));
            outcome = Removal::Refused;
        }
    }
    child->glueState = kRefObj_Idle;
    if (outcome != Removal::Done) {
        // Declined below: the call at work there comes back up to this one.
        // Refused: the removal is still wanted, so the record is passed over
        // for a later child of its id and takes no camera or child; a later
        // removal may succeed.
        child->removeWanted = 1;
        return outcome;
    }
    LPRefObj parent = child->parent;
    unlist(parent, child);
    setAside(child);
    settle(parent);
    return Removal::Done;
}

// Closes the module's children and then the module object; false at the
// first refusal.
bool closeModuleTree(LPRefObj module)
{
    // Closed children are unlisted as they go, so a close that stops
    // half-way leaves no released record in the tree.
    while (module->childCount > 0 && module->children) {
        if (removeRecord(module->children[0]) != Removal::Done)
            return false;
    }
    if (!ResetProc(module))
        return false;
    const NKERROR result = sendClose(module);
    if (result != kNkMAIDResult_NoError) {
        qDebug("Command_Close 0x%X", static_cast<unsigned>(result));
        return false;
    }
    free(module->object);
    free(module->children);
    free(module->capArray);
    module->object = nullptr;
    module->children = nullptr;
    module->capArray = nullptr;
    module->childCount = 0;
    module->capCount = 0;
    return true;
}

} // namespace

BOOL AddChild(LPRefObj parent, SLONG id)
{
    // Opened now, it would stay open below an object that is being closed.
    if (parent->glueState == kRefObj_Removing || parent->glueState == kRefObj_Removed ||
        parent->removeWanted)
        return 0;
    // Room first, so that an object is never opened that could not be listed.
    auto* child = static_cast<LPRefObj>(calloc(1, sizeof(tagRefObj)));
    if (!child || !resizeChildren(parent, parent->childCount + 1)) {
        free(child);
        qDebug("NikonMaid: There is not enough memory");
        return 0;
    }
    child->id = id;
    child->parent = parent;
    child->object = static_cast<LPNkMAIDObject>(calloc(1, sizeof(NkMAIDObject)));
    if (!child->object) {
        qDebug("NikonMaid: There is not enough memory");
        resizeChildren(parent, parent->childCount);
        free(child);
        return 0;
    }
    child->entryPoint = parent->entryPoint;
    child->maid = parent->maid;
    child->object->refClient = child;

    NKERROR result = kMaidGlue_NoEntryPoint;
    if (parent->entryPoint)
        result = parent->entryPoint(parent->object, kNkMAIDCommand_Open, static_cast<ULONG>(id),
                                    kNkMAIDDataType_ObjectPtr,
                                    reinterpret_cast<NKPARAM>(child->object), nullptr, nullptr);
    if (result != kNkMAIDResult_NoError) {
        qDebug("Command_Open 0x%X", static_cast<unsigned>(result));
        qDebug("NikonMaid: Failed in Opening an object.");
        resizeChildren(parent, parent->childCount);
        freeRecord(child);
        return 0;
    }
    // The module may have run procedures inside the open that listed other
    // children of this parent, so the slot is taken from the count as it is now.
    if (!resizeChildren(parent, parent->childCount + 1)) {
        qDebug("NikonMaid: There is not enough memory");
        sendClose(child);
        freeRecord(child);
        return 0;
    }
    parent->children[parent->childCount++] = child;
    // Listed before the waits, so procedures running in them see the child;
    // a removal they ask for meanwhile is this call's to carry out.
    child->glueState = kRefObj_Adding;
    const BOOL enumerated = EnumCapabilities(child, &child->capCount, &child->capArray);
    qDebug("IN ADD CHILD %p lResult=%ld", static_cast<void*>(child), static_cast<long>(enumerated));
    // Without descriptions the object would take no procedures and offer
    // nothing, while its handle looked alive: it goes again, as one that
    // could not be opened. Procedures running in the waits may hold the
    // record, so it leaves the way a removal does.
    if (!enumerated)
        child->removeWanted = 1;
    // Procedures installed on an object the module has withdrawn would only be
    // taken away again by the close.
    if (!child->removeWanted)
        SetProc(child);
    child->glueState = kRefObj_Idle;
    settle(child);
    return enumerated && child->glueState != kRefObj_Removed;
}

BOOL RemoveChild(LPRefObj parent, SLONG id)
{
    LPRefObj child = GetRefChildPtr_ID(parent, id);
    if (!child)
        return 0;
    return removeRecord(child) == Removal::Done;
}

void ReleaseRemovedRecords()
{
    std::vector<LPRefObj> records;
    records.swap(removedRecords);
    for (LPRefObj record : records)
        freeRecord(record);
}

LPRefObj GetRefChildPtr_ID(LPRefObj parent, SLONG id)
{
    if (!parent || !parent->children)
        return nullptr;
    LPRefObj leaving = nullptr;
    for (ULONG i = 0; i < parent->childCount; ++i) {
        LPRefObj child = parent->children[i];
        if (!child || child->id != id)
            continue;
        if (!IsLeaving(child))
            return child;
        if (!leaving)
            leaving = child;
    }
    return leaving;
}

BOOL IsLeaving(LPRefObj object)
{
    return object->removeWanted || object->glueState == kRefObj_Removing ||
           object->glueState == kRefObj_Removed;
}

BOOL SetProc(LPRefObj object)
{
    if (!installProc(object, kNkMAIDCapability_ProgressProc,
                     reinterpret_cast<LPNKFUNC>(&ProgressProc)))
        return 0;
    LPMAIDEventProc proc = nullptr;
    switch (object->object ? object->object->ulType : 0) {
    case kNkMAIDObjectType_Module:
        proc = ModEventProc;
        break;
    case kNkMAIDObjectType_Source:
        proc = SrcEventProc;
        break;
    case kNkMAIDObjectType_Item:
        proc = ItmEventProc;
        break;
    case kNkMAIDObjectType_DataObj:
        proc = DatEventProc;
        break;
    default:
        return 1;
    }
    return installProc(object, kNkMAIDCapability_EventProc, reinterpret_cast<LPNKFUNC>(proc));
}

BOOL ResetProc(LPRefObj object)
{
    if (!object)
        return 1;
    if (!removeProc(object, kNkMAIDCapability_ProgressProc) ||
        !removeProc(object, kNkMAIDCapability_EventProc))
        return 0;
    if (object->object && object->object->ulType == kNkMAIDObjectType_Module &&
        !removeProc(object, kNkMAIDCapability_ModuleProc))
        return 0;
    return 1;
}

int Close_Module(LPRefObj module)
{
    if (module->object) {
        module->glueState = kRefObj_Removing;
        const bool closed = closeModuleTree(module);
        module->glueState = kRefObj_Idle;
        if (!closed)
            return 0;
    }
    const auto it = moduleMap.find(module);
    if (it != moduleMap.end() && it.value()) {
        CFBundleRef bundle = it.value();
        moduleMap.erase(it);
        CFBundleUnloadExecutable(bundle);
        CFRelease(bundle);
    }
    return 1;
}
