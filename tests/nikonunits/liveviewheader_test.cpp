/*
 * Tests parseLiveViewFrame, which takes a frame's bytes, its length and the countdown kept from
 * the previous frame. It reports where the image starts and how long it is, whether a header was
 * parsed, the header's fields and an overheat warning. Frames are zeroed byte arrays with
 * big-endian values placed by frameOf. The countdown tests feed each frame's parsed countdown back
 * in as the stored value.
 */
#include "liveviewheader.h"

#include "rowname.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <ostream>
#include <vector>

namespace {

// One big-endian value written into a frame.
struct Put {
    std::size_t at;
    int bytes; // 1, 2 or 4
    quint32 value;
};

// Writes each value most significant byte first: Put{2, 2, 592} stores 0x02 at byte 2 and 0x50 at
// byte 3.
QByteArray frameOf(std::size_t length, const std::vector<Put>& puts) {
    QByteArray frame(int(length), '\0');
    for (const Put& p : puts)
        for (int i = 0; i < p.bytes; ++i)
            frame[int(p.at) + i] = char((p.value >> (8 * (p.bytes - 1 - i))) & 0xFF);
    return frame;
}

// 0xFFD8 is the JPEG start-of-image marker, placed at the two offsets that the cases probe.
const Put jpegAt64{64, 2, 0xFFD8};
const Put jpegAt128{128, 2, 0xFFD8};

// A regular header whose every field holds a distinct value, fields counted
// from base.
std::vector<Put> regularHeaderAt(std::size_t base) {
    // Bytes 24 to 29 and 32 to 37 stay zero; focusDriving is the single byte at 30 and the
    // countdown is the word at 38.
    return {{base + 0, 2, 640},   {base + 2, 2, 424},  {base + 4, 2, 6000},  {base + 6, 2, 4000},
            {base + 8, 2, 11},    {base + 10, 2, 12},  {base + 12, 2, 13},   {base + 14, 2, 14},
            {base + 16, 2, 1200}, {base + 18, 2, 800}, {base + 20, 2, 2400}, {base + 22, 2, 1600},
            {base + 30, 1, 1},    {base + 38, 2, 1800}};
}

const LiveViewHeaderFields regularFields{640, 424,  6000, 4000, 11,   12, 13,
                                         14,  1200, 800,  2400, 1600, 1,  1800};

// Takes the first list by value, so the caller's list stays unchanged and the copy gets the extra
// puts appended.
std::vector<Put> with(std::vector<Put> puts, const std::vector<Put>& more) {
    puts.insert(puts.end(), more.begin(), more.end());
    return puts;
}

struct FrameCase {
    const char* name;
    QByteArray frame;
    bool hasImage;
    bool headerParsed;
    std::size_t imageOffset;
    LiveViewHeaderFields fields; // checked only when headerParsed
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class LiveViewFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(LiveViewFrameTest, ParsesHeaderAndLocatesImage) {
    const FrameCase& c = GetParam();
    const auto* bytes = reinterpret_cast<const uchar*>(c.frame.constData());
    // The stored countdown 0 stands in as the previous frame's; these cases do not check the
    // warning.
    const LiveViewFrameInfo info = parseLiveViewFrame(bytes, std::size_t(c.frame.size()), 0);

    ASSERT_EQ(info.hasImage, c.hasImage);
    ASSERT_EQ(info.headerParsed, c.headerParsed);
    if (c.hasImage) {
        EXPECT_EQ(info.imageOffset, c.imageOffset);
        // Whatever offset is chosen, the image must run to the end of the frame, so imageLength
        // equals the size minus the offset.
        EXPECT_EQ(info.imageOffset + info.imageLength, std::size_t(c.frame.size()));
    }
    if (!c.headerParsed)
        return;
    const LiveViewHeaderFields& f = info.fields;
    const LiveViewHeaderFields& e = c.fields;
    EXPECT_EQ(f.width, e.width);
    EXPECT_EQ(f.height, e.height);
    EXPECT_EQ(f.wholeWidth, e.wholeWidth);
    EXPECT_EQ(f.wholeHeight, e.wholeHeight);
    EXPECT_EQ(f.word4, e.word4);
    EXPECT_EQ(f.word5, e.word5);
    EXPECT_EQ(f.word6, e.word6);
    EXPECT_EQ(f.word7, e.word7);
    EXPECT_EQ(f.zoomWidth, e.zoomWidth);
    EXPECT_EQ(f.zoomHeight, e.zoomHeight);
    EXPECT_EQ(f.zoomX, e.zoomX);
    EXPECT_EQ(f.zoomY, e.zoomY);
    EXPECT_EQ(f.focusDriving, e.focusDriving);
    EXPECT_EQ(f.countdown, e.countdown);
}

// Frame start 00 00 0064 00000400: not prefixed, and (0x64 | 0x400) is above
// 0x3FF, so the regular layout reads width 0 and height 100 from byte 0.
const LiveViewHeaderFields notPrefixedFields{0, 100, 0, 1024, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Compact layout: width at 2, height at 6 (which is also the whole width),
// later fields two bytes further than in the regular layout.
const std::vector<Put> compactHeader{
    {0, 4, 640},  {4, 4, 480},  {8, 2, 3000}, {10, 2, 21},  {12, 2, 22}, {14, 2, 23}, {16, 2, 24},
    {18, 2, 900}, {20, 2, 600}, {22, 2, 300}, {24, 2, 200}, {32, 1, 1},  {40, 2, 25}};
// The 4-byte width and height at 0 and 4 put their values in bytes 2-3 and 6-7, which is why 480
// appears twice: as the height and as the whole width.
const LiveViewHeaderFields compactFields{640, 480, 480, 3000, 21,  22, 23,
                                         24,  900, 600, 300,  200, 1,  25};

// Only width, height and zoom size are nonzero; with zoom width 300, a stored zoom height of 0
// must come out as 200.
LiveViewHeaderFields zoomHeightDerived() {
    LiveViewHeaderFields f{};
    f.width = 640;
    f.height = 424;
    f.zoomWidth = 300;
    f.zoomHeight = 200;
    return f;
}

// Rules these rows fix. A frame of at most 512 bytes gets no header and an image at 64. A parsed
// frame takes the image at 64 if a marker is there, else at 128 if one is there, else at 384. A
// length at bytes 2-3 with 0x401 at 4-7 moves the header to 8 and the image to 8 plus that length,
// for example 8 + 100 = 108. A length past the frame, such as 8 + 593 = 601 > 600, gives no image.
const FrameCase frameCases[] = {
    {"frame of 512 bytes is not parsed", frameOf(512, regularHeaderAt(0)), true, false, 64, {}},
    {"frame of 513 bytes is parsed", frameOf(513, regularHeaderAt(0)), true, true, 384,
     regularFields},
    {"markers at 64 and 128 take 64", frameOf(600, with(regularHeaderAt(0), {jpegAt64, jpegAt128})),
     true, true, 64, regularFields},
    {"marker only at 128 takes 128", frameOf(600, with(regularHeaderAt(0), {jpegAt128})), true,
     true, 128, regularFields},
    {"no marker takes 384", frameOf(600, regularHeaderAt(0)), true, true, 384, regularFields},
    {"prefixed header equal to the frame",
     frameOf(600, with(regularHeaderAt(8), {{2, 2, 592}, {4, 4, 0x401}, jpegAt64})), true, true,
     600, regularFields},
    {"prefixed header beyond the frame",
     frameOf(600, with(regularHeaderAt(8), {{2, 2, 593}, {4, 4, 0x401}})),
     false,
     false,
     0,
     {}},
    {"value 0x401 at bytes 4-7 is a prefix",
     frameOf(600, with(regularHeaderAt(8), {{2, 2, 100}, {4, 4, 0x401}})), true, true, 108,
     regularFields},
    {"value 0x400 at bytes 4-7 is no prefix", frameOf(600, {{2, 2, 100}, {4, 4, 0x400}}), true,
     true, 384, notPrefixedFields},
    {"compact layout", frameOf(600, with(compactHeader, {jpegAt64})), true, true, 64,
     compactFields},
    {"zoom height 0 with width 300 stored as 200",
     frameOf(600, {{0, 2, 640}, {2, 2, 424}, {16, 2, 300}, {18, 2, 0}}), true, true, 384,
     zoomHeightDerived()},
    {"frame of 64 bytes has an empty image", frameOf(64, {}), true, false, 64, {}},
    {"frame of 63 bytes has no image", frameOf(63, {}), false, false, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Frames, LiveViewFrameTest, ::testing::ValuesIn(frameCases), RowName());

// A null pointer reports neither image nor header, even with a nonzero length.
TEST(LiveViewFrame, NullFrameHasNoImage) {
    const LiveViewFrameInfo info = parseLiveViewFrame(nullptr, 600, 0);
    EXPECT_FALSE(info.hasImage);
    EXPECT_FALSE(info.headerParsed);
}

// The header is never read beyond the frame: a 513-byte copy in a buffer of
// exactly that size (the sanitizer build catches any overrun).
TEST(LiveViewFrame, ReadsOnlyInsideTheFrame) {
    // Prefix length 505 puts the image at 8 + 505 = 513, the frame's end, so the image is empty;
    // the countdown comes from byte 8 + 38 = 46.
    const QByteArray source = frameOf(513, with(regularHeaderAt(8), {{2, 2, 505}, {4, 4, 0x401}}));
    // The exact-size vector drops the terminating byte that a QByteArray keeps after its data, so
    // any read past byte 513 leaves the allocation.
    std::vector<uchar> exact(source.begin(), source.end());
    const LiveViewFrameInfo info = parseLiveViewFrame(exact.data(), exact.size(), 0);
    EXPECT_TRUE(info.hasImage);
    EXPECT_EQ(info.imageOffset, 513u);
    EXPECT_EQ(info.imageLength, 0u);
    EXPECT_EQ(info.fields.countdown, 1800);
}

struct CountdownCase {
    const char* name;
    std::vector<quint16> countdowns;
    std::vector<bool> warnings; // one per frame
};

void PrintTo(const CountdownCase& c, std::ostream* os) {
    *os << c.name;
}

class OverheatTest : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(OverheatTest, WarnsOncePerFall) {
    const CountdownCase& c = GetParam();
    // 0 stands for the value before the first frame.
    quint16 stored = 0;
    std::vector<bool> warnings;
    for (quint16 countdown : c.countdowns) {
        // Width and height at 0 and 2 let the header parse; only the countdown at 38 varies
        // between frames.
        const QByteArray frame = frameOf(600, {{0, 2, 640}, {2, 2, 424}, {38, 2, countdown}});
        const LiveViewFrameInfo info = parseLiveViewFrame(
            reinterpret_cast<const uchar*>(frame.constData()), std::size_t(frame.size()), stored);
        ASSERT_TRUE(info.headerParsed);
        warnings.push_back(info.overheatWarning);
        // Each frame's parsed countdown becomes the previous value for the next frame, as a caller
        // would carry it.
        stored = info.fields.countdown;
    }
    EXPECT_EQ(warnings, c.warnings);
}

// The rows fit a warning only when the countdown drops to 30 or less from a previous value above
// 500. 600 to 30 warns, while 31 to 30, 30 to 20 and 500 to 10 do not, and 501 to 10 warns again.
const CountdownCase countdownCases[] = {
    {"fall_600_to_30_warns", {600, 30}, {false, true}},
    {"steps_600_31_30_never_warn", {600, 31, 30}, {false, false, false}},
    {"staying_low_600_30_20_warns_once", {600, 30, 20}, {false, true, false}},
    {"rise_above_500_rearms", {600, 30, 501, 10}, {false, true, false, true}},
    {"rise_to_500_does_not_rearm", {600, 30, 500, 10}, {false, true, false, false}},
};

INSTANTIATE_TEST_SUITE_P(Countdowns, OverheatTest, ::testing::ValuesIn(countdownCases), RowName());

} // namespace
