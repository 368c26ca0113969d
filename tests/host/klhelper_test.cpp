// The helper process as the host sees it: announcement, roles, shutdown.

#include "helperclient.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <sys/stat.h>

using namespace klhost;

namespace {

// One row per helper program: name labels the test instance and its printout, program picks what
// to start, and word is the prefix of the names the helper announces.
struct ProgramCase {
    const char* name;
    HelperClient::Program program;
    const char* word;
};

// Lets gtest print a failing row as its name instead of a dump of the struct's bytes.
void PrintTo(const ProgramCase& row, std::ostream* os) { *os << row.name; }

// The names every start tries, in order: those of a never-seeded qrand(),
// drawn on a fresh thread so nothing in this process has touched its state.
QStringList expectedNames(const QString& word, int count)
{
    // The lambda fills this list by reference, so the join below must finish before the list is
    // returned.
    QStringList names;
    std::thread([&] {
        // qrand() is deprecated, and only its unseeded sequence is wanted here. Each name is word,
        // a dash and the draw modulo 100000, padded to five digits: a draw ending in 42 gives
        // "NIKON-00042".
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        for (int i = 0; i < count; ++i)
            names << QString("%1-%2").arg(word).arg(qrand() % 100000, 5, 10, QChar('0'));
        QT_WARNING_POP
    }).join();
    return names;
}

// A role packet is framed and encoded like a request, with the role text in place of a method name
// and no arguments.
QByteArray roleFrame(const QString& role) { return frame(encodeBody(role, {})); }

class HelperHost : public ::testing::TestWithParam<ProgramCase> {
protected:
    // Every test starts from these options; only the second-instance test passes a socket folder,
    // so two helpers compete for names in the same place.
    HelperClient::Options options(const QString& socketDir = QString()) const
    {
        HelperClient::Options o;
        o.program = GetParam().program;
        o.binDir = KL_BIN_DIR;
        o.socketDir = socketDir;
        return o;
    }

