#include "liveviewbench.h"

#include "bareqtserver.h"
#include "benchreport.h"
#include "canonsession.h"
#include "nikonsession.h"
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
            QString::asprintf("%.0f frames/s (bare Qt request/reply)", qtRate), ratioOf(helperRate, qtRate),
            {Goal::AtLeast, 1.0}});
    addRow({what, QString::asprintf("%.0f frames/s", helperRate),
            QString::asprintf("%.0f frames/s (raw AF_UNIX request/reply)", rawRate), ratioOf(helperRate, rawRate),
            {Goal::AtLeast, rawGoal}});
}

// Times frames of the helper's request against the bare Qt server and raw
// sockets answering with the helper's own reply bytes.
void compare(const QString& program, klhost::HelperClient& helper, const QByteArray& request, int frameBytes,
             double rawGoal, bool repeatFrame)
{
    QByteArray reply;
    if (!firstFrame(helper.requests(), request, frameBytes, &reply)) {
        note(program + " helper: no live-view frame of that size");
        return;
    }
    BareQtServer bare(reply);
    if (!bare.ok())
        return;
    const int count = frameBytes >= 1000000 ? 100 : 300;
    const std::vector<double> rates = bestRates({
        [&](int n) { return framedRoundTrips(helper.requests(), request, n); },
        [&](int n) { return framedRoundTrips(bare.socket(), request, n); },
        [&](int n) { return unixRoundTrips(request, reply, n); },
    }, count);
    addRows(QString("%1 live-view frame of %2 KB, %3")
                .arg(program)
                .arg(reply.size() / 1024)
                .arg(repeatFrame ? "repeated frame (delivery only)" : "fresh frames (camera paints each)"),
            rates, rawGoal);
}

const char* jsonBool(bool b)
{
    return b ? "true" : "false";
}

}  // namespace

void canonLiveView(int frameBytes, double rawGoal, bool repeatFrame)
{
    // A small picture padded to the size keeps the painting short; with the
    // repeated frame the camera paints once and the figure is delivery alone.
    CanonSession s(
        QString(
            R"({"cameras":[{"liveView":{"width":64,"height":48,"frameBytes":%1,"notReadyFrames":0,"repeatFrame":%2}}]})")
            .arg(frameBytes)
            .arg(jsonBool(repeatFrame))
            .toUtf8());
    if (!s.session())
        return;
    const auto started = s.helper().call("startLiveView", {Value::u32(s.session())});
    if (!started) {
        note("Canon helper: live view did not start");
        return;
    }
    compare("Canon", s.helper(), klhost::frame(klhost::encodeBody("getLiveView", {Value::u32(s.session())})),
            frameBytes, rawGoal, repeatFrame);
}

void nikonLiveView(int frameBytes, double rawGoal, bool repeatFrame)
{
    // The module's frame is a 384-byte header and the picture; the helper
    // sends the picture alone, so the frame is padded to that much more.
    constexpr int kHeaderBytes = 384;
    NikonSession s(
        QString(
            R"({"cameras":[{"liveView":{"layout":"h384","width":64,"height":48,"frameBytes":%1,"repeatFrame":%2}}]})")
            .arg(frameBytes + kHeaderBytes)
            .arg(jsonBool(repeatFrame))
            .toUtf8());
    if (!s.camera())
        return;
    const auto started = s.helper().call("setLiveView", {Value::u32(s.camera()), Value::boolean(true)});
    if (!started || !started->reader().boolean()) {
        note("Nikon helper: live view did not start");
        return;
    }
    compare("Nikon", s.helper(),
            klhost::frame(klhost::encodeBody("getLiveView", {Value::u32(s.camera()), Value::boolean(true)})),
            frameBytes, rawGoal, repeatFrame);
}
