/*
 * Acts as a scripted MAID module behind a plain C entry function, storing all its state in one
 * function-local static instance. entry journals each command and takes its answer from a
 * per-command queue or a per-id map. It also fills in counts, descriptions, values or child ids,
 * and then runs the caller's completion at once or parks it in pending. Each Async call counts the
 * parked completions down by one and fires those that reach zero; completeAll fires them all
 * regardless. openModule builds a module record wired to entry and opens its object, and
 * freeModule closes and frees it. Tests call reset between cases, because the state outlives each
 * test.
 */
#include "fakemodule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* commandName(ULONG command)
{
    // The returned names start the journal lines; commands not listed here journal as "Unknown".
    switch (command) {
    case kNkMAIDCommand_Async: return "Async";
    case kNkMAIDCommand_Open: return "Open";
    case kNkMAIDCommand_Close: return "Close";
    case kNkMAIDCommand_GetCapCount: return "GetCapCount";
    case kNkMAIDCommand_GetCapInfo: return "GetCapInfo";
    case kNkMAIDCommand_CapStart: return "CapStart";
    case kNkMAIDCommand_CapSet: return "CapSet";
    case kNkMAIDCommand_CapGet: return "CapGet";
    case kNkMAIDCommand_CapGetArray: return "CapGetArray";
    case kNkMAIDCommand_EnumChildren: return "EnumChildren";
    default: return "Unknown";
    }
}

std::string hex(ULONG v)
{
    char b[16];
    // Uppercase hex with a 0x prefix, e.g. 0x823E becomes "0x823E". 16 bytes hold "0x", up to
    // eight digits and the NUL.
    snprintf(b, sizeof b, "0x%X", v);
    return b;
}

} // namespace

FakeModule& FakeModule::instance()
{
    // entry is a plain function pointer with no object, so all calls share this one instance,
    // constructed on first use.
    static FakeModule fake;
    return fake;
}

void FakeModule::reset()
{
    *this = FakeModule();
}

NkMAIDCapInfo FakeModule::cap(ULONG id, ULONG type, ULONG operations)
{
    NkMAIDCapInfo info;
    // Zeroes every field not set below, such as the description text.
    memset(&info, 0, sizeof info);
    info.ulID = id;
    info.ulType = type;
    info.ulOperations = operations;
    return info;
}

void FakeModule::describeEverywhere(const NkMAIDCapInfo& info)
{
    // Appends the same description to each object type value from Module through DataObj
    // inclusive.
    for (ULONG type = kNkMAIDObjectType_Module; type <= kNkMAIDObjectType_DataObj; ++type)
        caps[type].push_back(info);
}

