/*
 * Wrappers that send one request through a NikonSession's helper and read its reply, and that
 * query what the session has journaled or received as events. The journal queries see only entries
 * already written, so statusCodes makes one extra round trip before it reads the events.
 */
#include "lvcalls.h"

#include <QJsonObject>

using namespace klhost;

quint32 selectedCamera(NikonSession& s)
{
    quint32 module = 0;
    // The module handle that selectFirstCamera writes is not used afterwards; a session that did
    // not start never asks and answers 0.
    return s.started() ? s.selectFirstCamera(&module) : 0;
}

std::optional<bool> callBool(NikonSession& s, const QString& method, const QList<Value>& args)
{
    const auto reply = s.helper().call(method, args);
    if (!reply)
        return std::nullopt;
    return reply->reader().boolean();
}

std::optional<QByteArray> callBytes(NikonSession& s, const QString& method, const QList<Value>& args)
{
    const auto reply = s.helper().call(method, args);
    if (!reply)
        return std::nullopt;
    return reply->reader().bytes();
}

QList<QJsonValue> writesTo(const NikonSession& s, const QString& cap)
{
    QList<QJsonValue> values;
    for (const QJsonObject& line : s.journal("MAIDEntryPoint", "CapSet")) {
        if (line.value("cap").toString() == cap && line.value("camera").toInt() == 1)
            values.append(line.value("value"));
    }
    return values;
}

int readsOf(const NikonSession& s, const QString& cap) { return s.journalCount("CapGet", "cap", cap); }

QList<quint32> statusCodes(NikonSession& s, quint32 camera)
{
    // Events go out before the reply of the request that caused them; one
    // more round trip makes sure they have all been written.
    s.helper().call("isLiveViewZoom", {Value::u32(0)});
    QList<quint32> codes;
    for (const Event& event : s.events("statusEvent")) {
        // Each statusEvent carries the camera handle first and the code second; the code is read
        // only when the handle matches.
        Reader values = event.values();
        if (values.u32() == camera)
            codes.append(values.u32());
    }
    return codes;
}
