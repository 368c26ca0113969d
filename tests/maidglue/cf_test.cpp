/*
 * Exercises the CoreFoundation-style layer from cf/cf.h: bundle creation, loading and symbol
 * lookup, string creation from bytes, C-string copies, and file-system URLs. Three helpers do the
 * setup for most tests: they turn std::string into CFString, build bundles from POSIX paths, and
 * look up MAIDEntryPoint. executableStillLoaded asks the dynamic loader whether the fixture's
 * executable is still mapped. The bundle tests follow a fixed order: create, load, look up,
 * unload, then release. Some of them check that the code stays mapped for as long as any loaded
 * bundle still refers to it.
 */
#include "cf/cf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <ostream>
#include <string>

namespace {

// Folder of fixture bundles, supplied at build time through the KL_GLUE_FIXTURE_BUNDLES macro;
// every bundle path below is built from it.
const std::string kBundles = KL_GLUE_FIXTURE_BUNDLES;

CFStringRef makeString(const std::string& s)
{
    // The size is passed explicitly, so no terminating NUL is needed and embedded bytes are kept.
    // The final false says the bytes are not an external representation, so no byte-order mark is
    // looked for.
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(s.data()),
                                   static_cast<CFIndex>(s.size()), kCFStringEncodingUTF8, false);
}

CFBundleRef makeBundle(const std::string& path)
{
    // Each intermediate object is released as soon as the next one exists. The caller owns the
    // returned bundle (Create rule) and must CFRelease it. The result is null when no bundle can
    // be made from the path, as the missing_path row shows.
    CFStringRef s = makeString(path);
    // false marks the path as not naming a directory; the trailing_slash row shows a path ending
    // in "/" still yields the same bundle.
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, s, kCFURLPOSIXPathStyle, false);
    CFRelease(s);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    return bundle;
}

using EntryFn = int (*)();

EntryFn entryOf(CFBundleRef bundle)
{
    CFStringRef name = makeString("MAIDEntryPoint");
    // The tests expect null both for a bundle lacking the symbol and for one whose executable has
    // been unloaded.
    void* p = CFBundleGetFunctionPointerForName(bundle, name);
    CFRelease(name);
    return reinterpret_cast<EntryFn>(p);
}

