/*
 * Reads a process's resident memory and open descriptor count from its /proc files.
 */
#include "procstats.h"

#include <QDir>
#include <QFile>

qint64 residentKiB(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            bool ok = false;
            // After the label come the number and its unit, as in "1234 kB", so the first word is
            // the KiB count.
            const qint64 kib = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kib : -1;
        }
    }
    return -1;
}

int openDescriptors(qint64 pid)
{
    QDir fds(QString("/proc/%1/fd").arg(pid));
    return fds.exists() ? int(fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size())
                        : -1;
}
