// Loading a module bundle and giving it back.
#include "RefObj.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <dlfcn.h>
#include <ostream>
#include <string>

namespace {

// Row bundle paths are appended to this fixture directory.
const QString kBundles = QStringLiteral(KL_GLUE_FIXTURE_BUNDLES);

// Filled by collect only while it is the installed message handler; each row clears it first.
QStringList g_log;

void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log << text;
}

// RTLD_NOLOAD returns a handle only if the image is already mapped, without loading it; that
// handle adds a reference, so it is closed at once, and the result only tells whether Entry is
// still loaded.
bool entryExecutableLoaded()
{
    const QByteArray path = (kBundles + "/Entry.bundle/Contents/MacOS/Entry").toUtf8();
    void* h = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

struct LoadRow {
    const char* name;
    QString bundle;
    int result;
    QString log;
};

void PrintTo(const LoadRow& row, std::ostream* os) { *os << row.name; }

class LoadModule : public ::testing::TestWithParam<LoadRow> {};

TEST_P(LoadModule, ResultLogAndMapEntry)
{
    const LoadRow& row = GetParam();
    g_log.clear();
    // Installed just around Load_Module and restored right after, so only that call's messages
    // reach g_log.
    QtMessageHandler previous = qInstallMessageHandler(collect);
    tagRefObj module{};
    EXPECT_EQ(Load_Module(&module, kBundles + row.bundle), row.result);
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_log, row.log.isEmpty() ? QStringList() : QStringList{row.log});
    // A failed load must leave neither a map entry nor an entry point behind.
    EXPECT_EQ(moduleMap.contains(&module), row.result == 0);
    EXPECT_EQ(module.entryPoint != nullptr, row.result == 0);
    EXPECT_EQ(Close_Module(&module), 1); // never opened: only the entry goes
    EXPECT_FALSE(moduleMap.contains(&module));
    // Holds for every row, so a failed load must not leave the executable mapped either.
    EXPECT_FALSE(entryExecutableLoaded());
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, LoadModule,
    ::testing::Values(LoadRow{"missing_bundle", "/Missing Module.bundle", -11, "Can't CFBundleCreate"},
                      LoadRow{"no_executable", "/Empty.bundle", -12, "Can't CFBundleLoadExecutable"},
                      LoadRow{"no_entry_point", "/NoEntry.bundle", -13,
                              "Can't CFBundleGetFunctionPointerForName"},
                      LoadRow{"loads", "/Entry.bundle", 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SharedModule, ClosingOneModuleKeepsTheOtherLoaded)
{
    tagRefObj first{};
    tagRefObj second{};
    ASSERT_EQ(Load_Module(&first, kBundles + "/Entry.bundle"), 0);
    ASSERT_EQ(Load_Module(&second, kBundles + "/Entry.bundle"), 0);
    // Each call to this entry is expected to return one more than the last, so a value of before +
    // 1 after closing first shows that the same mapped image kept its state.
    auto entry = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(second.entryPoint));
    const int before = entry();
    EXPECT_EQ(Close_Module(&first), 1);
    ASSERT_TRUE(entryExecutableLoaded());
    EXPECT_EQ(entry(), before + 1);
    EXPECT_EQ(Close_Module(&second), 1);
    EXPECT_FALSE(entryExecutableLoaded());
}

} // namespace
