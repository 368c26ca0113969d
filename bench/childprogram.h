#ifndef KINOLOOP_BENCH_CHILDPROGRAM_H
#define KINOLOOP_BENCH_CHILDPROGRAM_H

#include <QString>
#include <QStringList>

#include <sys/types.h>

// One program started for measuring: spawned directly (no shell, no Qt
// process machinery, so every program is started the same way), standard
// output on a pipe, standard error discarded, TMPDIR set to `tmpDir` so local
// server sockets stay private. The destructor ends a program still running.
class ChildProgram {
public:
    ChildProgram(const QString& program, const QStringList& arguments, const QString& tmpDir);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Starts the program and reads its first line. False when it could not
    // be started or printed no line within timeoutMs.
    bool start(int timeoutMs = 15000);
    // Milliseconds from just before the spawn to the end of the first line.
    double msToFirstLine() const { return firstLineMs; }
    QString firstLine() const { return line; }
    // Resident memory in KiB (VmRSS), or -1 when it cannot be read.
    long residentKb() const;
    // Waits for the program to end on its own. Milliseconds waited, or -1
    // when it was still running after timeoutMs; its exit status in *status.
    double waitForExit(int timeoutMs, int* status);
    // SIGTERM, then SIGKILL if it has not ended after 5 s; reaps it.
    void stop();

private:
    QString program;
    QStringList arguments;
    QString tmpDir;
    pid_t pid = -1;
    int outFd = -1;
    double firstLineMs = 0;
    QString line;
};

#endif
