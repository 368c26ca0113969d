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
    // Beyond Latin-1 (a model or path name may be anything): the UTF-8 bytes,
    // written out by hand, as GoogleTest shows its own strings.
    EXPECT_EQ(::testing::PrintToString(QString::fromUtf8("D\xC3\xBC \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x82\xAC")),
              ::testing::PrintToString(std::string("D\xC3\xBC \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x82\xAC")));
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
