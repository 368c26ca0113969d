// Runs a request script against a request handler over socket pairs, as the
// host would: the handler is handed the request and callback connections,
// the requests up to each pause of the script are written at once, the event
// loop turns until every one that has a reply got one (and on through the
// pause), then a probe request must still be answered. Every reply and event frame must decode wholly as its wire types
// say. Last, the harness sends the target's clean-up requests, so one input
// leaves no open camera or module behind for the next.
//
// A broken expectation prints what broke and aborts, which libFuzzer (and the
// corpus replay) report as a finding.
#ifndef KL_TESTS_FUZZ_HELPER_DISPATCHHARNESS_H
#define KL_TESTS_FUZZ_HELPER_DISPATCHHARNESS_H

#include "requestscript.h"

#include <QByteArray>
#include <QVector>

#include <functional>

class QCoreApplication;
class QLocalSocket;

struct EventSpec {
    const char* name;
    int numbers; // 32-bit values after the name
};

// A request that was answered, with its reply body.
struct Answered {
    const MethodSpec* method;
    QByteArray reply;
};

struct DispatchTarget {
    QVector<MethodSpec> methods;
    QVector<EventSpec> events;
    // Hand a connection to the handler; the socket stays the harness's.
    std::function<void(QLocalSocket*)> adoptRequests;
    std::function<void(QLocalSocket*)> adoptCallbacks;
    // A request that always replies; its reply shows the handler still serves.
    Request probe;
    // Requests that let go of what the answered requests opened; each must
    // have a reply.
    std::function<QVector<Request>(const QVector<Answered>&)> cleanup;
    // Longest time, in milliseconds, that the replies of one batch may take.
    int replyDeadlineMs = 8000;
    int maxRequests = 24;
};

// Decodes the input, serves it and cleans up; aborts on a broken
// expectation. Advances places.handleBase past the handles it saw issued.
// While it runs the working folder is places.shotFolder, so that a path left
// empty (a request cut short before its path) or relative lands there too.
void runInput(const DispatchTarget& target, ScriptPlaces& places, const uint8_t* data, size_t size);

// The 32-bit number of a Number reply.
quint32 replyNumber(const QByteArray& body);

// Makes the application object for the whole process (never deleted) and
// drops the back ends' log lines (millions of inputs; fatal messages still
// abort). Under libFuzzer it first adds -detect_leaks=0 to the command line (libFuzzer reads
// it after LLVMFuzzerInitialize). Every input here leaves memory that is
// freed later on purpose (records deleted 30 s after a release, deferred
// socket deletes, the simulators' worlds), so libFuzzer would run a full leak
// scan after nearly every input and spend most of its time there. Leaks are
// still reported by the leak checker when the process ends.
QCoreApplication* startApplication(int* argc, char*** argv);

// Points the target's hand-overs at a handler that lives for the process.
template <class Handler>
void handTo(DispatchTarget& target, Handler* handler)
{
    target.adoptRequests = [handler](QLocalSocket* s) { handler->setSocket(s); };
    target.adoptCallbacks = [handler](QLocalSocket* s) { handler->setCallbackSocket(s); };
}

#endif // KL_TESTS_FUZZ_HELPER_DISPATCHHARNESS_H
