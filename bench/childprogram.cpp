/*
 * The program is spawned with posix_spawn, its standard output on a pipe, standard error on
 * /dev/null, and the environment copied with TMPDIR replaced. start blocks until the first line
 * arrives or the time runs out. residentKb, waitForExit and stop then act on the pid. A pid of -1
 * means there is no live child; waitForExit and stop both reset it, so a later stop does nothing.
 */
#include "childprogram.h"

#include <QFile>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

ChildProgram::ChildProgram(const QString& p, const QStringList& args, const QString& tmp)
    : program(p), arguments(args), tmpDir(tmp)
{
}

ChildProgram::~ChildProgram() { stop(); }

bool ChildProgram::start(int timeoutMs)
{
    int fds[2];
    // With close-on-exec, the child keeps only the copy dup2 makes on its stdout, never a stray
    // pipe end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;

    // argv points into argStore's bytes, so argStore must outlive posix_spawn.
    std::vector<QByteArray> argStore{program.toLocal8Bit()};
    for (const QString& a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QByteArray tmpVar = "TMPDIR=" + tmpDir.toLocal8Bit();
    std::vector<char*> envp;
    // Every TMPDIR entry is dropped and exactly one is added.
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0)
            envp.push_back(*e);
    }
    envp.push_back(tmpVar.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto begin = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    outFd = fds[0];
    if (rc != 0) {
        pid = -1;
        return false;
    }

    QByteArray text;
    for (;;) {
        const int newline = text.indexOf('\n');
        if (newline >= 0) {
            // Bytes after the first newline are discarded.
            text.truncate(newline);
            break;
        }
        pollfd p{outFd, POLLIN, 0};
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - begin).count();
        // The remaining time is recomputed on each pass, so timeoutMs bounds the whole wait: with
        // 14900 ms spent of 15000, poll waits at most 100 ms.
        if (spent >= timeoutMs || ::poll(&p, 1, int(timeoutMs - spent)) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = ::read(outFd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        text.append(buffer, int(n));
    }
    firstLineMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    line = QString::fromUtf8(text);
    return true;
}

long ChildProgram::residentKb() const
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& row : status.readAll().split('\n')) {
        if (row.startsWith("VmRSS:"))
            return row.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double ChildProgram::waitForExit(int timeoutMs, int* status)
{
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        const double spent =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        // Once reaped, the pid is cleared so stop never signals a reused pid.
        if (pid > 0 && ::waitpid(pid, status, WNOHANG) == pid) {
            pid = -1;
            return spent;
        }
        if (pid <= 0 || spent >= timeoutMs)
            return -1;
        ::usleep(200);
    }
}

void ChildProgram::stop()
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        // 500 checks 10 ms apart give the 5 s grace.
        for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
            ::usleep(10000);
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        pid = -1;
    }
    if (outFd >= 0) {
        ::close(outFd);
        outFd = -1;
    }
}
