// Serves request scripts (see requestscript.h) with the Canon program's
// request handler and its real back end on the simulated camera SDK (linked
// as libEDSDK.so). Each input starts from a world of two cameras, one of them
// an older model with the user-interface lock, and ends by closing the
// sessions it opened and stopping the SDK.

#include "dispatchharness.h"
#include "canonedshandler.h"
#include "edsdksim.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using A = Arg;
using R = Reply;

// In the handler's order.
const QVector<MethodSpec> kMethods = {
    {"initializeSDK", {}, R::Number},
    {"terminateSDK", {}, R::Number},
    {"getCameraList", {}, R::Strings},
    {"openSession", {A::Name}, R::Handle},
    {"closeSession", {A::Handle}, R::Number},
    {"getEvents", {}, R::Number},
    {"preCaptureImage", {A::Handle, A::ShotPath, A::Bool}, R::Number},
    {"captureImage", {A::Handle, A::ShotPath}, R::Number},
    {"startLiveView", {A::Handle}, R::Number},
    {"stopLiveView", {A::Handle}, R::Number},
    {"getLiveView", {A::Handle}, R::Bytes},
    {"isLiveViewZoom", {A::Handle}, R::Bool},
    {"setLiveViewZoom", {A::Handle, A::Bool}, R::None},
    {"setLiveViewPosition", {A::Handle, A::Real, A::Real}, R::None},
    {"getLiveViewPosition", {A::Handle}, R::Point},
    {"extendShutdownTimer", {A::Handle}, R::None},
    {"driveFocus", {A::Handle, A::I32}, R::None},
    {"getFirmwareVersion", {A::Handle}, R::Text},
    {"getSettingOptions", {A::Handle, A::U32}, R::Ints},
    {"getSetting", {A::Handle, A::U32}, R::Number},
    {"setSetting", {A::Handle, A::U32, A::U32}, R::Number},
};

const char kWorld[] = R"({"cameras":[
    {"id":1,"description":"Canon EOS 60D"},
    {"id":2,"description":"Canon EOS 300D DIGITAL","legacy":true}]})";

QVector<Request> letGo(const QVector<Answered>& answered)
{
    QVector<Request> cleanup;
    for (const Answered& a : answered) {
        const quint32 handle = replyNumber(a.reply);
        if (handle && qstrcmp(a.method->name, "openSession") == 0)
            cleanup << makeRequest(kMethods, "closeSession", {handle});
    }
    // Also stops the pump, so no tick runs between inputs.
    cleanup << makeRequest(kMethods, "terminateSDK", {});
    return cleanup;
}

struct Run {
    QTemporaryDir folder;
    ScriptPlaces places;
    DispatchTarget target;
};

Run* run = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QCoreApplication* app = startApplication(argc, argv);
    // Destroyed at exit, which removes the run's folder and the shots in it.
    static Run theRun;
    run = &theRun;
    run->places.shotFolder = run->folder.path();
    run->places.names = QStringList{QStringLiteral("Canon EOS 60D"), QStringLiteral("Canon EOS 300D DIGITAL")};

    // Lives as long as the process, as in the program.
    auto* handler = new CanonEdsHandler(app);
    DispatchTarget& t = run->target;
    t.methods = kMethods;
    t.events = {{"newCameraAdded", 0}, {"downloadProgress", 2}, {"stateEvent", 2}, {"propertyEvent", 3}};
    handTo(t, handler);
    t.probe = makeRequest(kMethods, "getSetting", {0, 0});
    t.cleanup = letGo;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (edsdksim_reset(kWorld) != 0)
        std::abort();
    runInput(run->target, run->places, data, size);
    return 0;
}
