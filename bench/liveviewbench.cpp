#include "liveviewbench.h"

#include "bareqtserver.h"
#include "benchreport.h"
#include "canonsession.h"
#include "pingpong.h"

#include "wire.h"

using klhost::Value;

namespace {

// Frames are asked for back to back until one has the wished size: live view
// starts with a few frames that are not ready yet.
bool firstFrame(QLocalSocket* socket, const QByteArray& request, int frameBytes, QByteArray* reply)
{
    for (int i = 0; i < 50; ++i) {
        if (framedRoundTrips(socket, request, 1, reply) < 0)
            return false;
        if (reply->size() >= frameBytes)
            return true;
    }
    return false;
}

void addRows(const QString& what, const std::vector<double>& rates, double rawGoal)
{
    const double helperRate = rates[0], qtRate = rates[1], rawRate = rates[2];
    addRow({what, QString::asprintf("%.0f frames/s", helperRate),
            QString::asprintf("%.0f frames/s (bare Qt request/reply)", qtRate), helperRate / qtRate, ">= 1.0x",
            helperRate / qtRate >= 1.0});
    addRow({what, QString::asprintf("%.0f frames/s", helperRate),
            QString::asprintf("%.0f frames/s (raw AF_UNIX request/reply)", rawRate), helperRate / rawRate,
            QString::asprintf(">= %.1fx", rawGoal), helperRate / rawRate >= rawGoal});
}

}  // namespace

void canonLiveView(int frameBytes, double rawGoal)
{
    // A small picture padded to the size: the simulator's painting and
    // encoding stay out of the figure, the bytes on the way are the same.
    CanonSession s(QString(R"({"cameras":[{"liveView":{"width":64,"height":48,"frameBytes":%1,"notReadyFrames":0}}]})")
                       .arg(frameBytes)
                       .toUtf8());
    if (!s.session())
        return;
    const auto started = s.helper().call("startLiveView", {Value::u32(s.session())});
    const QByteArray request = klhost::frame(klhost::encodeBody("getLiveView", {Value::u32(s.session())}));
    QByteArray reply;
    if (!started || !firstFrame(s.helper().requests(), request, frameBytes, &reply)) {
        note("Canon helper: no live-view frame of that size");
        return;
    }
    BareQtServer bare(reply);
    if (!bare.ok())
        return;
    const int count = frameBytes >= 1000000 ? 100 : 300;
    const std::vector<double> rates = bestRates({
        [&](int n) { return framedRoundTrips(s.helper().requests(), request, n); },
        [&](int n) { return framedRoundTrips(bare.socket(), request, n); },
        [&](int n) { return unixRoundTrips(request, reply, n); },
    }, count);
    addRows(QString("Canon live-view frame of %1 KB").arg(reply.size() / 1024), rates, rawGoal);
}
