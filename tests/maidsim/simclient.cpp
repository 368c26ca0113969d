/*
 * Loads the simulated module's executable directly and drives its MAID entry point the way a
 * client does. Every command goes through call, which tracks nesting depth, so the static
 * callbacks can count any that arrive outside a client call. The callbacks reach the instance
 * through a global pointer and append events, progress values and data chunks to its public lists.
 * waited attaches a completion that bumps a local counter, then issues Async steps until it fires
 * or the step limit runs out. open, children, caps, acquire and liveViewFrame are built on waited.
 */
#include "simclient.h"

#include <dlfcn.h>

namespace {

// Module callbacks carry no client pointer, so they reach the client through this; with two
// clients alive, callbacks go to the one constructed last.
SimClient* g_client = nullptr;

struct CompletionRef {
    int* counter;
};

} // namespace

SimClient::SimClient()
{
    g_client = this;
    const QByteArray path = QByteArray(KL_MODULES_DIR) + "/Type0014 Module.bundle/Contents/MacOS/Type0014 Module";
    // RTLD_LOCAL keeps the module's symbols out of global lookup. If loading fails, or a symbol is
    // missing, the matching pointer stays null and loaded() reports false. The handle is never
    // closed, so the image stays loaded.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    m_entry = reinterpret_cast<LPMAIDEntryPointProc>(dlsym(handle, MAID_ENTRY_POINT_NAME));
    m_reset = reinterpret_cast<ResetFn>(dlsym(handle, "maidsim_reset"));
    m_control = reinterpret_cast<ControlFn>(dlsym(handle, "maidsim_control"));
    m_file = reinterpret_cast<FileFn>(dlsym(handle, "maidsim_file_bytes"));
}

void SimClient::noteCallback()
{
    // m_depth is nonzero only while call is inside the entry point, so this counts callbacks the
    // module made outside any client call.
    if (m_depth == 0)
        ++callbacksOutsideCalls;
}

// ref is the counter handed to call; for waited it is its local done, so this increment ends its
// loop. The result is kept for acquire.
void SimClient::onComplete(LPNkMAIDObject, ULONG, ULONG, ULONG, NKPARAM, NKREF ref, NKERROR result)
{
    g_client->noteCallback();
    ++g_client->completions;
    g_client->m_lastCompletion = result;
    if (ref)
        ++*static_cast<int*>(ref);
}

void SimClient::onEvent(NKREF ref, ULONG event, ULONG param)
{
    g_client->noteCallback();
    // ref is the object open set as the event procedure's reference, so each event records which
    // object it came from.
    g_client->events.append(Event{static_cast<NkMAIDObject*>(ref), event, param});
}

void SimClient::onProgress(ULONG, ULONG, NKREF, ULONG done, ULONG)
{
    g_client->noteCallback();
    g_client->progressDone.append(done);
}

NKERROR SimClient::onData(NKREF, LPVOID info, LPVOID data)
{
    g_client->noteCallback();
    const auto* fileInfo = static_cast<const NkMAIDFileInfo*>(info);
    // Copies ulLength bytes, so the chunk does not depend on the module's buffer after this
    // returns.
    g_client->chunks.append(Chunk{fileInfo->ulFileDataType, fileInfo->ulTotalLength, fileInfo->ulFlags,
                                  fileInfo->fRemoveObject,
                                  QByteArray(static_cast<const char*>(data), int(fileInfo->ulLength))});
    return kNkMAIDResult_NoError;
}

QByteArray SimClient::file(ULONG camera, ULONG shot, int index, ULONG* type)
{
    // Two passes: with a null buffer the call returns the size, then the sized buffer is filled
    // and the type reported.
    QByteArray bytes(int(m_file(camera, shot, index, nullptr, 0, nullptr)), '\0');
    m_file(camera, shot, index, bytes.data(), size_t(bytes.size()), type);
    return bytes;
}

NKERROR SimClient::call(NkMAIDObject* object, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                        bool withCompletion, int* counter)
{
    // Depth goes up around the entry point, and nested calls made from callbacks raise it further.
    ++m_depth;
    const NKERROR result = m_entry(object, command, param, dataType, data,
                                   withCompletion ? &SimClient::onComplete : nullptr, counter);
    --m_depth;
    return result;
}

NKERROR SimClient::waited(NkMAIDObject* object, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                          int* steps, int maxSteps)
{
    // Stepping stops when the completion bumps done, after maxSteps, or when a step returns
    // neither 0 nor 1. The value returned is the issuing call's own result, not the completion's;
    // e.g. if the completion runs on the third step, *steps becomes 3.
    int done = 0;
    const NKERROR result = call(object, command, param, dataType, data, true, &done);
    int n = 0;
    while (done == 0 && n < maxSteps) {
        ++n;
        const NKERROR s = step();
        if (s != 0 && s != 1)
            break;
    }
    if (steps)
        *steps = n;
    return result;
}

