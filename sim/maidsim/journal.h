// Appends one JSON object per line to the file named by MAIDSIM_JOURNAL, for
// every call the module receives and every procedure it calls. Each line is
// flushed at once so that a test can read it while the client runs, and is
// stamped ("us") with the steady clock in microseconds, so that the time a
// client spends inside a procedure can be read off the journal.
#ifndef MAIDSIM_JOURNAL_H
#define MAIDSIM_JOURNAL_H

#include <QJsonObject>
#include <QString>

#include <cstdio>

namespace maidsim {

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens the file for appending; an empty path writes nothing.
    void open(const QString& path);
    bool isOpen() const { return m_file != nullptr; }
    // Adds "seq" and "us" and writes the line; returns the sequence number used.
    qint64 write(QJsonObject line);
    // The steady clock in microseconds, as the lines are stamped.
    static qint64 now();

private:
    std::FILE* m_file = nullptr;
    qint64 m_seq = 0;
};

} // namespace maidsim

#endif
