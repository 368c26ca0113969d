/*
 * Drives the simulated camera module through the back end's own Load_Module, open and capability
 * functions, then reads back what the module wrote to its journal. A global test environment
 * points the module at a per-process journal file before anything loads it. Each fixture's start
 * loads the bundle, resets the simulated world from the scenario, opens the module object and
 * marks the journal's current size, so later reads see only what came after. Control commands and
 * state queries go straight to the simulator's exported functions, found in the already loaded
 * executable. TearDown drains pending work before closing the module.
 */
#include "simglue.h"

#include "Function.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

const QString kSimBundle = QStringLiteral(KL_MODULES_DIR "/Type0014 Module.bundle");
const QString kUnloadableBundle = QStringLiteral(KL_MODULES_DIR "/TestFixtureUnloadable Module.bundle");

namespace {

// Strips ".bundle" from the last path component to name the executable inside the bundle, e.g.
// ".../Type0014 Module.bundle" gives ".../Type0014 Module.bundle/Contents/MacOS/Type0014 Module".
QByteArray executableOf(const QString& bundle)
{
    const QString name = bundle.section('/', -1).chopped(int(qstrlen(".bundle")));
    return (bundle + "/Contents/MacOS/" + name).toUtf8();
}

const QByteArray kExecutable = executableOf(kSimBundle);

QString journalPath()
{
    // Keyed by process id, so test processes running side by side each get their own journal.
    return QStringLiteral("/tmp/maidglue-%1.journal").arg(::getpid());
}

// The module reads its journal path once, when it is first loaded.
class JournalEnvironment : public ::testing::Environment {
public:
    // Runs once before any test; the old journal is removed and the path exported before the first
    // Load_Module, and the other two variables are cleared so values from the launching
    // environment do not reach the module.
    void SetUp() override
    {
        QFile::remove(journalPath());
        qputenv("MAIDSIM_JOURNAL", journalPath().toLocal8Bit());
        qunsetenv("MAIDSIM_SCENARIO");
        qunsetenv("MAIDSIM_CONTROL");
    }
    void TearDown() override { QFile::remove(journalPath()); }
};

// Registered during static initialization; gtest takes ownership of the environment object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new JournalEnvironment);

// Points at the running fixture's log only between SetUp and TearDown; while it is null, collected
// messages are dropped.
QStringList* g_log = nullptr;

void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_log)
        *g_log << text;
}

// The simulator's own control functions, from the library Load_Module opened.
template <typename Fn> Fn simFunction(const char* name)
{
    // RTLD_NOLOAD only finds an image Load_Module already loaded and never loads one; it gives
    // null before that. The dlclose gives back the reference this dlopen took, so the returned
    // pointer stays usable only while the module stays loaded.
    void* handle = dlopen(kExecutable.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle);
    return fn;
}

std::string text(const QJsonValue& value)
{
    // Numbers come out as whole integers, truncated through qint64; anything else comes out as its
    // string form, and an absent value gives an empty string.
    return value.isDouble() ? std::to_string(qint64(value.toDouble())) : value.toString().toStdString();
}

// A capability call gives "cmd cap", with "=value" only for CapSet, e.g.
// {"cmd":"CapSet","cap":"0x2","value":"installed"} gives "CapSet 0x2=installed". Open adds its
// param, Close its obj, and any other command gives just its name.
std::string render(const QJsonObject& call)
{
    const std::string cmd = call.value(QStringLiteral("cmd")).toString().toStdString();
    if (call.contains(QStringLiteral("cap"))) {
        std::string line = cmd + " " + text(call.value(QStringLiteral("cap")));
        if (cmd == "CapSet")
            line += "=" + text(call.value(QStringLiteral("value")));
        return line;
    }
    if (cmd == "Open")
        return cmd + " " + text(call.value(QStringLiteral("param")));
    if (cmd == "Close")
        return cmd + " " + text(call.value(QStringLiteral("obj")));
    return cmd;
}

} // namespace

