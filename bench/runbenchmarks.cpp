// Runs every benchmark and prints one markdown table: each figure beside its
// baseline measured in the same run, the ratio, and the goal it is held to.
// Run by `./run bench`; never by the tests.

#include "bareqtserver.h"
#include "benchreport.h"
#include "childprogram.h"
#include "downloadbench.h"
#include "liveviewbench.h"
#include "pingpong.h"

#include "helperclient.h"
#include "wire.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <sys/wait.h>
#include <vector>

using klhost::HelperClient;
using klhost::Value;

namespace {

// Start to the announcement line, and resident memory once idle, for one
// helper against the minimal Qt program; the two are started in turn so that
// both see the same machine state.
void startupAndMemory(HelperClient::Program p, double startGoal)
{
    constexpr int starts = 15;
    constexpr int memorySamples = 5;
    std::vector<double> helperMs, minimalMs, helperKb, minimalKb;
    for (int i = 0; i < starts; ++i) {
        for (bool helper : {true, false}) {
            QTemporaryDir tmp;
            ChildProgram child(helper ? helperProgram(p) : benchProgram("bench_minimal"), {}, tmp.path());
            if (!child.start()) {
                note(QString("%1 did not announce itself").arg(helper ? label(p) : "minimal program"));
                return;
            }
            (helper ? helperMs : minimalMs).push_back(child.msToFirstLine());
            if (i < memorySamples) {
                // Let start-up work that follows the line settle before sampling.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                (helper ? helperKb : minimalKb).push_back(double(child.residentKb()));
            }
        }
    }
    const double h = median(helperMs), m = median(minimalMs);
    addRow({QString("%1 start to PIPE line").arg(label(p)), QString::asprintf("%.1f ms", h),
            QString::asprintf("%.1f ms (minimal QCoreApplication)", m), ratioOf(h, m), {Goal::AtMost, startGoal}});
    const double hk = median(helperKb), mk = median(minimalKb);
    addRow({QString("%1 idle resident memory").arg(label(p)), QString::asprintf("%.0f KiB", hk),
            QString::asprintf("%.0f KiB (minimal QCoreApplication)", mk), ratioOf(hk, mk), {Goal::AtMost, 1.5}});
}

// A reply-only query on handle 0: answered from the handle tables alone, with
// no camera interface call and no log line, so timing it times the helper's
// own request path.
struct Query {
    QString method;
    QList<Value> args;
    QByteArray frame() const { return klhost::frame(klhost::encodeBody(method, args)); }
};

Query zeroHandleQuery(HelperClient::Program p)
{
    if (p == HelperClient::Nikon)
        return {"GetSetting", {Value::u32(0), Value::i32(0x823F)}};
    return {"getSetting", {Value::u32(0), Value::u32(0x100)}};
}

void roundTrip(HelperClient::Program p)
{
    const Query query = zeroHandleQuery(p);
    const QString& method = query.method;
    HelperClient::Options options;
    options.program = p;
    options.binDir = KL_BIN_DIR;
    HelperClient helper(options);
    if (!helper.start() || !helper.connectAll()) {
        note(QString("%1 helper: %2").arg(label(p), helper.error()));
        return;
    }
    const QByteArray request = query.frame();
    QByteArray reply;
    if (framedRoundTrips(helper.requests(), request, 1, &reply) < 0) {
        note(QString("%1 helper does not answer %2").arg(label(p), method));
        return;
    }

    BareQtServer bare(reply);
    if (!bare.ok())
        return;
    const std::vector<double> rates = bestRates({
        [&](int n) { return framedRoundTrips(helper.requests(), request, n); },
        [&](int n) { return framedRoundTrips(bare.socket(), request, n); },
        [&](int n) { return unixRoundTrips(request, reply, n); },
    }, 2000);
    helper.stop();
    const double helperRate = rates[0], qtRate = rates[1], rawRate = rates[2];

    const QString what = QString("%1 round trip \"%2\" (%3 B out, %4 B back)")
                             .arg(label(p), method)
                             .arg(request.size())
                             .arg(reply.size());
    addRow({what, QString::asprintf("%.0f /s", helperRate),
            QString::asprintf("%.0f /s (bare QLocalSocket server)", qtRate), ratioOf(helperRate, qtRate),
            {Goal::AtLeast, 0.8}});
    addRow({what, QString::asprintf("%.0f /s", helperRate), QString::asprintf("%.0f /s (AF_UNIX, forked peer)", rawRate),
            ratioOf(helperRate, rawRate), {Goal::None, 0}});
}

// The host gone without a word: its three connections close at once, as they
// do when it is killed. Timed from the close to the helper's exit.
void hostLoss(HelperClient::Program p)
{
    constexpr int runs = 9;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir tmp;
        ChildProgram child(helperProgram(p), {}, tmp.path());
        if (!child.start() || !child.firstLine().startsWith("PIPE ")) {
            note(QString("%1 did not announce itself").arg(label(p)));
            return;
        }
        const QString path = tmp.path() + "/" + child.firstLine().mid(5).trimmed();
        std::vector<std::unique_ptr<QLocalSocket>> sockets;
        for (const QString& role : {QString("Control"), HelperClient::requestRole(p), HelperClient::callbackRole(p)}) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(path);
            if (!socket->waitForConnected(5000)) {
                note(QString("%1: no connection for %2").arg(label(p), role));
                return;
            }
            socket->write(klhost::frame(klhost::encodeBody(role, {})));
            socket->waitForBytesWritten(5000);
            sockets.push_back(std::move(socket));
        }
        // One answered request: the helper is past its start and serving.
        QByteArray reply;
        if (framedRoundTrips(sockets[1].get(), zeroHandleQuery(p).frame(), 1, &reply) < 0) {
            note(QString("%1 helper does not answer").arg(label(p)));
            return;
        }
        for (auto& socket : sockets)
            socket->abort();
        int status = 0;
        const double waited = child.waitForExit(10000, &status);
        if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            note(QString("%1 helper did not end with status 0 after its host went").arg(label(p)));
            return;
        }
        ms.push_back(waited);
    }
    const double m = median(ms);
    addRow({QString("%1 host gone to helper exit").arg(label(p)), QString::asprintf("%.1f ms", m),
            "1000 ms (promised bound)", ratioOf(m, 1000), {Goal::AtMost, 1.0}});
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument picks one group (startup, hostloss, roundtrip, liveview, download),
    // for profiling one of them alone.
    const QString only = app.arguments().value(1);
    const auto wanted = [&only](const char* group) { return only.isEmpty() || only == QLatin1String(group); };
    if (wanted("startup")) {
        startupAndMemory(HelperClient::Canon, 1.3);
        startupAndMemory(HelperClient::Nikon, 2.0);
    }
    if (wanted("hostloss")) {
        hostLoss(HelperClient::Canon);
        hostLoss(HelperClient::Nikon);
    }
    if (wanted("roundtrip")) {
        roundTrip(HelperClient::Canon);
        roundTrip(HelperClient::Nikon);
    }
    if (wanted("liveview")) {
        for (bool repeatFrame : {false, true}) {
            canonLiveView(200 * 1024, 0.5, repeatFrame);
            canonLiveView(1024 * 1024, 0.4, repeatFrame);
            nikonLiveView(200 * 1024, 0.5, repeatFrame);
            nikonLiveView(1024 * 1024, 0.4, repeatFrame);
        }
    }
    if (wanted("download")) {
        canonDownload(25 * 1024 * 1024);
        nikonDownload(25 * 1024 * 1024);
    }
    printTable();
    return 0;
}