    // Waits until the helper's log holds `count` lines containing `text`.
    static bool waitForLog(HelperClient& h, const QString& text, int count = 1, int timeoutMs = 5000)
    {
        // Polls every 10 ms, so the default 5000 ms allows up to 500 checks. False means the count
        // was never reached in time.
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (h.logLines(text).size() >= count)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    // The request role text depends on the program, so tests ask the client for it rather than
    // spelling it out.
    QString requestRole() const { return HelperClient::requestRole(GetParam().program); }
};

TEST_P(HelperHost, AnnouncesTheFirstNameOfTheFixedSequenceOnEveryStart)
{
    // Drawn once and expected on both runs: each new helper process must start the sequence over,
    // not continue it.
    const QString first = expectedNames(GetParam().word, 1).first();
    for (int run = 0; run < 2; ++run) {
        HelperClient h(options());
        ASSERT_TRUE(h.start()) << h.error().toStdString();
        EXPECT_EQ(h.announcement(), "PIPE " + first + "\n");
        ASSERT_TRUE(h.connectAll());
        EXPECT_EQ(h.stop(), 0);
        // Only the announcement went to standard output.
        EXPECT_TRUE(h.process().readAllStandardOutput().isEmpty());
    }
}

TEST_P(HelperHost, SecondInstanceTakesTheSecondNameAndSocketIsOwnerOnly)
{
    // Both helpers share this folder, so the second finds the first name taken and must fall back
    // to the second.
    QTemporaryDir shared;
    const QStringList names = expectedNames(GetParam().word, 2);
    HelperClient first(options(shared.path()));
    HelperClient second(options(shared.path()));
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    EXPECT_EQ(first.serverName(), names[0]);
    EXPECT_EQ(second.serverName(), names[1]);

    // Both still serve their own connections.
    ASSERT_TRUE(first.connectAll());
    ASSERT_TRUE(second.connectAll());

    // The socket file must exist as a socket with no group or other permission bits. Mode 0140700
    // passes and 0140755 fails; a failure prints the mode in octal.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << std::oct << info.st_mode;

    EXPECT_EQ(second.stop(), 0);
    EXPECT_EQ(first.stop(), 0);
}

TEST_P(HelperHost, RolePacketInTwoPiecesRoutesAfterTheSecond)
{
    HelperClient h(options());
    ASSERT_TRUE(h.start());
    QLocalSocket* control = h.connectWithRole("Control");
    ASSERT_TRUE(control);
    ASSERT_TRUE(waitForLog(h, "SOCKET \"Control\""));

    QLocalSocket requests;
    requests.connectToServer(h.socketPath());
    ASSERT_TRUE(requests.waitForConnected(5000));
    const QByteArray role = roleFrame(requestRole());
    const QByteArray request = frame(encodeBody("noSuchMethod", {}));
    // Six bytes leave the role packet incomplete. The 200 ms pause then shows the helper does not
    // route a connection on a partial role.
    requests.write(role.left(6));
    requests.waitForBytesWritten(1000);
    QThread::msleep(200);
    EXPECT_TRUE(h.logLines("SOCKET \"" + requestRole()).isEmpty());

    // The rest of the role and a request arrive in one write, so the request must be served right
    // after routing, with the role logged exactly once.
    requests.write(role.mid(6) + request);
    requests.waitForBytesWritten(1000);
    ASSERT_TRUE(waitForLog(h, "UNKNOWN METHOD \"noSuchMethod\""));
    EXPECT_EQ(h.logLines("SOCKET \"" + requestRole() + "\"").size(), 1);
    EXPECT_EQ(h.stop(), 0);
}

TEST_P(HelperHost, UnknownRolesAreLoggedAndLeftUnread)
{
    HelperClient h(options());
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.connectWithRole("Control"));
    // A lower-cased request role and an empty role are both unknown, giving the two UNKNOWN SOCKET
    // TYPE lines. Each directly follows its SOCKET line in the log.
    ASSERT_TRUE(h.connectWithRole(requestRole().toLower()));
    ASSERT_TRUE(h.connectWithRole(QString()));
    ASSERT_TRUE(waitForLog(h, "UNKNOWN SOCKET TYPE", 2));
    const QString log = h.log();
    EXPECT_TRUE(log.contains("SOCKET \"" + requestRole().toLower() + "\"\nUNKNOWN SOCKET TYPE\n"));
    EXPECT_TRUE(log.contains("SOCKET \"\"\nUNKNOWN SOCKET TYPE\n"));
    EXPECT_EQ(h.stop(), 0);
}

TEST_P(HelperHost, ControlRoleInOtherLetterCaseShutsNothingDown)
{
    HelperClient h(options());
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.connectWithRole("Control"));
    QLocalSocket* lower = h.connectWithRole("control");
    ASSERT_TRUE(lower);
    ASSERT_TRUE(waitForLog(h, "UNKNOWN SOCKET TYPE"));
    // Data on it and its closing are what would end the helper on a control connection.
    lower->write("x");
    lower->flush();
    lower->disconnectFromServer();
    // A fresh request connection served after the lower-case one closed proves the helper is still
    // running.
    QLocalSocket raw;
    raw.connectToServer(h.socketPath());
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write(roleFrame(requestRole()) + frame(encodeBody("afterTheLowerCaseControl", {})));
    raw.waitForBytesWritten(1000);
    ASSERT_TRUE(waitForLog(h, "UNKNOWN METHOD \"afterTheLowerCaseControl\""));
    EXPECT_TRUE(h.isRunning());
    EXPECT_TRUE(h.logLines("SHUTTING DOWN").isEmpty());
    // The lower-case role is logged and rejected once only, even after data and a disconnect on
    // it.
    EXPECT_EQ(h.log().count("SOCKET \"control\"\nUNKNOWN SOCKET TYPE\n"), 1);
    EXPECT_EQ(h.stop(), 0);
}

TEST_P(HelperHost, RequestsThatCameWithTheRolePacketAreServedAtHandOver)
{
    HelperClient h(options());
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.connectWithRole("Control"));
    QLocalSocket raw;
    raw.connectToServer(h.socketPath());
    ASSERT_TRUE(raw.waitForConnected(5000));
    // Two requests packed behind the role in one write must both be served, in the order they were
    // sent.
    raw.write(roleFrame(requestRole()) + frame(encodeBody("firstUnknown", {})) +
              frame(encodeBody("secondUnknown", {})));
    raw.waitForBytesWritten(1000);
    ASSERT_TRUE(waitForLog(h, "UNKNOWN METHOD", 2));
    const QString log = h.log();
    EXPECT_LT(log.indexOf("\"firstUnknown\""), log.indexOf("\"secondUnknown\""));
    EXPECT_EQ(h.stop(), 0);
}

