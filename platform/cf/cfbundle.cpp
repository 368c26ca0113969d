/*
 * Maps the CF bundle calls onto the dynamic loader. CFBundleCreate checks that the URL names a
 * directory and records the executable path derived from it. CFBundleLoadExecutable opens that
 * path with dlopen, symbol lookup reads from the open handle, and unload or the destructor closes
 * it. The handle on the Bundle is the only state these calls share, so symbol lookup answers null
 * until a load has succeeded.
 */
#include "cfobject.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

std::string executablePathFor(std::string folder)
{
    // Trailing slashes are trimmed, but a lone "/" is kept. For example, "/x/Cam.bundle/" becomes
    // "/x/Cam.bundle/Contents/MacOS/Cam".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    static const std::string suffix = ".bundle";
    // The suffix is stripped only when the name is longer than it, so a folder named just
    // ".bundle" keeps its full name.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return folder + "/Contents/MacOS/" + name;
}

} // namespace

klcf::Bundle::~Bundle()
{
    if (handle)
        dlclose(handle);
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
    if (!bundleURL)
        return nullptr;
    const std::string& folder = klcf::toUrl(bundleURL)->posixPath;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    // Deliberately no cache by path: each bundle holds its own loader handle,
    // so one module's unload cannot take the code from another.
    return klcf::toRef<CFBundleRef>(new klcf::Bundle(executablePathFor(folder)));
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle)
{
    if (!bundle)
        return false;
    klcf::Bundle* b = klcf::toBundle(bundle);
    if (!b->handle)
        b->handle = dlopen(b->executablePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    return b->handle != nullptr;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName)
{
    if (!bundle || !functionName || !klcf::toBundle(bundle)->handle)
        return nullptr;
    return dlsym(klcf::toBundle(bundle)->handle, klcf::toString(functionName)->utf8.c_str());
}

void CFBundleUnloadExecutable(CFBundleRef bundle)
{
    if (!bundle)
        return;
    klcf::Bundle* b = klcf::toBundle(bundle);
    if (b->handle) {
        dlclose(b->handle);
        // Clearing the handle stops the destructor from closing it a second time and lets a later
        // load reopen it.
        b->handle = nullptr;
    }
}
