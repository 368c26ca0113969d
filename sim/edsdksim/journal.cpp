/*
 * Keeps one journal file and one sequence counter for the whole process. The first call of any
 * journal function reads EDSDKSIM_JOURNAL, and setPath can later replace the file or close it.
 * Lines are compact JSON, written unbuffered in append mode.
 */
#include "journal.h"

#include <QFile>
#include <QJsonDocument>

#include <memory>

namespace {

struct JournalState {
    std::unique_ptr<QFile> file;
    qint64 seq = 0;
    bool fromEnvironment = false;
};

JournalState &state()
{
    static JournalState s;
    if (!s.fromEnvironment) {
        // The flag is set before setPath runs, because setPath calls state() again; without it
        // that call would recurse.
        s.fromEnvironment = true;
        const QString path = qEnvironmentVariable("EDSDKSIM_JOURNAL");
        if (!path.isEmpty())
            journal::setPath(path);
    }
    return s;
}

} // namespace

namespace journal {

void setPath(const QString &path)
{
    JournalState &s = state();
    s.file.reset();
    if (path.isEmpty())
        return;
    auto f = std::make_unique<QFile>(path);
    // If the file cannot be opened, the journal stays off.
    if (f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        s.file = std::move(f);
}

bool enabled()
{
    return state().file != nullptr;
}

qint64 nextSeq()
{
    return ++state().seq;
}

void write(const QJsonObject &line)
{
    JournalState &s = state();
    if (!s.file)
        return;
    QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    s.file->write(bytes); // unbuffered: the line is in the file when this returns
}

} // namespace journal