bool executableLoaded(const QString& bundle)
{
    void* handle = dlopen(executableOf(bundle).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Follows the same open sequence as start, but checks with EXPECT rather than ASSERT, so the
// record is returned even if a later step failed; null comes only from a failed Load_Module, after
// the record is freed.
LPRefObj openSimModule(const QString& bundle)
{
    auto* record = static_cast<LPRefObj>(calloc(1, sizeof(tagRefObj)));
    if (Load_Module(record, bundle) != 0) {
        free(record);
        return nullptr;
    }
    InitRefObj(record);
    record->object = static_cast<LPNkMAIDObject>(calloc(1, sizeof(NkMAIDObject)));
    // The object's refClient points back at its owning record.
    record->object->refClient = record;
    const NKERROR opened =
        record->entryPoint(nullptr, kNkMAIDCommand_Open, NKMAID_MODULE_ID, kNkMAIDDataType_ObjectPtr,
                           reinterpret_cast<NKPARAM>(record->object), nullptr, nullptr);
    EXPECT_EQ(opened, kNkMAIDResult_NoError);
    EXPECT_TRUE(EnumCapabilities(record, &record->capCount, &record->capArray));
    EXPECT_TRUE(SetProc(record));
    return record;
}

void SimGlue::SetUp()
{
    // Every message from here until TearDown lands in log; the previous handler is kept so
    // TearDown can restore it.
    g_log = &log;
    m_previous = qInstallMessageHandler(collect);
}

void SimGlue::TearDown()
{
    if (module) {
        // Completions a test left waiting run now, so none of their records is
        // left behind; an event for an object without procedure waits forever.
        for (int i = 0; i < 20 && pendingWork() > 0; ++i)
            Command_Async(module);
        // Sent before Close_Module, which must report 1, after which the calloc'ed record is
        // freed.
        control({{"cmd", "clearFaults"}});
        EXPECT_EQ(Close_Module(module), 1);
        free(module);
    }
    qInstallMessageHandler(m_previous);
    g_log = nullptr;
}

void SimGlue::start(const char* scenario)
{
    module = static_cast<LPRefObj>(calloc(1, sizeof(tagRefObj)));
    // An ASSERT failure returns from start at once, but module is already set, so TearDown still
    // closes and frees it.
    ASSERT_EQ(Load_Module(module, kSimBundle), 0);
    // Looked up only after Load_Module, since simFunction can only find an image that is already
    // loaded.
    const auto reset = simFunction<int (*)(const char*)>("maidsim_reset");
    ASSERT_NE(reset, nullptr);
    QJsonObject world = QJsonDocument::fromJson(scenario).object();
    QJsonObject moduleSpec = world.value(QStringLiteral("module")).toObject();
    // Cameras stay unannounced unless the scenario sets the flag itself, e.g. "{}" becomes
    // {"module":{"announceAtStart":false}}.
    if (!moduleSpec.contains(QStringLiteral("announceAtStart")))
        moduleSpec.insert(QStringLiteral("announceAtStart"), false);
    world.insert(QStringLiteral("module"), moduleSpec);
    ASSERT_EQ(reset(QJsonDocument(world).toJson(QJsonDocument::Compact).constData()), 0);

    InitRefObj(module);
    module->object = static_cast<LPNkMAIDObject>(calloc(1, sizeof(NkMAIDObject)));
    module->object->refClient = module;
    ASSERT_EQ(module->entryPoint(nullptr, kNkMAIDCommand_Open, NKMAID_MODULE_ID, kNkMAIDDataType_ObjectPtr,
                                 reinterpret_cast<NKPARAM>(module->object), nullptr, nullptr),
              kNkMAIDResult_NoError);
    ASSERT_TRUE(EnumCapabilities(module, &module->capCount, &module->capArray));
    ASSERT_TRUE(SetProc(module));
    // Open, capability enumeration and SetProc have already written journal lines; marking here
    // leaves them out of calls() and completions(), and clearing log drops their messages.
    mark();
    log.clear();
}

QJsonObject SimGlue::control(const QJsonObject& command)
{
    const auto run = simFunction<const char* (*)(const char*)>("maidsim_control");
    if (!run) {
        ADD_FAILURE() << "no maidsim_control";
        return QJsonObject();
    }
    const QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact);
    // The reply is parsed as JSON; without "ok":true the test fails with the sent line printed,
    // but the answer is still returned.
    const QJsonObject answer = QJsonDocument::fromJson(run(line.constData())).object();
    EXPECT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << line.constData();
    return answer;
}

void SimGlue::shoot(int camera)
{
    control({{"cmd", "shoot"}, {"id", camera}});
}

int SimGlue::pendingWork()
{
    // A reply without "pending" counts as 0.
    return control({{"cmd", "state"}}).value(QStringLiteral("pending")).toInt();
}

void SimGlue::mark()
{
    m_mark = QFile(journalPath()).size();
}

std::vector<QJsonObject> SimGlue::journal() const
{
    std::vector<QJsonObject> lines;
    QFile file(journalPath());
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // Reads from the mark to the end, one JSON object per line; a missing file gives no lines, and
    // a line that does not parse becomes an empty object, which the filters below skip.
    file.seek(m_mark);
    while (!file.atEnd())
        lines.push_back(QJsonDocument::fromJson(file.readLine()).object());
    return lines;
}

Lines SimGlue::calls() const
{
    Lines out;
    for (const QJsonObject& line : journal())
        if (line.value(QStringLiteral("call")) == QLatin1String("MAIDEntryPoint"))
            out.push_back(render(line));
    return out;
}

Lines SimGlue::only(const std::string& prefix) const
{
    Lines out;
    // Plain prefix match, e.g. "Cap" keeps both "CapGet 0x823E" and "CapSet 0x2=installed"; an
    // empty prefix keeps every call.
    for (const std::string& line : calls())
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

Lines SimGlue::completions() const
{
    Lines out;
    for (const QJsonObject& line : journal())
        if (line.value(QStringLiteral("call")) == QLatin1String("completion"))
            out.push_back(text(line.value(QStringLiteral("cmd"))) + " " + text(line.value(QStringLiteral("param"))) +
                          " " + text(line.value(QStringLiteral("result"))));
    return out;
}

LPRefObj SimGlue::add(LPRefObj parent, SLONG id)
{
    // The test goes on when AddChild fails; the lookup by id is returned either way.
    EXPECT_TRUE(AddChild(parent, id)) << "child " << id;
    return GetRefChildPtr_ID(parent, id);
}

std::vector<SLONG> SimGlue::ids(LPRefObj parent)
{
    std::vector<SLONG> out;
    // Ids in the parent's child order, childCount of them.
    for (ULONG i = 0; i < parent->childCount; ++i)
        out.push_back(parent->children[i]->id);
    return out;
}