std::vector<std::string> FakeModule::only(const std::string& prefix) const
{
    std::vector<std::string> out;
    // A prefix match through compare(0, size): "Cap" matches CapGet and CapSet lines alike, and an
    // empty prefix matches every line.
    for (const std::string& line : journal)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

NKERROR FakeModule::answer(ULONG command)
{
    auto it = answers.find(command);
    // An exhausted or absent queue answers NoError, so each queued error affects exactly one call
    // of that command.
    if (it == answers.end() || it->second.empty())
        return kNkMAIDResult_NoError;
    const NKERROR r = it->second.front();
    it->second.pop_front();
    return r;
}

void FakeModule::completeAll()
{
    std::vector<Pending> now;
    // Swapping first means completions that issue commands and park new entries do not disturb
    // this loop; the new entries wait for later Async calls.
    now.swap(pending);
    for (Pending& p : now)
        p.fire();
}

NKERROR FakeModule::entry(LPNkMAIDObject object, ULONG command, ULONG param, ULONG dataType,
                          NKPARAM data, LPMAIDCompletionProc complete, NKREF ref)
{
    FakeModule& f = instance();
    // The probe runs before this call is journaled, so it sees the journal as it was.
    if (f.onCommand)
        f.onCommand(command);
    std::string line = commandName(command);
    // A null object, as when the module itself is opened, counts as type 0 for the description
    // lookup.
    const ULONG type = object ? object->ulType : 0;
    NKERROR result = kNkMAIDResult_NoError;

    switch (command) {
    case kNkMAIDCommand_Async: {
        f.journal.push_back(line);
        if (!f.stepAnswers.empty()) {
            result = f.stepAnswers.front();
            f.stepAnswers.pop_front();
        }
        // Results 0 and 1 let the step go on. Any negative error, cast to unsigned, is above 1, so
        // the step ends before anything is counted down.
        if (static_cast<ULONG>(result) > 1)
            return result;
        std::vector<Pending> due;
        // Each parked completion loses one step per Async, so completionSteps 3 fires on the third
        // Async. Due entries are collected and erased before any fires, so a completion that
        // issues commands cannot invalidate this iterator.
        for (auto it = f.pending.begin(); it != f.pending.end();) {
            if (--it->steps <= 0) {
                due.push_back(*it);
                it = f.pending.erase(it);
            } else {
                ++it;
            }
        }
        for (Pending& p : due)
            p.fire();
        return result;
    }
    case kNkMAIDCommand_Open: {
        // The child id travels in param; it is made signed to key openAnswers and to journal as
        // e.g. "Open 5".
        const SLONG id = static_cast<SLONG>(param);
        f.journal.push_back(line + " " + std::to_string(id));
        auto refused = f.openAnswers.find(id);
        if (refused != f.openAnswers.end())
            return refused->second;
        auto* opened = reinterpret_cast<LPNkMAIDObject>(data);
        // The opened object's type is one past its parent's; with no parent it is the module type.
        opened->ulType = object ? object->ulType + 1 : ULONG(kNkMAIDObjectType_Module);
        opened->ulID = param;
        return kNkMAIDResult_NoError;
    }
    case kNkMAIDCommand_Close: {
        // Close reads the id from the object itself, so object must not be null here.
        const SLONG id = static_cast<SLONG>(object->ulID);
        f.journal.push_back(line + " " + std::to_string(id));
        auto refused = f.closeAnswers.find(id);
        // Open and close refusals come from maps and apply every time, unlike the one-shot queue
        // in answers.
        return refused != f.closeAnswers.end() ? refused->second : NKERROR(kNkMAIDResult_NoError);
    }
    default:
        break;
    }

    // Commands with a completion.
    result = f.answer(command);
    const std::vector<NkMAIDCapInfo>& described = f.caps[type];
    switch (command) {
    case kNkMAIDCommand_GetCapCount:
        *reinterpret_cast<ULONG*>(data) = static_cast<ULONG>(described.size());
        break;
    case kNkMAIDCommand_GetCapInfo:
        // param is the caller's capacity: at most param entries are copied, fewer if fewer are
        // described.
        for (ULONG i = 0; i < param && i < described.size(); ++i)
            reinterpret_cast<LPNkMAIDCapInfo>(data)[i] = described[i];
        break;
    case kNkMAIDCommand_CapStart:
    case kNkMAIDCommand_CapGet:
    case kNkMAIDCommand_CapGetArray:
        line += " " + hex(param);
        break;
    case kNkMAIDCommand_CapSet:
        line += " " + hex(param);
        // Boolean and Unsigned values travel in data itself and are journaled, e.g. "=1". The
        // value is stored only when the set succeeds, so a refused set leaves it unchanged.
        if (dataType == kNkMAIDDataType_Boolean || dataType == kNkMAIDDataType_Unsigned) {
            line += "=" + std::to_string(data);
            if (result == kNkMAIDResult_NoError)
                f.values[param] = static_cast<ULONG>(data);
        } else if (dataType == kNkMAIDDataType_Null) {
            line += "=none";
        }
        break;
    default:
        break;
    }
    f.journal.push_back(line);
    if (result == kNkMAIDResult_NoError && command == kNkMAIDCommand_CapGet) {
        // operator[] yields 0 for a capability never set, and inserts that 0.
        const ULONG value = f.values[param];
        switch (dataType) {
        case kNkMAIDDataType_BooleanPtr:
            *reinterpret_cast<UCHAR*>(data) = static_cast<UCHAR>(value);
            break;
        case kNkMAIDDataType_UnsignedPtr:
            *reinterpret_cast<ULONG*>(data) = value;
            break;
        case kNkMAIDDataType_ArrayPtr: {
            // A get on an array or enum reports only the element count and a width of 4 bytes. The
            // ids themselves come with CapGetArray.
            auto* array = reinterpret_cast<LPNkMAIDArray>(data);
            array->ulElements = static_cast<ULONG>(f.childList.size());
            array->wPhysicalBytes = 4;
            break;
        }
        case kNkMAIDDataType_EnumPtr: {
            auto* list = reinterpret_cast<LPNkMAIDEnum>(data);
            list->ulElements = static_cast<ULONG>(f.childList.size());
            list->wPhysicalBytes = 4;
            break;
        }
        default:
            break;
        }
    }
    if (result == kNkMAIDResult_NoError && command == kNkMAIDCommand_CapGetArray) {
        // The caller must already have allocated pData for the element count times 4 bytes
        // reported by the preceding get.
        void* target = dataType == kNkMAIDDataType_EnumPtr
                           ? reinterpret_cast<LPNkMAIDEnum>(data)->pData
                           : reinterpret_cast<LPNkMAIDArray>(data)->pData;
        if (!f.childList.empty())
            memcpy(target, f.childList.data(), f.childList.size() * 4);
    }

    // The completion runs on success, or on refusal while completeRefused holds, which is its
    // default. The lambda copies the arguments, so object and data must still be valid when a
    // parked completion fires.
    if (complete && (result == kNkMAIDResult_NoError || f.completeRefused)) {
        auto fire = [=] { complete(object, command, param, dataType, data, ref, result); };
        // With completionSteps at 0 the completion runs before entry returns; otherwise it is
        // parked with that many steps.
        if (f.completionSteps == 0)
            fire();
        else
            f.pending.push_back({f.completionSteps, fire});
    }
    return result;
}

LPRefObj FakeModule::openModule()
{
    // Both the record and its object are zero-filled by calloc. The object points back to its
    // record through refClient.
    auto* module = static_cast<LPRefObj>(calloc(1, sizeof(tagRefObj)));
    module->entryPoint = &FakeModule::entry;
    InitRefObj(module);
    module->object = static_cast<LPNkMAIDObject>(calloc(1, sizeof(NkMAIDObject)));
    module->object->refClient = module;
    // Opens through entry with a null parent, so the object gets the module type and
    // NKMAID_MODULE_ID; no completion is passed.
    entry(nullptr, kNkMAIDCommand_Open, NKMAID_MODULE_ID, kNkMAIDDataType_ObjectPtr,
          reinterpret_cast<NKPARAM>(module->object), nullptr, nullptr);
    return module;
}

void FakeModule::freeModule(LPRefObj module)
{
    // The tree is closed and the object released through the glue before the record's own memory
    // is freed; the close's result is not checked.
    Close_Module(module);
    free(module);
}