NkMAIDObject* SimClient::open(NkMAIDObject* parent, ULONG id)
{
    // Objects are held by unique_ptr in m_objects, so their addresses stay fixed while the module
    // keeps them; an object whose open failed stays there too.
    m_objects.push_back(std::make_unique<NkMAIDObject>());
    NkMAIDObject* object = m_objects.back().get();
    object->refClient = object;
    if (call(parent, kNkMAIDCommand_Open, id, kNkMAIDDataType_ObjectPtr, NKPARAM(object), false) != 0)
        return nullptr;
    NkMAIDCallback event{reinterpret_cast<LPNKFUNC>(&SimClient::onEvent), object};
    // The results of both procedure installations are ignored.
    waited(object, kNkMAIDCommand_CapSet, kNkMAIDCapability_EventProc, kNkMAIDDataType_CallbackPtr, NKPARAM(&event));
    NkMAIDCallback progress{reinterpret_cast<LPNKFUNC>(&SimClient::onProgress), object};
    waited(object, kNkMAIDCommand_CapSet, kNkMAIDCapability_ProgressProc, kNkMAIDDataType_CallbackPtr,
           NKPARAM(&progress));
    return object;
}

NKERROR SimClient::close(NkMAIDObject* object)
{
    return call(object, kNkMAIDCommand_Close, 0, 0, 0, false);
}

QList<ULONG> SimClient::children(NkMAIDObject* object)
{
    NkMAIDEnum e{};
    QList<ULONG> ids;
    if (waited(object, kNkMAIDCommand_CapGet, kNkMAIDCapability_Children, kNkMAIDDataType_EnumPtr, NKPARAM(&e)) != 0)
        return ids;
    // Two passes: CapGet fills ulElements, then a buffer of that size is attached and CapGetArray
    // fills it. A failure at either pass returns an empty list.
    std::vector<ULONG> buffer(e.ulElements);
    e.pData = buffer.data();
    if (waited(object, kNkMAIDCommand_CapGetArray, kNkMAIDCapability_Children, kNkMAIDDataType_EnumPtr,
               NKPARAM(&e)) != 0)
        return ids;
    for (ULONG id : buffer)
        ids.append(id);
    return ids;
}

QList<NkMAIDCapInfo> SimClient::caps(NkMAIDObject* object)
{
    ULONG count = 0;
    QList<NkMAIDCapInfo> list;
    if (waited(object, kNkMAIDCommand_GetCapCount, 0, kNkMAIDDataType_UnsignedPtr, NKPARAM(&count)) != 0)
        return list;
    std::vector<NkMAIDCapInfo> info(count);
    // The count from the first call is passed as the parameter, telling the module how many
    // entries info holds.
    if (waited(object, kNkMAIDCommand_GetCapInfo, count, kNkMAIDDataType_CapInfoPtr, NKPARAM(info.data())) != 0)
        return list;
    for (const NkMAIDCapInfo& i : info)
        list.append(i);
    return list;
}

NKERROR SimClient::getUnsigned(NkMAIDObject* object, ULONG cap, ULONG* value)
{
    return waited(object, kNkMAIDCommand_CapGet, cap, kNkMAIDDataType_UnsignedPtr, NKPARAM(value));
}

NKERROR SimClient::setUnsigned(NkMAIDObject* object, ULONG cap, ULONG value)
{
    // With kNkMAIDDataType_Unsigned the value itself travels as the parameter, not a pointer to
    // it.
    return waited(object, kNkMAIDCommand_CapSet, cap, kNkMAIDDataType_Unsigned, NKPARAM(value));
}

NKERROR SimClient::acquire(NkMAIDObject* dataObject, int* steps)
{
    NkMAIDCallback data{reinterpret_cast<LPNKFUNC>(&SimClient::onData), dataObject};
    const NKERROR set = waited(dataObject, kNkMAIDCommand_CapSet, kNkMAIDCapability_DataProc,
                               kNkMAIDDataType_CallbackPtr, NKPARAM(&data));
    if (set != 0)
        return set;
    // The acquire gets up to 500 steps, against 50 for other waited calls. If starting succeeds,
    // the result is the last completion seen by this client.
    const NKERROR started = waited(dataObject, kNkMAIDCommand_CapStart, kNkMAIDCapability_Acquire, 0, 0, steps, 500);
    return started != 0 ? started : m_lastCompletion;
}

QByteArray SimClient::liveViewFrame(NkMAIDObject* source)
{
    NkMAIDArray a{};
    if (waited(source, kNkMAIDCommand_CapGet, kNkMAIDCapability_GetLiveViewImage, kNkMAIDDataType_ArrayPtr,
               NKPARAM(&a)) != 0)
        return QByteArray();
    // Sized as elements times bytes per element, e.g. 1000 elements of 2 bytes give 2000 bytes;
    // then the second pass fills it.
    QByteArray frame(int(a.ulElements * a.wPhysicalBytes), '\0');
    a.pData = frame.data();
    if (waited(source, kNkMAIDCommand_CapGetArray, kNkMAIDCapability_GetLiveViewImage, kNkMAIDDataType_ArrayPtr,
               NKPARAM(&a)) != 0)
        return QByteArray();
    return frame;
}
