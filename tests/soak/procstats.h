#ifndef KINOLOOP_TESTS_PROCSTATS_H
#define KINOLOOP_TESTS_PROCSTATS_H

#include <QtGlobal>

// What the kernel shows of a running process. Both answer -1 when the process
// is gone or cannot be read.
qint64 residentKiB(qint64 pid);   // VmRSS of /proc/<pid>/status
int openDescriptors(qint64 pid);  // entries of /proc/<pid>/fd

#endif
