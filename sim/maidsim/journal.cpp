/*
 * Opens the journal file for appending and writes each line as compact JSON, stamped with a
 * sequence number and steady-clock microseconds and flushed at once.
 */
#include "journal.h"

#include <QJsonDocument>

#include <chrono>

namespace maidsim {

Journal::~Journal()
{
    if (m_file)
        std::fclose(m_file);
}

void Journal::open(const QString& path)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!path.isEmpty())
        m_file = std::fopen(path.toLocal8Bit().constData(), "a");
}

qint64 Journal::now()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 Journal::write(QJsonObject line)
{
    // Counted even when no file is open, so sequence numbers are the same whether or not a journal
    // is written.
    const qint64 seq = ++m_seq;
    if (!m_file)
        return seq;
    line.insert(QStringLiteral("seq"), seq);
    line.insert(QStringLiteral("us"), now());
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, size_t(text.size()), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
    return seq;
}

} // namespace maidsim
