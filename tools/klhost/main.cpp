// klhost: drives a helper from a small script, the way the capture
// application would. One command per line; '#' starts a comment.
//
//   env KEY=VALUE                  set a variable for the helper (before start)
//   start nikon|canon              start the helper and open its three connections
//   call METHOD ARGS... [=> TYPE [as VAR | to FILE]]
//                                  send a request and print its reply
//   send METHOD ARGS...            send a request that has no reply
//   events                         print the events that arrived since last time
//   wait-event NAME [MS]           wait for an event of that name that came after the
//                                  last one a wait-event matched (shown or not)
//   sleep MS                       wait, collecting events
//   log                            print what the helper logged since last time
//   stop                           close the control connection; print the exit status
//   echo TEXT                      print TEXT
//
// ARGS are typed: u:5 i:-1 b:1 d:0.5 s:text s:"two words" s:- (null string).
// TYPE is one of u32 i32 bool str bytes strlist intlist pointf size.
// $NAME and ${NAME} are replaced by script variables (set with `as`) or by
// the environment.

#include "helperclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <cstdio>

using namespace klhost;

namespace {

// All output goes through this stream. main flushes it after each script line, so output shows as
// the script runs.
QTextStream out(stdout);

// State carried from one script line to the next. A new start resets the three counters because
// they index the new helper's events and log.
struct Script {
    QString binDir;
    QString outDir;
    // Starts as the process environment and is changed by env lines and by KL_OUT in main.
    // expand() reads it, and start hands it to the helper.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Filled by "call ... as NAME". In expand() these entries win over environment entries of the
    // same name.
    QHash<QString, QString> vars;
    std::unique_ptr<HelperClient> helper;
    int eventsShown = 0;
    int logShown = 0;
    int waitFrom = 0;  // events before this index were matched by an earlier wait-event
    // Counts soft failures: no reply, a missed wait-event or a nonzero exit. The script goes on,
    // but main returns 1.
    int failures = 0;
};

// Copies the text between matches and appends each name's value; an unknown name becomes empty.
// With vars X=7, "a $X b" becomes "a 7 b".
QString expand(const QString& text, const Script& s)
{
    static const QRegularExpression var(R"(\$\{?([A-Za-z_][A-Za-z0-9_]*)\}?)");
    QString result;
    int last = 0;
    auto it = var.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        result += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        result += s.vars.contains(name) ? s.vars.value(name) : s.env.value(name);
        last = m.capturedEnd();
    }
    return result + text.mid(last);
}

// Turns "kind:text" into a Value. It returns false for no colon or an empty kind (colon at -1 or
// 0) and for an unknown kind. Numbers parse with base 0, so "u:0x10" gives 16, and a failed parse
// gives 0. Results are cut to 32 bits, so "u:-1" gives 0xFFFFFFFF.
bool parseValue(const QString& token, Value* value)
{
    const int colon = token.indexOf(':');
    if (colon < 1)
        return false;
    const QString kind = token.left(colon);
    const QString text = token.mid(colon + 1);
    if (kind == "u")
        *value = Value::u32(quint32(text.toLongLong(nullptr, 0)));
    else if (kind == "i")
        *value = Value::i32(qint32(text.toLongLong(nullptr, 0)));
    else if (kind == "b")
        *value = Value::boolean(text == "1" || text == "true");
    else if (kind == "d")
        *value = Value::dbl(text.toDouble());
    else if (kind == "s")
        *value = text == "-" ? Value::nullStr() : Value::str(text);
    else
        return false;
    return true;
}

