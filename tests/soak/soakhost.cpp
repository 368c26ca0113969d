// A host that starts a helper of the soak program, takes it into a session and
// then waits to be killed: "HELPER <pid>" on standard output says the helper
// is in the middle of its session. Argument: the folder for the helper's files.
#include "soakprogram.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    klhost::HelperClient helper(soakOptions(QString::fromLocal8Bit(argv[1])));
    if (!helper.start() || !helper.connectAll() || !beginSession(helper))
        return 1;
    std::printf("HELPER %lld\n", static_cast<long long>(helper.pid()));
    std::fflush(stdout);
    // Bounded, so a test that never kills us still ends.
    QThread::sleep(60);
    return 3;
}
