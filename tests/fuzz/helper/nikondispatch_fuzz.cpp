// Serves request scripts (see requestscript.h) with the Nikon program's
// request handler and its real back end on the simulated MAID module, loaded
// from the build's modules folder the normal way when a script asks for
// "InitializeSDK". Each input starts from the simulator's default world and
// ends by releasing the cameras and terminating the modules it opened.

#include "dispatchharness.h"
#include "nikonmaidhandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

using A = Arg;
using R = Reply;

// In the handler's order.
const QVector<MethodSpec> kMethods = {
    {"InitializeSDK", {A::ModuleDir, A::I32}, R::Handle},
    {"TerminateSDK", {A::Handle}, R::Number},
    {"Idle", {A::Handle}, R::None},
    {"getCameraList", {A::U32, A::Handle}, R::Strings},
    {"selectCameraAtIndex", {A::Handle, A::U32}, R::Handle},
    {"releaseCamera", {A::Handle}, R::Number},
    {"getSettingOptions", {A::Handle, A::I32}, R::Strings},
    {"GetSetting", {A::Handle, A::I32}, R::Number},
    {"SetSetting", {A::Handle, A::I32, A::I32}, R::Number},
    {"getBatteryLevel", {A::Handle}, R::Number},
    {"getBracketing", {A::Handle}, R::Bool},
    {"getLiveView", {A::Handle, A::Bool}, R::Bytes},
    {"setLiveView", {A::Handle, A::Bool}, R::Bool},
    {"isLiveView", {A::Handle}, R::Bool},
    {"driveFocus", {A::Handle, A::I32}, R::Number},
    {"setLiveViewZoom", {A::Handle, A::Bool}, R::Number},
    {"isLiveViewZoom", {A::Handle}, R::Bool},
    {"setLiveViewZoomPosition", {A::Handle, A::I32, A::I32}, R::Number},
    {"getLiveViewZoomPosition", {A::Handle}, R::Point},
    {"getLiveViewZoomSize", {A::Handle}, R::Size},
    {"preCaptureImage", {A::Handle, A::ShotPath}, R::Number},
    {"captureImage", {A::Handle, A::ShotPath}, R::Number},
    {"checkForImages", {A::Handle}, R::Number},
};

// Cameras first: a module terminates more willingly with none selected.
QVector<Request> letGo(const QVector<Answered>& answered)
{
    QVector<Request> cameras, modules;
    for (const Answered& a : answered) {
        const quint32 handle = replyNumber(a.reply);
        if (!handle)
            continue;
        if (qstrcmp(a.method->name, "selectCameraAtIndex") == 0)
            cameras << makeRequest(kMethods, "releaseCamera", {handle});
        else if (qstrcmp(a.method->name, "InitializeSDK") == 0)
            modules << makeRequest(kMethods, "TerminateSDK", {handle});
    }
    return cameras + modules;
}

struct Run {
    QTemporaryDir folder;
    ScriptPlaces places;
    DispatchTarget target;
    int (*resetWorld)(const char*) = nullptr;
};

Run* run = nullptr;

[[noreturn]] void cannotStart(const char* what)
{
    std::fprintf(stderr, "cannot start: %s (%s)\n", what, dlerror());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QCoreApplication* app = startApplication(argc, argv);
    // Destroyed at exit, which removes the run's folder and the shots in it.
    static Run theRun;
    run = &theRun;
    // The same library every bundle of the folder links to: loaded here once,
    // the back end's own loading finds it, and each input can start its world
    // afresh.
    const QString module = QStringLiteral(KL_MODULES_DIR "/Type0014 Module.bundle/Contents/MacOS/Type0014 Module");
    void* library = dlopen(QFile::encodeName(module).constData(), RTLD_NOW);
    if (!library)
        cannotStart("simulated module");
    run->resetWorld = reinterpret_cast<int (*)(const char*)>(dlsym(library, "maidsim_reset"));
    if (!run->resetWorld)
        cannotStart("maidsim_reset");

    run->places.shotFolder = run->folder.path();
    run->places.modulesFolder = QStringLiteral(KL_MODULES_DIR);
    run->places.emptyFolder = run->folder.filePath(QStringLiteral("no-modules"));
    QDir().mkpath(run->places.emptyFolder);

    // Lives as long as the process, as in the program.
    auto* handler = new NikonMaidHandler(app);
    DispatchTarget& t = run->target;
    t.methods = kMethods;
    t.events = {{"downloadProgress", 2}, {"statusEvent", 2}, {"newCameraAdded", 0}, {"checkImageFinished", 2}};
    handTo(t, handler);
    t.probe = makeRequest(kMethods, "GetSetting", {0, 0});
    t.cleanup = letGo;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (run->resetWorld(nullptr) != 0)
        std::abort();
    runInput(run->target, run->places, data, size);
    return 0;
}