// Reads one value of the named type and returns its printed form; a u32 of 255 prints "255
// (0xff)". Scalar types also fill *scalar for "as", and "bytes" fills *bytes for "to". Lists,
// points and sizes fill neither.
QString describe(Reader r, const QString& type, QString* scalar, QByteArray* bytes)
{
    if (type == "u32") {
        const quint32 v = r.u32();
        *scalar = QString::number(v);
        return QString("%1 (0x%2)").arg(v).arg(v, 0, 16);
    }
    if (type == "i32") {
        *scalar = QString::number(r.i32());
        return *scalar;
    }
    if (type == "bool")
        return *scalar = r.boolean() ? "true" : "false";
    if (type == "str") {
        const QString v = r.str();
        *scalar = v;
        return v.isNull() ? "(null)" : '"' + v + '"';
    }
    if (type == "bytes") {
        *bytes = r.bytes();
        return bytes->isNull() ? "(null bytes)" : QString("%1 bytes").arg(bytes->size());
    }
    if (type == "strlist") {
        const QList<QString> l = r.strList();
        return QString("[%1] (%2)").arg(QStringList(l).join(", ")).arg(l.size());
    }
    if (type == "intlist") {
        QStringList parts;
        for (int v : r.intList())
            parts << QString::number(v);
        return QString("[%1] (%2)").arg(parts.join(", ")).arg(parts.size());
    }
    if (type == "pointf") {
        const QPointF p = r.pointF();
        return QString("(%1, %2)").arg(p.x()).arg(p.y());
    }
    if (type == "size") {
        const QSize z = r.size();
        return QString("%1 x %2").arg(z.width()).arg(z.height());
    }
    return "(unknown reply type " + type + ")";
}

// Reads the event's values as u32 until the body ends. Values above 0xFFFF print in hex and the
// rest in decimal, so 65536 gives 0x10000 and 12 gives 12. A short tail moves the reader to the
// end, so the loop stops.
QString describeEvent(const Event& e)
{
    Reader r = e.values();
    QStringList values;
    while (!r.atEnd()) {
        const quint32 v = r.u32();
        values << (v > 0xFFFF ? QString("0x%1").arg(v, 0, 16) : QString::number(qint32(v)));
    }
    return e.name + (values.isEmpty() ? QString() : " " + values.join(" "));
}

void showEvents(Script& s)
{
    if (!s.helper)
        return;
    const QList<Event>& all = s.helper->events();
    for (; s.eventsShown < all.size(); ++s.eventsShown)
        out << "  event: " << describeEvent(all[s.eventsShown]) << Qt::endl;
}

// Treats log() as the whole text so far and prints only the part past logShown. Each line prints
// separately, and empty lines are dropped.
void showLog(Script& s)
{
    if (!s.helper)
        return;
    const QString text = s.helper->log();
    const QString fresh = text.mid(s.logShown);
    s.logShown = text.size();
    for (const QString& line : fresh.split('\n', Qt::SkipEmptyParts))
        out << "  helper log: " << line << Qt::endl;
}