TEST_P(HelperHost, ControlRoleWithTrailingBytesWaitsForTheNextArrival)
{
    HelperClient h(options());
    ASSERT_TRUE(h.start());
    QLocalSocket control;
    control.connectToServer(h.socketPath());
    ASSERT_TRUE(control.waitForConnected(5000));
    // The byte that arrives with the control role must not end the helper by itself. The 300 ms
    // wait shows it is still running until "y" arrives.
    control.write(roleFrame("Control") + "x");
    control.waitForBytesWritten(1000);
    ASSERT_TRUE(waitForLog(h, "SOCKET \"Control\""));
    EXPECT_FALSE(h.process().waitForFinished(300));

    control.write("y");
    control.waitForBytesWritten(1000);
    ASSERT_TRUE(h.process().waitForFinished(5000));
    EXPECT_EQ(h.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(h.process().exitCode(), 0);
    EXPECT_EQ(h.logLines("SHUTTING DOWN").size(), 1);
}

TEST_P(HelperHost, ClosingControlEndsTheHelperAndItsConnections)
{
    HelperClient h(options());
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.connectAll());
    // Waiting for the callback role shows every connection was routed before control is closed.
    ASSERT_TRUE(waitForLog(h, "SOCKET \"" + HelperClient::callbackRole(GetParam().program) + "\""));
    EXPECT_EQ(h.stop(), 0);
    // The request connection that the host still holds sees its end.
    QLocalSocket* requests = h.requests();
    // The request socket may already be closed by now; otherwise it gets up to 2000 ms to see the
    // end.
    if (requests->state() != QLocalSocket::UnconnectedState)
        requests->waitForDisconnected(2000);
    EXPECT_EQ(requests->state(), QLocalSocket::UnconnectedState);
    EXPECT_EQ(h.logLines("SHUTTING DOWN").size(), 1);
}

TEST_P(HelperHost, TwoControlConnectionsShutDownOnce)
{
    HelperClient h(options());
    ASSERT_TRUE(h.start());
    QLocalSocket* a = h.connectWithRole("Control");
    QLocalSocket* b = h.connectWithRole("Control");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(waitForLog(h, "SOCKET \"Control\"", 2));
    // One control connection sends data while the other disconnects: two triggers, yet the log
    // must show a single shutdown.
    a->write("!");
    a->flush();
    b->disconnectFromServer();
    ASSERT_TRUE(h.process().waitForFinished(5000));
    EXPECT_EQ(h.process().exitCode(), 0);
    EXPECT_EQ(h.logLines("SHUTTING DOWN").size(), 1);
}

// A line logged under a message pattern that asks for the context names the
// source file and line that logged it; without a pattern a line is the
// message text alone.
TEST_P(HelperHost, LogLinesCarryTheirSourceContextForAMessagePattern)
{
    HelperClient::Options withPattern = options();
    // The pattern makes each log line four fields separated by '|': file, line, function and
    // message.
    withPattern.environment.insert("QT_MESSAGE_PATTERN", "%{file}|%{line}|%{function}|%{message}");
    HelperClient h(withPattern);
    ASSERT_TRUE(h.start()) << h.error().toStdString();
    ASSERT_TRUE(h.connectWithRole("Control"));
    ASSERT_TRUE(waitForLog(h, "SOCKET \"Control\""));
    const QStringList fields = h.logLines("SOCKET \"Control\"").first().split('|');
    ASSERT_EQ(fields.size(), 4) << fields.join('|').toStdString();
    EXPECT_EQ(fields[3].toStdString(), "SOCKET \"Control\"");
    EXPECT_FALSE(fields[2].isEmpty());

    // The file is one of ours, and the named line is the one that logs.
    const QString source = QDir(KL_SOURCE_DIR).absoluteFilePath(fields[0]);
    EXPECT_TRUE(source.endsWith(".cpp")) << source.toStdString();
    EXPECT_TRUE(source.startsWith(QDir(KL_SOURCE_DIR).absolutePath() + "/")) << source.toStdString();
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << source.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // The logged line number counts from 1, hence the index line - 1 below.
    const int line = fields[1].toInt();
    ASSERT_GE(line, 1);
    ASSERT_LE(line, lines.size());
    // The named source line must contain the logging call's "SOCKET" literal, which shows the
    // context points at the real call site.
    EXPECT_TRUE(lines[line - 1].contains("\"SOCKET\"")) << lines[line - 1].toStdString();
    EXPECT_EQ(h.stop(), 0);

    HelperClient::Options plain = options();
    // Without the pattern, the same event must log as the bare message text.
    plain.environment.remove("QT_MESSAGE_PATTERN");
    HelperClient p(plain);
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.connectWithRole("Control"));
    ASSERT_TRUE(waitForLog(p, "SOCKET \"Control\""));
    EXPECT_EQ(p.logLines("SOCKET \"Control\"").first().toStdString(), "SOCKET \"Control\"");
    EXPECT_EQ(p.stop(), 0);
}

// Each instance is named after its row, so results read as, for example,
// Programs/HelperHost.TwoControlConnectionsShutDownOnce/Canon.
INSTANTIATE_TEST_SUITE_P(Programs, HelperHost,
                         ::testing::Values(ProgramCase{"Nikon", HelperClient::Nikon, "NIKON"},
                                           ProgramCase{"Canon", HelperClient::Canon, "CANON"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
