// One Nikon helper process against the simulated module, with the module's
// scenario, journal and control channel in a private folder.
#ifndef KL_TESTS_NIKON_NIKONSESSION_H
#define KL_TESTS_NIKON_NIKONSESSION_H

#include "helperclient.h"
#include "simcontrol.h"

#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

#include <memory>

class NikonSession {
public:
    // Starts the helper with that scenario (JSON text) and opens its three
    // connections; check started().
    explicit NikonSession(const QByteArray& scenario = "{}");

    bool started() const { return ok; }
    klhost::HelperClient& helper() { return *client; }
    QString folder() const { return dir.path(); }

    static QString modulesDir() { return QStringLiteral(KL_MODULES_DIR); }
    static QString bundlePath(const QString& name);

    // Requests whose reply is one value; a missing reply reads as ~0.
    quint32 callU32(const QString& method, const QList<klhost::Value>& args);
    qint32 callI32(const QString& method, const QList<klhost::Value>& args);
    QList<QString> callStrings(const QString& method, const QList<klhost::Value>& args);

    quint32 initialize(const QString& directory = modulesDir(), quint32 type = 21);
    quint32 select(quint32 module, quint32 index);
    // Opens the module of type 21 and selects its first camera; the camera
    // handle (0 on failure), the module handle in *module.
    quint32 selectFirstCamera(quint32* module);

    // Sends a command to the simulated module and waits for its answer (the
    // module reads its channel inside calls, which the helper's tick makes).
    QJsonObject control(const QJsonObject& command);

    // Every line the module journaled so far, optionally only those with
    // that "call" and "cmd".
    QList<QJsonObject> journal(const QString& call = QString(), const QString& cmd = QString()) const;
    // How many entry calls of that "cmd" the module journaled with `value` under `key`.
    int journalCount(const QString& cmd, const QString& key, const QString& value) const;
    // Events of that name received so far.
    QList<klhost::Event> events(const QString& name);
    // Whether the helper has the executable of that bundle mapped.
    bool executableMapped(const QString& bundle);

private:
    QTemporaryDir dir;
    std::unique_ptr<klhost::HelperClient> client;
    std::unique_ptr<klhost::SimControl> sim;
    bool ok = false;
};

#endif // KL_TESTS_NIKON_NIKONSESSION_H
