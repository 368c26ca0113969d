// Camera events travelling from the simulated SDK through the pump to the
// host's callback connection.

#include "canonprocesstest.h"

#include <QJsonDocument>
#include <QLocalSocket>

using namespace klhost;

namespace {

const char kOneCamera[] = R"({"cameras":[{"id":1,"description":"Canon EOS 60D"}]})";

QJsonObject stateCommand(quint32 event, quint32 param)
{
    return QJsonObject{{"cmd", "state"}, {"id", 1}, {"event", qint64(event)}, {"param", qint64(param)}};
}

QByteArray line(const QJsonObject& command)
{
    return QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n";
}

class CanonEvents : public CanonProcessTest {
protected:
    QList<QList<quint32>> stateEvents()
    {
        QList<QList<quint32>> found;
        for (const Event& e : helper().events())
            if (e.name == "stateEvent") {
                const EventValues v = eventValues(e, 2);
                EXPECT_TRUE(v.exact) << "stateEvent holds two values";
                found << v.values;
            }
        return found;
    }

    // Values of the "propertyEvent" packets about one property, in order.
    QList<QList<quint32>> propertyEvents(quint32 property)
    {
        QList<QList<quint32>> found;
        for (const Event& e : helper().events())
            if (e.name == "propertyEvent") {
                const EventValues v = eventValues(e, 3);
                EXPECT_TRUE(v.exact) << "propertyEvent holds three values";
                if (v.values.value(1) == property)
                    found << v.values;
            }
        return found;
    }

    // The camera body changes property 0x402 and raises a state event; both
    // wait for the next pump step.
    void cameraRaises(quint32 value, quint32 state)
    {
        ASSERT_TRUE(control({{"cmd", "set"}, {"id", 1}, {"prop", "0x402"}, {"value", qint64(value)}})
                        .value("ok")
                        .toBool());
        ASSERT_TRUE(control(stateCommand(state, value)).value("ok").toBool());
    }

    // Waits until the SDK has called both handlers for what cameraRaises()
    // raised after seq, then makes one round trip, so that any event the
    // handlers passed on has been written before the reply.
    void waitForBothHandlers(qint64 seq)
    {
        ASSERT_TRUE(waitUntil([&] { return calls("callback", seq).size() >= 2; }));
        EXPECT_EQ(callU32("closeSession", {Value::u32(0)}), 130u);
    }
};

TEST_F(CanonEvents, PluggedCameraIsAnnouncedAndListed)
{
    start(kOneCamera);
    ASSERT_EQ(callU32("initializeSDK"), 0u);
    const QJsonObject plugged =
        control({{"cmd", "plug"}, {"camera", QJsonObject{{"description", "Canon EOS 7D"}}}});
    ASSERT_TRUE(plugged.value("ok").toBool());

    const int at = helper().waitForEvent("newCameraAdded");
    ASSERT_GE(at, 0);
    EXPECT_TRUE(eventValues(helper().events().at(at), 0).exact);
    EXPECT_EQ(cameraList(), QList<QString>({"Canon EOS 60D", "Canon EOS 7D"}));
}

TEST_F(CanonEvents, StateEventsArriveWithTheirValuesInDeliveryOrder)
{
    start(kOneCamera);
    ASSERT_EQ(callU32("initializeSDK"), 0u);
    ASSERT_EQ(cameraList().size(), 1);  // listing hooks up the camera's state events

    ASSERT_TRUE(control(stateCommand(0x303, 30)).value("ok").toBool());
    ASSERT_TRUE(waitUntil([&] { return stateEvents().size() == 1; }));
    EXPECT_EQ(stateEvents(), QList<QList<quint32>>({{0x303, 30}}));

    // Two events in one write are taken in by one SDK call, so one pump
    // step delivers both.
    QLocalSocket raw;
    raw.connectToServer(controlPath());
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write(line(stateCommand(0x302, 7)) + line(stateCommand(0x301, 8)));
    ASSERT_TRUE(raw.waitForBytesWritten(5000));
    ASSERT_TRUE(waitUntil([&] { return stateEvents().size() == 3; }));
    EXPECT_EQ(stateEvents(), QList<QList<quint32>>({{0x303, 30}, {0x302, 7}, {0x301, 8}}));

    // Both were handed over within one EdsGetEvent: no pump step between them.
    const QList<QJsonObject> lines = journal();
    int first = -1;
    for (int i = 0; i < lines.size() && first < 0; ++i)
        if (lines[i].value("args").toObject().value("event").toInt() == 0x302)
            first = i;
    ASSERT_GE(first, 0);
    ASSERT_LT(first + 1, lines.size());
    const QJsonObject second = lines[first + 1].value("args").toObject();
    EXPECT_EQ(second.value("handler").toString(), "state");
    EXPECT_EQ(second.value("event").toInt(), 0x301);
    EXPECT_EQ(second.value("during").toString(), "EdsGetEvent");
}

TEST_F(CanonEvents, EventsRaisedBeforeTheCallbackConnectionAreLost)
{
    start(kOneCamera, false);
    ASSERT_TRUE(helper().connectWithRole("Control"));
    QLocalSocket* early = helper().connectWithRole(HelperClient::requestRole(HelperClient::Canon));
    ASSERT_TRUE(early);
    auto ask = [&](const QString& method) {
        EXPECT_TRUE(helper().send(method, {}, early));
        return helper().readReply(10000, early);
    };
    ASSERT_TRUE(ask("initializeSDK"));
    ASSERT_TRUE(ask("getCameraList"));

    ASSERT_TRUE(control(stateCommand(0x303, 1)).value("ok").toBool());
    ASSERT_TRUE(waitUntil([&] { return !calls("callback").isEmpty(); }));
    // The event was passed on inside the SDK; one more request makes sure the
    // handler has had its turn with it, with nowhere to write it.
    const auto late = ask("closeSession");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->reader().u32(), 130u);

