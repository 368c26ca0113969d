// A scripted stand-in for a module's entry function, for the glue's own
// tests: it keeps a journal of the calls it receives and can refuse, delay or
// drop completions and fail asynchronous steps on cue. The simulated module
// is a camera; this one only acts out a glue test's script.
#ifndef KL_TESTS_MAIDGLUE_FAKEMODULE_H
#define KL_TESTS_MAIDGLUE_FAKEMODULE_H

#include "RefObj.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct FakeModule {
    // Calls received, e.g. "Open 5", "Close 5", "CapGet 0x823E", "CapSet 0x823E=1", "Async".
    std::vector<std::string> journal;

    // Immediate answers, by command then by object id; the first entry is used
    // up per call. Unlisted: 0.
    std::map<ULONG, std::deque<NKERROR>> answers;
    std::map<SLONG, NKERROR> closeAnswers; // by object id, every time
    std::map<SLONG, NKERROR> openAnswers;  // by child id, every time
    std::deque<NKERROR> stepAnswers;       // asynchronous steps; unlisted: 0

    int completionSteps = 0;     // 0: complete inside the call
    bool completeRefused = true; // a refused command still completes

    // Per object type: capability descriptions and current values.
    std::map<ULONG, std::vector<NkMAIDCapInfo>> caps;
    std::map<ULONG, ULONG> values;               // by capability id
    std::vector<ULONG> childList;                // what capability 7 lists
    std::function<void(ULONG command)> onCommand; // probe run at the start of each call

    static FakeModule& instance();
    static NKERROR entry(LPNkMAIDObject object, ULONG command, ULONG param, ULONG dataType,
                         NKPARAM data, LPMAIDCompletionProc complete, NKREF ref);

    void reset();
    // Runs every completion still waiting, whatever the steps say.
    void completeAll();
    int pendingCount() const { return static_cast<int>(pending.size()); }

    // A module record opened on this fake, and one listed child per id below
    // a parent (opened through AddChild).
    LPRefObj openModule();
    void freeModule(LPRefObj module);

    static NkMAIDCapInfo cap(ULONG id, ULONG type, ULONG operations);
    void describeEverywhere(const NkMAIDCapInfo& info);
    std::vector<std::string> only(const std::string& prefix) const;

private:
    struct Pending {
        int steps;
        std::function<void()> fire;
    };
    std::vector<Pending> pending;
    NKERROR answer(ULONG command);
};

#endif // KL_TESTS_MAIDGLUE_FAKEMODULE_H
