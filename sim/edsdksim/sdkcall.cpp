#include "sdkcall.h"

#include "controlserver.h"
#include "journal.h"
#include "simworld.h"

#include <QHash>

#include <vector>

// The program's autorelease pools live in its own copy of platform_foundation; the
// weak reference binds to it when the program has one. Without it no pool can be
// open, so every call counts as made without one.
extern "C" int NSAutoreleasePoolDepth(void) __attribute__((weak));

namespace {

std::vector<const char *> &callStack()
{
    static std::vector<const char *> stack;
    return stack;
}

int poolDepth()
{
    return NSAutoreleasePoolDepth ? NSAutoreleasePoolDepth() : 0;
}

// Entry points pass their names as literals, so each name's QString is made
// once instead of on every call.
const QString &nameString(const char *name)
{
    static QHash<const char *, QString> names;
    auto it = names.find(name);
    if (it == names.end())
        it = names.insert(name, QString::fromLatin1(name));
    return *it;
}

} // namespace

SdkCall::SdkCall(const char *name) : callName(name)
{
    controlserver::poll();
    SimWorld &w = world();
    seq = journal::nextSeq();
    pool = poolDepth();
    ++w.callCounts[nameString(name)];
    if (pool == 0) {
        ++w.noPoolCalls;
        w.noPoolCallNames.insert(nameString(name));
    }
    // Arguments are only gathered for a journal line; without a journal the
    // call costs no JSON building.
    journaling = journal::enabled();
    callStack().push_back(name);
}

SdkCall &SdkCall::arg(const char *key, const QJsonValue &value)
{
    if (!journaling)
        return *this;
    args.insert(QLatin1String(key), value);
    return *this;
}

SdkCall &SdkCall::ref(const char *key, const void *r)
{
    if (!journaling)
        return *this;
    return arg(key, refName(r));
}

SdkCall &SdkCall::out(const char *key, const QJsonValue &value)
{
    if (!journaling)
        return *this;
    outs.insert(QLatin1String(key), value);
    return *this;
}

bool SdkCall::fault(EdsError *code)
{
    return world().takeFault(callName, false, 0, code);
}

bool SdkCall::fault(EdsError *code, quint32 key)
{
    return world().takeFault(callName, true, key, code);
}

bool SdkCall::refused(EdsError *code, const void *out)
{
    if (fault(code)) {
        *code = done(*code);
        return true;
    }
    if (!out) {
        *code = done(EDS_ERR_INVALID_POINTER);
        return true;
    }
    return false;
}

SdkCall::~SdkCall()
{
    callStack().pop_back();
}

EdsError SdkCall::done(EdsError result)
{
    if (journal::enabled()) {
        QJsonObject line{{"seq", seq}, {"call", QLatin1String(callName)}, {"args", args},
                         {"result", static_cast<qint64>(result)}, {"pool", pool}};
        if (!outs.isEmpty())
            line.insert("out", outs);
        journal::write(line);
    }
    return result;
}

const char *currentCall()
{
    return callStack().empty() ? "" : callStack().back();
}

QJsonValue refName(const void *ref)
{
    if (!ref)
        return QJsonValue::Null;
    SimWorld &w = world();
    if (!w.isLive(ref))
        return QStringLiteral("invalid");
    auto *o = static_cast<const __EdsObject *>(ref);
    if (o->kind == ObjKind::Camera)
        return static_cast<const SimCamera *>(o)->id;
    return QStringLiteral("%1#%2").arg(QLatin1String(objKindName(o->kind))).arg(o->serial);
}

void journalCallback(const char *handler, QJsonObject args, EdsError result)
{
    if (!journal::enabled())
        return;
    args.insert("handler", QLatin1String(handler));
    args.insert("during", QLatin1String(currentCall()));
    journal::write(QJsonObject{{"seq", journal::nextSeq()}, {"call", "callback"}, {"args", args},
                               {"result", static_cast<qint64>(result)}, {"pool", poolDepth()}});
}