    ASSERT_TRUE(helper().connectAll());
    ASSERT_TRUE(waitUntil([&] {
        return !helper().logLines("SOCKET \"" + HelperClient::callbackRole(HelperClient::Canon) + "\"").isEmpty();
    }));
    ASSERT_TRUE(control(stateCommand(0x304, 2)).value("ok").toBool());
    ASSERT_GE(helper().waitForEvent("stateEvent"), 0);
    EXPECT_EQ(stateEvents(), QList<QList<quint32>>({{0x304, 2}}));
}

// Closing registers the camera's handlers again without a context: its
// property and state events stop at the SDK. A new listing gives the state
// handler its context back; the property handler waits for a new session.
TEST_F(CanonEvents, ClosedSessionsCameraIsSilentUntilTheNextListing)
{
    start(kOneCamera);
    ASSERT_EQ(callU32("initializeSDK"), 0u);
    const quint32 session = callU32("openSession", {Value::str("Canon EOS 60D")});
    ASSERT_NE(session, 0u);

    cameraRaises(0x58, 0x303);
    ASSERT_TRUE(waitUntil([&] { return !propertyEvents(0x402).isEmpty() && !stateEvents().isEmpty(); }));
    EXPECT_EQ(propertyEvents(0x402), QList<QList<quint32>>({{0x101, 0x402, 0}}));
    EXPECT_EQ(stateEvents(), QList<QList<quint32>>({{0x303, 0x58}}));

    ASSERT_EQ(callU32("closeSession", {Value::u32(session)}), 0u);
    const qint64 closed = lastSeq("EdsCloseSession");
    cameraRaises(0x60, 0x304);
    waitForBothHandlers(closed);
    EXPECT_EQ(propertyEvents(0x402).size(), 1);
    EXPECT_EQ(stateEvents().size(), 1);
    // The property handler still logs what it drops; the state handler says nothing.
    EXPECT_EQ(helper().logLines("handlePropertyEvent inEvent 0x101, inPropertyID 0x402, inParam 0x0").size(), 2);
    EXPECT_TRUE(helper().logLines("handleStateEvent inEvent 0x304").isEmpty());

    ASSERT_EQ(cameraList(), QList<QString>({"Canon EOS 60D"}));
    const qint64 listed = lastSeq("EdsGetCameraList");
    cameraRaises(0x68, 0x302);
    waitForBothHandlers(listed);
    ASSERT_TRUE(waitUntil([&] { return stateEvents().size() == 2; }));
    EXPECT_EQ(stateEvents().last(), QList<quint32>({0x302, 0x68}));
    EXPECT_EQ(propertyEvents(0x402).size(), 1);
}

}  // namespace
