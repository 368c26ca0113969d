// A request connection that goes away in the middle of a frame takes nothing
// else with it: the helper keeps its callback and control connections, and a
// new request connection gets a reply to every request it sends.
#include "soakprogram.h"

#include "simcontrol.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using klhost::HelperClient;

namespace {

struct CutRow {
    const char* label;
    int keptBytes;      // of the cut frame; negative counts from its end
    bool replacedFirst; // a newer request connection took over before the cut
};

std::ostream& operator<<(std::ostream& os, const CutRow& row) { return os << row.label; }

struct CutRowName {
    std::string operator()(const ::testing::TestParamInfo<CutRow>& info) const
    {
        std::string name = info.param.label;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};

class ConnectionCut : public ::testing::TestWithParam<CutRow> {};

TEST_P(ConnectionCut, LosesNothingElse)
{
    const CutRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HelperClient helper(soakOptions(dir.path(), false));
    ASSERT_TRUE(helper.start()) << helper.error().toStdString();
    ASSERT_TRUE(helper.connectAll());
    const QString requestRole = HelperClient::requestRole(soakProgram());
    const QList<CheapRequest> cheap = cheapRequests();

    QLocalSocket* cut = helper.requests();
    if (row.replacedFirst) {
        cut = helper.connectWithRole(requestRole);
        ASSERT_NE(cut, nullptr);
    }
    for (const CheapRequest& r : cheap) {
        ASSERT_TRUE(helper.send(r.method, r.args, cut));
        ASSERT_TRUE(helper.readReply(10000, cut).has_value()) << r.method.toStdString();
    }
    const QByteArray whole = klhost::frame(klhost::encodeBody(cheap[0].method, cheap[0].args));
    const int kept = row.keptBytes >= 0 ? row.keptBytes : whole.size() + row.keptBytes;
    ASSERT_TRUE(helper.sendRaw(whole.left(kept), cut));
    cut->abort();

    QLocalSocket* fresh = helper.connectWithRole(requestRole);
    ASSERT_NE(fresh, nullptr);
    QByteArray frames;
    const int count = 300;
    for (int i = 0; i < count; ++i)
        frames += klhost::frame(klhost::encodeBody(cheap[i % cheap.size()].method, cheap[i % cheap.size()].args));
    ASSERT_TRUE(helper.sendRaw(frames, fresh));
    int replies = 0;
    while (replies < count && helper.readReply(10000, fresh))
        ++replies;
    EXPECT_EQ(replies, count);
    EXPECT_TRUE(helper.noReply(100, fresh)) << "a reply to the cut frame";

    // The callback connection is still the helper's: its events still come.
    if (soakProgram() == HelperClient::Canon) {
        const int before = helper.events().size();
        ASSERT_TRUE(helper.send("initializeSDK", {}, fresh));
        ASSERT_TRUE(helper.readReply(10000, fresh).has_value());
        klhost::SimControl sim;
        ASSERT_TRUE(sim.connectTo(dir.filePath("control")));
        const auto plugged = sim.send(
            {{"cmd", "plug"}, {"camera", QJsonObject{{"description", "Canon EOS 5D Mark II"}}}});
        ASSERT_TRUE(plugged && plugged->value("ok").toBool());
        EXPECT_GE(helper.waitForEvent("newCameraAdded", 10000, before), before);
    }
    EXPECT_EQ(helper.callbacks()->state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(helper.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ConnectionCut,
    ::testing::Values(CutRow{"inside the length header", 2, false},
                      CutRow{"after the header", 4, false},
                      CutRow{"one byte short", -1, false},
                      CutRow{"on a connection that was taken over", 4, true}),
    CutRowName());

}  // namespace
