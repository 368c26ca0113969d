// Runs every benchmark and prints one markdown table: each figure beside its
// baseline measured in the same run, the ratio, and the goal it is held to.
// Run by `./run bench`; never by the tests.

#include "childprogram.h"
#include "pingpong.h"

#include "helperclient.h"
#include "wire.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using klhost::HelperClient;
using klhost::Value;

namespace {

struct Row {
    QString what;
    QString figure;
    QString baseline;
    double ratio;
    QString goal;
    bool met;
};

std::vector<Row> rows;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString benchProgram(const char* name) { return QCoreApplication::applicationDirPath() + "/" + name; }

QString helperProgram(HelperClient::Program p)
{
    return QString(KL_BIN_DIR) + (p == HelperClient::Nikon ? "/KinoloopNikonHelper" : "/KinoloopCanonHelper");
}

const char* label(HelperClient::Program p) { return p == HelperClient::Nikon ? "Nikon" : "Canon"; }

void note(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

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
    rows.push_back({QString("%1 start to PIPE line").arg(label(p)), QString::asprintf("%.1f ms", h),
                    QString::asprintf("%.1f ms (minimal QCoreApplication)", m), h / m,
                    QString::asprintf("<= %.1fx", startGoal), h / m <= startGoal});
    const double hk = median(helperKb), mk = median(minimalKb);
    rows.push_back({QString("%1 idle resident memory").arg(label(p)), QString::asprintf("%.0f KiB", hk),
                    QString::asprintf("%.0f KiB (minimal QCoreApplication)", mk), hk / mk, "<= 1.5x",
                    hk / mk <= 1.5});
}

// Best of several timed runs after a warm-up, the runs of the figure and its
// baselines taken in turn: the figures least disturbed by other work on the
// machine, and disturbed alike.
std::vector<double> bestRates(const std::vector<std::function<double(int)>>& runs)
{
    constexpr int count = 2000;
    std::vector<double> best(runs.size(), -1);
    for (const auto& run : runs)
        run(200);
    for (int i = 0; i < 5; ++i) {
        for (size_t k = 0; k < runs.size(); ++k)
            best[k] = std::max(best[k], runs[k](count));
    }
    return best;
}

void roundTrip(HelperClient::Program p, const QString& method, const QList<Value>& args)
{
    HelperClient::Options options;
    options.program = p;
    options.binDir = KL_BIN_DIR;
    HelperClient helper(options);
    if (!helper.start() || !helper.connectAll()) {
        note(QString("%1 helper: %2").arg(label(p), helper.error()));
        return;
    }
    const QByteArray request = klhost::frame(klhost::encodeBody(method, args));
    QByteArray reply;
    if (framedRoundTrips(helper.requests(), request, 1, &reply) < 0) {
        note(QString("%1 helper does not answer %2").arg(label(p), method));
        return;
    }

    QTemporaryDir tmp;
    const QString echoPath = tmp.path() + "/echo";
    ChildProgram echo(benchProgram("bench_echoserver"), {echoPath, QString::fromLatin1(reply.toHex())}, tmp.path());
    QLocalSocket socket;
    if (echo.start())
        socket.connectToServer(echoPath);
    if (!socket.waitForConnected(5000)) {
        note("the bare Qt server did not start");
        return;
    }
    const std::vector<double> rates = bestRates({
        [&](int n) { return framedRoundTrips(helper.requests(), request, n); },
        [&](int n) { return framedRoundTrips(&socket, request, n); },
        [&](int n) { return unixRoundTrips(request, reply, n); },
    });
    helper.stop();
    const double helperRate = rates[0], qtRate = rates[1], rawRate = rates[2];

    const QString what = QString("%1 round trip \"%2\" (%3 B out, %4 B back)")
                             .arg(label(p), method)
                             .arg(request.size())
                             .arg(reply.size());
    rows.push_back({what, QString::asprintf("%.0f /s", helperRate),
                    QString::asprintf("%.0f /s (bare QLocalSocket server)", qtRate), helperRate / qtRate,
                    ">= 0.8x", helperRate / qtRate >= 0.8});
    rows.push_back({what, QString::asprintf("%.0f /s", helperRate),
                    QString::asprintf("%.0f /s (AF_UNIX, forked peer)", rawRate), helperRate / rawRate,
                    "(floor, no goal)", true});
}

void printTable()
{
    std::printf("| benchmark | measured | baseline (same run) | ratio | goal | met |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        std::printf("| %s | %s | %s | %.2fx | %s | %s |\n", qPrintable(r.what), qPrintable(r.figure),
                    qPrintable(r.baseline), r.ratio, qPrintable(r.goal), r.met ? "yes" : "**no**");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    startupAndMemory(HelperClient::Canon, 1.3);
    startupAndMemory(HelperClient::Nikon, 2.0);
    // Reply-only queries on handle 0: both are answered from the handle
    // tables alone, with no camera interface call and no log line, so the
    // figure is the helper's own request path.
    roundTrip(HelperClient::Canon, "getSetting", {Value::u32(0), Value::u32(0x100)});
    roundTrip(HelperClient::Nikon, "GetSetting", {Value::u32(0), Value::i32(0x823F)});
    printTable();
    return 0;
}
