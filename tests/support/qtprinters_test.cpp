// A failed comparison of Qt strings must read as text in the test log.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QtPrinters, StringTypesPrintAsText)
{
    EXPECT_EQ(::testing::PrintToString(QString("Canon EOS 60D")), "\"Canon EOS 60D\"");
    EXPECT_EQ(::testing::PrintToString(QString()), "\"\"");
    EXPECT_EQ(::testing::PrintToString(QStringList{"SOCKET", "Control"}), "{ \"SOCKET\", \"Control\" }");
    EXPECT_EQ(::testing::PrintToString(QLatin1String("PIPE")), "\"PIPE\"");
    EXPECT_EQ(::testing::PrintToString(QByteArray("\xFF\xD8", 2)), "\"\\xFF\\xD8\"");
}

TEST(QtPrinters, LongByteArraysShowTheirStartAndSize)
{
    const QByteArray bytes = QByteArray(64, 'a') + QByteArray(36, 'b');
    EXPECT_EQ(::testing::PrintToString(bytes), "\"" + std::string(64, 'a') + "\"... (100 bytes)");
}

TEST(QtPrinters, AFailedComparisonNamesBothTexts)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QString("E"), QString("EdsOpenSession")), "\"EdsOpenSession\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringList{"one"}, QStringList{"two"}), "{ \"two\" }");
}

}  // namespace
