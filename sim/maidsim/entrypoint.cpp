// The exported functions of the simulated module: the MAID entry function and
// the maidsim_* calls through which in-process tests drive the camera world.
#include <QByteArray>
#include <QString>

#include <cstring>

#include "world.h"

#define MAIDSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The control socket should listen as soon as a client has loaded the module,
// so that a test can connect before the first call.
struct StartOnLoad {
    StartOnLoad() { maidsim::World::instance().start(); }
} g_startOnLoad;

} // namespace

MAIDSIM_EXPORT NKERROR MAIDEntryPoint(LPNkMAIDObject object, ULONG command, ULONG param, ULONG dataType,
                                      NKPARAM data, LPMAIDCompletionProc complete, NKREF completeRef)
{
    return maidsim::World::instance().entry(object, command, param, dataType, data, complete, completeRef);
}

// Loads a scenario (JSON text; null or empty: MAIDSIM_SCENARIO or the default
// camera) and forgets everything before it. 0 on success, -1 on bad JSON.
MAIDSIM_EXPORT int maidsim_reset(const char* scenarioJson)
{
    maidsim::World& world = maidsim::World::instance();
    world.start();
    return world.reset(QByteArray(scenarioJson ? scenarioJson : ""), nullptr) ? 0 : -1;
}

// Runs one control command; the answer (one JSON line without the line end)
// stays valid until the next call of this function on the same thread.
MAIDSIM_EXPORT const char* maidsim_control(const char* jsonLine)
{
    thread_local QByteArray answer;
    answer = maidsim::World::instance().control(QByteArray(jsonLine ? jsonLine : ""));
    return answer.constData();
}

// Copies up to `capacity` bytes of file `index` of shot `shot` (from 1) of a
// camera into `buffer` (may be null) and returns the file's whole size; 0 for
// an unknown camera, shot or file. *fileType, when given, gets its data type.
MAIDSIM_EXPORT size_t maidsim_file_bytes(ULONG camera, ULONG shot, int index, void* buffer, size_t capacity,
                                         ULONG* fileType)
{
    maidsim::World& world = maidsim::World::instance();
    world.start();
    const QByteArray bytes = world.fileBytes(camera, shot, index, fileType);
    if (buffer && capacity)
        std::memcpy(buffer, bytes.constData(), qMin(capacity, size_t(bytes.size())));
    return size_t(bytes.size());
}
