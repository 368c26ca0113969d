// The host goes away while its helper is in a session: killed without a word
// (SIGKILL, which cuts all its connections), or it closes the control
// connection; idle, or while an image is being transferred. The helper ends
// with status 0 (the sanitized build ends otherwise when it leaks, which is
// what a transfer cut short once did). How soon it ends is measured by
// `./run bench`; here a helper still running after a minute has missed the
// close altogether (under the sanitizers, beside the fault sweeps' helpers, a
// sound one took more than ten seconds).
//
// A killed host's helper must be the child of the host that dies, yet its
// exit status must reach the test. So the test makes itself a child
// subreaper: the helper, orphaned when the host is killed, becomes the test's
// child and the test reaps it with waitpid().
#include "soakprogram.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

constexpr qint64 giveUpMs = 60000;

// Starts the soak host on `folder` with `mode` ("" or "transfer"), kills it
// once it has its helper where it wants it, and checks how the helper ends.
void killHostAndReapHelper(const QString& folder, const QString& mode)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{folder};
    if (!mode.isEmpty())
        arguments << mode;
    host.start(QString(KL_SOAK_HOST), arguments);
    ASSERT_TRUE(host.waitForStarted(10000));
    QByteArray line;
    while (!line.endsWith('\n') && host.waitForReadyRead(20000))
        line += host.readAllStandardOutput();
    ASSERT_TRUE(line.startsWith("HELPER "))
        << line.constData() << " (host status " << host.exitCode() << ")";
    const pid_t helper = pid_t(line.mid(7).trimmed().toLongLong());
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(helper, 0), 0) << "helper not running";

    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::kill(pid_t(host.processId()), SIGKILL), 0);
    int status = 0;
    pid_t reaped = 0;
    while (reaped != helper && clock.elapsed() < giveUpMs) {
        reaped = ::waitpid(helper, &status, WNOHANG);
        // ECHILD until the orphan has been handed to us.
        if (reaped <= 0)
            QThread::msleep(2);
    }
    const qint64 elapsed = clock.elapsed();
    host.waitForFinished(5000);
    if (reaped != helper) {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, &status, 0);
        FAIL() << "helper still running " << giveUpMs << " ms after its host was killed";
    }
    EXPECT_TRUE(WIFEXITED(status)) << "helper ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::testing::Test::RecordProperty("msToHelperExit", int(elapsed));
}

TEST(HostLoss, HostKilledMidSessionEndsTheHelperWithStatusZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    killHostAndReapHelper(dir.path(), QString());
}

TEST(HostLoss, HostKilledDuringATransferEndsTheHelperWithStatusZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeSlowTransferScenario(dir.path()));
    killHostAndReapHelper(dir.path(), "transfer");
}

TEST(HostLoss, ControlClosedDuringATransferEndsTheHelperWithStatusZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeSlowTransferScenario(dir.path()));
    klhost::HelperClient helper(soakOptions(dir.path(), false));
    ASSERT_TRUE(helper.start()) << helper.error().toStdString();
    ASSERT_TRUE(helper.connectAll());
    quint32 session = 0;
    ASSERT_TRUE(beginSession(helper, &session));
    ASSERT_TRUE(startTransfer(helper, session, dir.path()));
    EXPECT_EQ(helper.stop(), 0);
}

}  // namespace