bool executableStillLoaded()
{
    const std::string path = kBundles + "/Entry.bundle/Contents/MacOS/Entry";
    // RTLD_NOLOAD returns a handle only if the library is already mapped and never maps it. The
    // dlclose balances the reference this dlopen added, so the probe itself keeps nothing loaded.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// One expected outcome per stage: whether the bundle is created, whether its executable loads, and
// whether MAIDEntryPoint is found.
struct BundleRow {
    const char* name;
    std::string path;
    bool created;
    bool loads;
    bool hasEntry;
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const BundleRow& row, std::ostream* os) { *os << row.name; }

class BundleRule : public ::testing::TestWithParam<BundleRow> {};

TEST_P(BundleRule, CreateLoadLookup)
{
    const BundleRow& row = GetParam();
    CFBundleRef bundle = makeBundle(row.path);
    // Creation must match the row. Rows that expect no bundle stop here, so the later calls never
    // receive null.
    ASSERT_EQ(bundle != nullptr, row.created);
    if (!bundle)
        return;
    EXPECT_EQ(bool(CFBundleLoadExecutable(bundle)), row.loads);
    EXPECT_EQ(entryOf(bundle) != nullptr, row.hasEntry);
    // Reached even when the load was expected to fail (no_executable), so unloading a bundle that
    // never loaded must be harmless.
    CFBundleUnloadExecutable(bundle);
    CFRelease(bundle);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, BundleRule,
    ::testing::Values(BundleRow{"missing_path", kBundles + "/Missing.bundle", false, false, false},
                      BundleRow{"plain_file_is_no_bundle",
                                kBundles + "/Entry.bundle/Contents/MacOS/Entry", false, false,
                                false},
                      BundleRow{"no_executable", kBundles + "/Empty.bundle", true, false, false},
                      BundleRow{"no_entry_symbol", kBundles + "/NoEntry.bundle", true, true, false},
                      BundleRow{"entry_symbol", kBundles + "/Entry.bundle", true, true, true},
                      BundleRow{"trailing_slash", kBundles + "/Entry.bundle/", true, true, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Bundle, TwoBundlesShareTheCodeUntilBothUnload)
{
    CFBundleRef first = makeBundle(kBundles + "/Entry.bundle");
    CFBundleRef second = makeBundle(kBundles + "/Entry.bundle");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(CFBundleLoadExecutable(first));
    ASSERT_TRUE(CFBundleLoadExecutable(second));
    EntryFn viaSecond = entryOf(second);
    ASSERT_EQ(entryOf(first), viaSecond);
    // The fixture entry returns a number that grows by one per call; the check after the first
    // bundle is gone relies on this.
    const int before = viaSecond();

    CFBundleUnloadExecutable(first);
    CFRelease(first);
    ASSERT_TRUE(executableStillLoaded());
    EXPECT_EQ(viaSecond(), before + 1); // same code, same state

    CFBundleUnloadExecutable(second);
    // After the last unload the symbol can no longer be found through the bundle.
    EXPECT_EQ(entryOf(second), nullptr);
    CFRelease(second);
    EXPECT_FALSE(executableStillLoaded());
}

// Two loads of one bundle followed by one unload leave nothing mapped. The bundle therefore holds
// a single handle rather than one per load.
TEST(Bundle, LoadingTwiceHoldsOneHandle)
{
    CFBundleRef bundle = makeBundle(kBundles + "/Entry.bundle");
    ASSERT_TRUE(CFBundleLoadExecutable(bundle));
    ASSERT_TRUE(CFBundleLoadExecutable(bundle));
    CFBundleUnloadExecutable(bundle);
    EXPECT_FALSE(executableStillLoaded());
    CFRelease(bundle);
}

// The retain/release pair leaves the count at one, so the code stays mapped. Only the final
// release, which drops the bundle, also unloads it.
TEST(Bundle, ReleasingALoadedBundleUnloadsIt)
{
    CFBundleRef bundle = makeBundle(kBundles + "/Entry.bundle");
    ASSERT_TRUE(CFBundleLoadExecutable(bundle));
    CFRetain(bundle);
    CFRelease(bundle);
    EXPECT_TRUE(executableStillLoaded());
    CFRelease(bundle);
    EXPECT_FALSE(executableStillLoaded());
}

struct StringRow {
    const char* name;
    std::string bytes;
    CFStringEncoding encoding;
    bool valid;
};

void PrintTo(const StringRow& row, std::ostream* os) { *os << row.name; }

class StringBytes : public ::testing::TestWithParam<StringRow> {};

TEST_P(StringBytes, RoundTripOrRefuse)
{
    const StringRow& row = GetParam();
    CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(row.bytes.data()),
                                            static_cast<CFIndex>(row.bytes.size()), row.encoding,
                                            false);
    ASSERT_EQ(s != nullptr, row.valid);
    if (!s)
        return;
    // 64 bytes is well above the longest row's bytes plus a terminator.
    char out[64];
    ASSERT_TRUE(CFStringGetCString(s, out, sizeof out, kCFStringEncodingUTF8));
    EXPECT_EQ(std::string(out), row.bytes);
    CFRelease(s);
}

// Valid rows must come back byte for byte as UTF-8. The truncated, overlong and surrogate rows are
// refused as UTF-8. Non-ASCII bytes are refused under the ASCII encoding, and an encoding value
// the layer does not know gives null.
INSTANTIATE_TEST_SUITE_P(
    Encodings, StringBytes,
    ::testing::Values(StringRow{"ascii_path", "/tmp/a b", kCFStringEncodingUTF8, true},
                      StringRow{"empty", "", kCFStringEncodingUTF8, true},
                      StringRow{"two_byte_utf8", "caf\xC3\xA9", kCFStringEncodingUTF8, true},
                      StringRow{"four_byte_utf8", "\xF0\x9F\x93\xB7", kCFStringEncodingUTF8, true},
                      StringRow{"truncated_sequence", "caf\xC3", kCFStringEncodingUTF8, false},
                      StringRow{"overlong_slash", "\xC0\xAF", kCFStringEncodingUTF8, false},
                      StringRow{"surrogate", "\xED\xA0\x80", kCFStringEncodingUTF8, false},
                      StringRow{"non_ascii_as_ascii", "caf\xC3\xA9", kCFStringEncodingASCII, false},
                      StringRow{"unknown_encoding", "abc", 0x1234, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(String, CopyThatDoesNotFitFails)
{
    CFStringRef s = makeString("abcdef");
    // out[0] starts as 'x' so the test can see that a failed copy still writes an empty string.
    // Six chars plus the terminator need 7 bytes, one more than out has.
    char out[6] = {'x'};
    EXPECT_FALSE(CFStringGetCString(s, out, sizeof out, kCFStringEncodingUTF8));
    EXPECT_EQ(out[0], '\0');
    char fits[7];
    EXPECT_TRUE(CFStringGetCString(s, fits, sizeof fits, kCFStringEncodingUTF8));
    EXPECT_STREQ(fits, "abcdef");
    CFRelease(s);
}

TEST(Url, GivesBackItsPosixPath)
{
    CFStringRef s = makeString("/tmp/shot 1.jpg");
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, false);
    CFRelease(s);
    UInt8 out[64];
    // "/tmp/shot 1.jpg" is 15 characters. It needs 16 bytes with the NUL, which fits in 64 but not
    // in the 5 given at the second call, so that call fails.
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, out, sizeof out));
    EXPECT_STREQ(reinterpret_cast<char*>(out), "/tmp/shot 1.jpg");
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, out, 5));
    CFRelease(url);
}

TEST(Url, RefusesEmptyNullAndOtherStyles)
{
    CFStringRef empty = makeString("");
    CFStringRef path = makeString("/tmp");
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, empty, kCFURLPOSIXPathStyle, false), nullptr);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, nullptr, kCFURLPOSIXPathStyle, false), nullptr);
    // A path style other than kCFURLPOSIXPathStyle is refused like an empty or null path.
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, path, 2, false), nullptr);
    CFRelease(empty);
    CFRelease(path);
}

} // namespace
