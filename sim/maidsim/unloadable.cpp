// A module bundle that can be unloaded: the simulated module itself stays
// loaded for the life of the process (its camera world outlives an unload), so
// a test that must see whether a client lets go of a module's code loads this
// one. Every call goes on to the simulated module, the one camera world of the
// process.
#include "simnumbers.h"

#include <dlfcn.h>

namespace {

LPMAIDEntryPointProc simulatedModule()
{
    // Never closed: the simulated module is not unloaded anyway.
    void* library = dlopen(MAIDSIM_EXECUTABLE, RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<LPMAIDEntryPointProc>(dlsym(library, MAID_ENTRY_POINT_NAME))
                   : nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) NKERROR
MAIDEntryPoint(LPNkMAIDObject object, ULONG command, ULONG param, ULONG dataType, NKPARAM data,
               LPMAIDCompletionProc complete, NKREF completeRef)
{
    static const LPMAIDEntryPointProc forward = simulatedModule();
    if (!forward)
        return maidsim::ResultUnexpected;
    return forward(object, command, param, dataType, data, complete, completeRef);
}
