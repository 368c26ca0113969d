// Requests and journal reads that the live-view and settings tests share.
#ifndef KL_TESTS_NIKONLV_LVCALLS_H
#define KL_TESTS_NIKONLV_LVCALLS_H

#include "nikonsession.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The handle of the first camera of a started helper's module; 0 when the
// helper did not start or nothing could be selected.
quint32 selectedCamera(NikonSession& s);

// Requests whose reply is one value of that type; no reply reads as nullopt.
std::optional<bool> callBool(NikonSession& s, const QString& method, const QList<klhost::Value>& args);
// The reply's byte array as it travelled: null and empty stay apart.
std::optional<QByteArray> callBytes(NikonSession& s, const QString& method, const QList<klhost::Value>& args);

// The values the helper wrote to capability cap ("0x823F") of camera 1, in
// order, as the module journaled them (also writes it refused).
QList<QJsonValue> writesTo(const NikonSession& s, const QString& cap);
// How often the helper read capability cap.
int readsOf(const NikonSession& s, const QString& cap);

// The codes of every "statusEvent" the helper sent so far for that camera.
QList<quint32> statusCodes(NikonSession& s, quint32 camera);

#endif // KL_TESTS_NIKONLV_LVCALLS_H
