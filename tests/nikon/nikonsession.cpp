/*
 * Test harness around one Nikon helper process run against a simulated module. The constructor
 * writes the scenario into a private temporary folder and starts the helper with environment
 * variables that point the simulator at that scenario, a journal file and a control socket. The
 * call helpers send requests through the helper client and turn a missing reply into a fixed
 * sentinel. The journal, event and mapping queries then inspect what the simulator and the helper
 * recorded. The control socket is opened lazily on the first command.
 */
#include "nikonsession.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

using namespace klhost;

NikonSession::NikonSession(const QByteArray& scenario)
{
    ensureApplication();
    QFile file(dir.filePath("scenario.json"));
    // If the scenario cannot be fully written, the constructor returns before any client exists
    // and started() stays false. Tests therefore check started() before calling anything that uses
    // the client.
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size())
        return;
    file.close();
    HelperClient::Options options;
    options.program = HelperClient::Nikon;
    options.binDir = KL_BIN_DIR;
    options.environment.insert("MAIDSIM_SCENARIO", file.fileName());
    options.environment.insert("MAIDSIM_JOURNAL", dir.filePath("journal.jsonl"));
    options.environment.insert("MAIDSIM_CONTROL", dir.filePath("control.sock"));
    client = std::make_unique<HelperClient>(options);
    // Both the process start and all of its connections must succeed for the session to count as
    // started.
    ok = client->start() && client->connectAll();
}

QString NikonSession::bundlePath(const QString& name) { return modulesDir() + "/" + name + " Module.bundle"; }

quint32 NikonSession::callU32(const QString& method, const QList<Value>& args)
{
    const auto reply = client->call(method, args);
    // ~0u stands for a missing reply. It differs from 0, which tests treat as a refused handle.
    return reply ? reply->reader().u32() : ~0u;
}

qint32 NikonSession::callI32(const QString& method, const QList<Value>& args)
{
    const auto reply = client->call(method, args);
    return reply ? reply->reader().i32() : ~0;
}

QList<QString> NikonSession::callStrings(const QString& method, const QList<Value>& args)
{
    const auto reply = client->call(method, args);
    // The sentinel list "<no reply>" makes a missing reply fail comparisons against an expected
    // empty list, where an empty result would pass.
    return reply ? reply->reader().strList() : QList<QString>{"<no reply>"};
}

quint32 NikonSession::initialize(const QString& directory, quint32 type)
{
    return callU32("InitializeSDK", {Value::str(directory), Value::i32(qint32(type))});
}

quint32 NikonSession::select(quint32 module, quint32 index)
{
    return callU32("selectCameraAtIndex", {Value::u32(module), Value::u32(index)});
}

quint32 NikonSession::selectFirstCamera(quint32* module)
{
    *module = initialize();
    // The camera is selected only when the module opened, so a failed initialize gives camera 0
    // and module 0.
    return *module ? select(*module, 0) : 0;
}

QJsonObject NikonSession::control(const QJsonObject& command)
{
    // The connection is made on the first command, once the simulator has had time to create the
    // socket during the helper's start.
    if (!sim) {
        sim = std::make_unique<SimControl>();
        if (!sim->connectTo(dir.filePath("control.sock")))
            return QJsonObject{{"ok", false}, {"error", "no control socket"}};
    }
    const auto reply = sim->send(command);
    return reply ? *reply : QJsonObject{{"ok", false}, {"error", "no reply"}};
}

QList<QJsonObject> NikonSession::journal(const QString& call, const QString& cmd) const
{
    QList<QJsonObject> lines;
    QFile file(dir.filePath("journal.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // The whole journal is reread on every query, so each result reflects what the simulator has
    // written up to now. Blank lines and lines that are not JSON objects parse to empty objects
    // and are skipped.
    for (const QByteArray& text : file.readAll().split('\n')) {
        const QJsonObject line = QJsonDocument::fromJson(text).object();
        if (line.isEmpty())
            continue;
        // An empty filter matches every line.
        if (!call.isEmpty() && line.value("call").toString() != call)
            continue;
        if (!cmd.isEmpty() && line.value("cmd").toString() != cmd)
            continue;
        lines.append(line);
    }
    return lines;
}

int NikonSession::journalCount(const QString& cmd, const QString& key, const QString& value) const
{
    int count = 0;
    for (const QJsonObject& line : journal("MAIDEntryPoint", cmd))
        count += line.value(key).toString() == value ? 1 : 0;
    return count;
}

QList<Event> NikonSession::events(const QString& name)
{
    QList<Event> matching;
    for (const Event& event : client->events()) {
        if (event.name == name)
            matching.append(event);
    }
    return matching;
}

bool NikonSession::executableMapped(const QString& bundle) {
    const QString name = QFileInfo(bundle).completeBaseName();
    // For a bundle ".../D1 Module.bundle" this looks for ".../D1 Module.bundle/Contents/MacOS/D1
    // Module". canonicalFilePath is empty when that file does not exist, and the check then fails.
    const QString file = QFileInfo(bundle + "/Contents/MacOS/" + name).canonicalFilePath();
    // /proc/<pid>/maps lists the files the process has mapped, so this works only on Linux.
    QFile maps(QString("/proc/%1/maps").arg(client->pid()));
    return !file.isEmpty() && maps.open(QIODevice::ReadOnly) &&
           maps.readAll().contains(file.toUtf8());
}
