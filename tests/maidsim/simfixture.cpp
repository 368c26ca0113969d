/*
 * Gives each test process its own journal and control paths under /tmp, keyed by process id. A
 * gtest global environment exports them in MAIDSIM_JOURNAL and MAIDSIM_CONTROL before any test
 * runs. Tests read the journal back as JSON lines, starting from a byte offset the fixture records
 * after each reset.
 */
#include "simfixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <unistd.h>

namespace simtest {

namespace {

QString basePath()
{
    return QStringLiteral("/tmp/maidsim-test-%1").arg(::getpid());
}

class PathsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Removing the file first keeps lines from an earlier process with the same id out of this
        // run.
        QFile::remove(journalPath());
        qputenv("MAIDSIM_JOURNAL", journalPath().toLocal8Bit());
        qputenv("MAIDSIM_CONTROL", controlPath().toLocal8Bit());
        // Unset so that a scenario from the calling shell cannot leak in, because each test loads
        // its own.
        qunsetenv("MAIDSIM_SCENARIO");
    }
    void TearDown() override { QFile::remove(journalPath()); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new PathsEnvironment);

} // namespace

QString journalPath() { return basePath() + QStringLiteral(".journal"); }
QString controlPath() { return basePath() + QStringLiteral(".control"); }

qint64 journalSize()
{
    return QFile(journalPath()).size();
}

QList<QJsonObject> journalSince(qint64 offset)
{
    QList<QJsonObject> lines;
    QFile file(journalPath());
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    file.seek(offset);
    while (!file.atEnd())
        lines.append(QJsonDocument::fromJson(file.readLine()).object());
    return lines;
}

} // namespace simtest