// Returning false is a hard error that ends the script at once: bad argument, failed start, no
// helper or unknown command.
bool run(Script& s, const QString& rawLine)
{
    QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith('#'))
        return true;
    // Variables expand before the line is split, so a value containing spaces or quotes changes
    // the words.
    line = expand(line, s);
    QStringList words = QProcess::splitCommand(line);
    const QString cmd = words.takeFirst();

    if (cmd == "echo") {
        // Prints the expanded line after "echo ", not the split words, so spacing and quoting stay
        // as written.
        out << line.mid(5) << Qt::endl;
    } else if (cmd == "env") {
        const QString kv = words.value(0);
        // The key is the text before the first '='. Everything after it is the value, so "A=b=c"
        // sets A to "b=c". The helper only sees the change at the next start.
        s.env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    } else if (cmd == "start") {
        HelperClient::Options o;
        // Any word other than canon, including none, starts the Nikon helper.
        o.program = words.value(0) == "canon" ? HelperClient::Canon : HelperClient::Nikon;
        o.binDir = s.binDir;
        o.environment = s.env;
        s.helper = std::make_unique<HelperClient>(o);
        s.eventsShown = s.logShown = s.waitFrom = 0;
        if (!s.helper->start()) {
            out << "start failed: " << s.helper->error() << Qt::endl;
            return false;
        }
        out << "helper announced: " << s.helper->announcement().trimmed() << Qt::endl;
        if (!s.helper->connectAll()) {
            out << "connect failed: " << s.helper->error() << Qt::endl;
            return false;
        }
        out << "connected: Control, " << HelperClient::requestRole(o.program) << ", "
            << HelperClient::callbackRole(o.program) << Qt::endl;
    } else if (!s.helper) {
        out << "no helper started" << Qt::endl;
        return false;
    } else if (cmd == "call" || cmd == "send") {
        // For "call M u:1 => str as X", arrow is 2, so the arguments are words 1..1. The type is
        // words[3], "as" is words[4] and X is words[5]. Without "=>" the reply is read as u32.
        const int arrow = words.indexOf("=>");
        QStringList argWords = arrow >= 0 ? words.mid(1, arrow - 1) : words.mid(1);
        QList<Value> args;
        for (const QString& w : argWords) {
            Value v;
            if (!parseValue(w, &v)) {
                out << "bad argument " << w << Qt::endl;
                return false;
            }
            args << v;
        }
        out << "> " << words.value(0) << (argWords.isEmpty() ? "" : " ") << argWords.join(' ') << Qt::endl;
        if (cmd == "send") {
            s.helper->send(words.value(0), args);
        } else {
            // Waits up to 60 seconds, then prints events that arrived meanwhile so they follow the
            // request line.
            const auto reply = s.helper->call(words.value(0), args, 60000);
            showEvents(s);
            if (!reply) {
                out << "  no reply" << Qt::endl;
                ++s.failures;
            } else {
                const QString type = arrow >= 0 ? words.value(arrow + 1) : "u32";
                QString scalar;
                QByteArray bytes;
                out << "  reply: " << describe(reply->reader(), type, &scalar, &bytes) << Qt::endl;
                const QString how = arrow >= 0 ? words.value(arrow + 2) : QString();
                const QString target = arrow >= 0 ? words.value(arrow + 3) : QString();
                if (how == "as")
                    s.vars.insert(target, scalar);
                // Only a bytes reply fills bytes, so "to" writes nothing for other types or an
                // empty reply. A failed open or short write prints nothing.
                if (how == "to" && !bytes.isEmpty()) {
                    const QString path = QDir(s.outDir).filePath(target);
                    QFile f(path);
                    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
                        out << "  saved " << path << Qt::endl;
                }
            }
        }
    } else if (cmd == "events") {
        showEvents(s);
    } else if (cmd == "wait-event") {
        const int timeout = words.value(1, "10000").toInt();
        // Searches from waitFrom and moves it past a match, so two waits for the same name need
        // two events. With no timeout given, it waits 10000 ms.
        const int index = s.helper->waitForEvent(words.value(0), timeout, s.waitFrom);
        if (index < 0) {
            out << "  no " << words.value(0) << " event" << Qt::endl;
            ++s.failures;
        } else {
            s.waitFrom = index + 1;
        }
        showEvents(s);
    } else if (cmd == "sleep") {
        // Polls the helper's events every 10 ms until the time is up, then prints them.
        QDeadlineTimer deadline(words.value(0).toInt());
        while (!deadline.hasExpired()) {
            s.helper->events();
            QThread::msleep(10);
        }
        showEvents(s);
    } else if (cmd == "log") {
        showLog(s);
    } else if (cmd == "stop") {
        const int code = s.helper->stop();
        showEvents(s);
        out << "helper exited with status " << code << Qt::endl;
        if (code != 0)
            ++s.failures;
    } else {
        out << "unknown command " << cmd << Qt::endl;
        return false;
    }
    return true;
}

}  // namespace

// Options are --bin DIR, --out DIR and a script path. A later path replaces an earlier one, and no
// path or "-" reads stdin. The exit status is 2 if the script cannot be opened.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Script s;
    QStringList args = app.arguments().mid(1);
    QString scriptPath;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == "--bin")
            s.binDir = args.isEmpty() ? QString() : args.takeFirst();
        else if (a == "--out")
            s.outDir = args.isEmpty() ? QString() : args.takeFirst();
        else
            scriptPath = a;
    }
    if (s.binDir.isEmpty())
        s.binDir = QCoreApplication::applicationDirPath();
    if (s.outDir.isEmpty())
        s.outDir = QDir::currentPath();
    QDir().mkpath(s.outDir);
    // Lets scripts use $KL_OUT, and the helper gets it from the next start.
    s.env.insert("KL_OUT", s.outDir);

    QFile file;
    if (scriptPath.isEmpty() || scriptPath == "-") {
        if (!file.open(stdin, QIODevice::ReadOnly))
            return 2;
    } else {
        file.setFileName(scriptPath);
        if (!file.open(QIODevice::ReadOnly)) {
            fprintf(stderr, "klhost: cannot read %s\n", qPrintable(scriptPath));
            return 2;
        }
    }
    while (!file.atEnd()) {
        if (!run(s, QString::fromUtf8(file.readLine()))) {
            out.flush();
            return 1;
        }
        out.flush();
    }
    return s.failures == 0 ? 0 : 1;
}
