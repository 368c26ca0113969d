// A host that starts a helper of the soak program, takes it into a session and
// then waits to be killed: "HELPER <pid>" on standard output says the helper
// is in the middle of its session. Arguments: the folder for the helper's
// files; "transfer" to take a shot first and wait until its image is being
// transferred.
#include "soakprogram.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    klhost::HelperClient helper(soakOptions(folder));
    const bool transfer = argc > 2 && QByteArray(argv[2]) == "transfer";
    quint32 session = 0;
    if (!helper.start() || !helper.connectAll() || !beginSession(helper, &session))
        return 1;
    if (transfer && !startTransfer(helper, session, folder))
        return 4;
    std::printf("HELPER %lld\n", static_cast<long long>(helper.pid()));
    std::fflush(stdout);
    // Bounded, so a test that never kills us still ends.
    QThread::sleep(60);
    return 3;
}
