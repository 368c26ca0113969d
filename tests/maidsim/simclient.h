// A minimal MAID client for testing the simulated module in process: loads the
// module from its bundle, issues commands, and waits for completions with
// asynchronous steps the way a real client does (without sleeping).
#ifndef MAIDSIM_TEST_SIMCLIENT_H
#define MAIDSIM_TEST_SIMCLIENT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "maid/maid.h"

class SimClient {
public:
    using ResetFn = int (*)(const char*);
    using ControlFn = const char* (*)(const char*);
    using FileFn = size_t (*)(ULONG, ULONG, int, void*, size_t, ULONG*);

    struct Event {
        NkMAIDObject* object;
        ULONG event;
        ULONG param;
    };
    struct Chunk {
        ULONG fileType;
        ULONG total;
        ULONG flags;
        UWORD remove;
        QByteArray bytes;
    };

    SimClient();
    // Whether the module and its control functions were found.
    bool loaded() const { return m_entry && m_reset && m_control && m_file; }

    int reset(const QByteArray& scenario) { return m_reset(scenario.constData()); }
    QByteArray control(const QByteArray& line) { return QByteArray(m_control(line.constData())); }
    QByteArray file(ULONG camera, ULONG shot, int index, ULONG* type = nullptr);

    // Raw call; marks the time inside it so procedures can tell.
    NKERROR call(NkMAIDObject* object, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                 bool withCompletion, int* completions = nullptr);
    NKERROR step() { return call(nullptr, kNkMAIDCommand_Async, 0, 0, 0, false); }
    // Issues a command with a completion and steps until it ran (at most
    // maxSteps); *steps gets the number of steps it took.
    NKERROR waited(NkMAIDObject* object, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                   int* steps = nullptr, int maxSteps = 50);

    // Opens the module (or a child of `parent`) and installs the event,
    // progress (and, for data objects, no data) procedures.
    NkMAIDObject* open(NkMAIDObject* parent, ULONG id);
    NKERROR close(NkMAIDObject* object);
    QList<ULONG> children(NkMAIDObject* object);
    QList<NkMAIDCapInfo> caps(NkMAIDObject* object);
    NKERROR getUnsigned(NkMAIDObject* object, ULONG cap, ULONG* value);
    NKERROR setUnsigned(NkMAIDObject* object, ULONG cap, ULONG value);
    // Installs the data procedure and starts the acquire; steps until it
    // completes; the chunks land in chunks().
    NKERROR acquire(NkMAIDObject* dataObject, int* steps = nullptr);
    QByteArray liveViewFrame(NkMAIDObject* source);

    QList<Event> events;
    QList<Chunk> chunks;
    QList<ULONG> progressDone;
    int completions = 0;
    int callbacksOutsideCalls = 0;

private:
    static void onComplete(LPNkMAIDObject, ULONG, ULONG, ULONG, NKPARAM, NKREF, NKERROR);
    static void onEvent(NKREF, ULONG, ULONG);
    static void onProgress(ULONG, ULONG, NKREF, ULONG, ULONG);
    static NKERROR onData(NKREF, LPVOID, LPVOID);
    void noteCallback();

    LPMAIDEntryPointProc m_entry = nullptr;
    ResetFn m_reset = nullptr;
    ControlFn m_control = nullptr;
    FileFn m_file = nullptr;
    int m_depth = 0;
    std::vector<std::unique_ptr<NkMAIDObject>> m_objects;
    NKERROR m_lastCompletion = 0;
};

#endif
