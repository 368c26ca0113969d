// GoogleTest printers for Qt's string types, so that a failed comparison
// shows the text itself instead of a dump of the object's bytes. Every test
// translation unit gets this header through kl_add_test, which keeps the
// printers the same in all of them.
#ifndef KL_TESTS_QTPRINTERS_H
#define KL_TESTS_QTPRINTERS_H

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Quoted UTF-8, with the escapes GoogleTest uses for its own strings. A
// QStringList prints as a list of these through GoogleTest's container printer.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << ::testing::PrintToString(text.toStdString());
}

inline void PrintTo(QLatin1String text, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(text.data(), size_t(text.size())));
}

// Byte arrays hold whole image files in some tests: the first bytes and the
// size say enough about a mismatch.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    constexpr int shown = 64;
    *os << ::testing::PrintToString(bytes.left(shown).toStdString());
    if (bytes.size() > shown)
        *os << "... (" << bytes.size() << " bytes)";
}

#endif
