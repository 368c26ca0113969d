// Live-view frames: every header layout is read back by the rules a client
// uses, and the image behind the header is a JPEG of the announced size.
#include "simfixture.h"

#include <QImage>

namespace {

// Reads two bytes at `at` as a big-endian number, so bytes 0x01 0x40 give 320.
quint32 be16(const QByteArray& b, int at)
{
    return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
}

// Builds a big-endian 32-bit value from the high half at `at` and the low half at `at + 2`.
quint32 be32(const QByteArray& b, int at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

// Holds the fields a client takes from a frame header; length starts at 64, the shortest layout.
struct Header {
    int length = 64;
    quint32 width = 0, height = 0, wholeWidth = 0, wholeHeight = 0;
    quint32 zoomWidth = 0, zoomHeight = 0, zoomX = 0, zoomY = 0, focus = 0, countdown = 0;
};

// The reading rules of a client, written out independently of the module.
Header readHeader(const QByteArray& f)
{
    Header h;
    // True when the JPEG start marker FF D8 sits at `at`; the size check keeps both bytes inside
    // the frame.
    const auto jpegAt = [&](int at) { return f.size() > at + 1 && quint8(f[at]) == 0xFF && quint8(f[at + 1]) == 0xD8; };
    // The first guess at the header length is where the JPEG begins: 64, then 128, and 384 when
    // neither matches.
    h.length = jpegAt(64) ? 64 : jpegAt(128) ? 128 : 384;
    int base = 0;
    // Two leading zero bytes and a value above 0x400 at offset 4 mark the prefixed layout. There,
    // bytes 2-3 give the header length minus 8, and the fields start 8 bytes in. The prefixed row
    // expects 128, so those bytes hold 120.
    if (f[0] == 0 && f[1] == 0 && be32(f, 4) > 0x400) {
        h.length = int(be16(f, 2)) + 8;
        base = 8;
    }
    int shift = 0;
    // For a 320x240 picture the full layouts start with 0x014000F0, which is above 0x3FF. The
    // compact layout starts with the words 320 and 240, so width and height are the low halves at
    // 2 and 6, and every later field moves two bytes on.
    if ((be32(f, 0) | be32(f, 4)) > 0x3FF) {
        h.width = be16(f, base);
        h.height = be16(f, base + 2);
    } else {
        h.width = be16(f, 2);
        h.height = be16(f, 6);
        shift = 2;
    }
    // The offset of the remaining fields adds the 8-byte prefix and the compact shift.
    const int b = base + shift;
    h.wholeWidth = be16(f, b + 4);
    h.wholeHeight = be16(f, b + 6);
    h.zoomWidth = be16(f, b + 16);
    h.zoomHeight = be16(f, b + 18);
    h.zoomX = be16(f, b + 20);
    h.zoomY = be16(f, b + 22);
    // The focus-drive flag is a single byte, not a 16-bit value.
    h.focus = quint8(f[b + 30]);
    h.countdown = be16(f, b + 38);
    return h;
}

// Pairs a layout's scenario name with the header length a client must find for it.
struct LayoutRow {
    const char* name;
    int headerLength;
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }

class Layout : public SimTest, public ::testing::WithParamInterface<LayoutRow> {};

} // namespace

TEST_P(Layout, FrameDecodesAndHeaderReadsBack)
{
    const LayoutRow row = GetParam();
    // Splices the layout name into the scenario. The whole width and height differ from the
    // picture's, so a misread offset shows.
    load(QByteArray(R"({"cameras":[{"id":1,"liveView":{"layout":")") + row.name +
         R"(","width":320,"height":240,"wholeWidth":3000,"wholeHeight":2000}}]})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    // No frame is handed out until live-view status is set to 1.
    EXPECT_TRUE(sim.liveViewFrame(source).isEmpty()) << "no frame while live view is off";
    ASSERT_EQ(sim.setUnsigned(source, kNkMAIDCapability_LiveViewStatus, 1), 0);

    const QByteArray frame = sim.liveViewFrame(source);
    // The frame is well above the longest header of 384 bytes, so both header and image are
    // present.
    ASSERT_GT(frame.size(), 512);
    const Header h = readHeader(frame);
    EXPECT_EQ(h.length, row.headerLength);
    EXPECT_EQ(h.width, 320u);
    EXPECT_EQ(h.height, 240u);
    if (QByteArray(row.name) != "compact") { // there the whole width shares the height's bytes
        EXPECT_EQ(h.wholeWidth, 3000u);
    }
    // The JPEG starts right after the header length the client found, and its decoded size must
    // match the announced width and height.
    const QImage image = QImage::fromData(frame.mid(h.length), "JPEG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 320);
    EXPECT_EQ(image.height(), 240);
}

// The prefixed layout reads as 128 because of its 8-byte prefix plus the announced length. Compact
// reads as 64 because its JPEG is found at 64.
INSTANTIATE_TEST_SUITE_P(Headers, Layout,
                         ::testing::Values(LayoutRow{"h64", 64}, LayoutRow{"h128", 128}, LayoutRow{"h384", 384},
                                           LayoutRow{"prefixed", 128}, LayoutRow{"compact", 64}),
                         simtest::rowName<LayoutRow>);

TEST_F(SimTest, CountdownZoomAndFocusMoveFromFrameToFrame)
{
    // The countdown list gives the value for each frame in turn, and focusDriveFrames sets how
    // many frames a focus drive lasts.
    load(R"({"cameras":[{"id":1,"liveView":{"countdown":[600,30,20],"focusDriveFrames":2,
             "width":640,"height":424,"wholeWidth":6000,"wholeHeight":4000}}]})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_EQ(sim.setUnsigned(source, kNkMAIDCapability_LiveViewStatus, 1), 0);

    QList<quint32> countdowns;
    for (int i = 0; i < 4; ++i)
        countdowns.append(readHeader(sim.liveViewFrame(source)).countdown);
    // Once the list runs out, its last value repeats: 600, 30, 20, then 20 again.
    EXPECT_EQ(countdowns, (QList<quint32>{600, 30, 20, 20}));

    // Reads the range first so that its bounds come from the camera, and only lfValue changes
    // before each write.
    NkMAIDRange range{};
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapGet, kNkMAIDCapability_LensDriveAmount, kNkMAIDDataType_RangePtr,
                         NKPARAM(&range)), 0);
    range.lfValue = 20.0;
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapSet, kNkMAIDCapability_LensDriveAmount, kNkMAIDDataType_RangePtr,
                         NKPARAM(&range)), 0);
    // A value one past the upper bound must be refused.
    range.lfValue = range.lfUpper + 1;
    EXPECT_NE(sim.waited(source, kNkMAIDCommand_CapSet, kNkMAIDCapability_LensDriveAmount, kNkMAIDDataType_RangePtr,
                         NKPARAM(&range)), 0);
    // Setting a drive direction starts the drive, so the flag reads 1 for focusDriveFrames = 2
    // frames and then 0.
    ASSERT_EQ(sim.setUnsigned(source, kNkMAIDCapability_DriveDirection, 1), 0);
    QList<quint32> driving;
    for (int i = 0; i < 3; ++i)
        driving.append(readHeader(sim.liveViewFrame(source)).focus);
    EXPECT_EQ(driving, (QList<quint32>{1, 1, 0}));

    // Without zoom, the zoom rectangle spans the whole width of 6000.
    EXPECT_EQ(readHeader(sim.liveViewFrame(source)).zoomWidth, 6000u) << "no zoom: the whole area";
    NkMAIDEnum rate{};
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapGet, kNkMAIDCapability_LiveViewImageZoomRate,
                         kNkMAIDDataType_EnumPtr, NKPARAM(&rate)), 0);
    // The enum read just before supplies the other fields, and only the chosen index changes.
    rate.ulValue = 5;
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapSet, kNkMAIDCapability_LiveViewImageZoomRate,
                         kNkMAIDDataType_EnumPtr, NKPARAM(&rate)), 0);
    // The written point comes back unchanged as zoomX and zoomY.
    NkMAIDPoint at{100, 50};
    ASSERT_EQ(sim.waited(source, kNkMAIDCommand_CapSet, kNkMAIDCapability_LiveViewZoomPosition,
                         kNkMAIDDataType_PointPtr, NKPARAM(&at)), 0);
    const Header zoomed = readHeader(sim.liveViewFrame(source));
    EXPECT_EQ(zoomed.zoomWidth, 640u) << "100%: one sensor pixel per image pixel";
    EXPECT_EQ(zoomed.zoomX, 100u);
    EXPECT_EQ(zoomed.zoomY, 50u);
}

namespace {

// frameBytes is the wished total frame size, and expectedBytes is the size that must result.
struct PaddedRow {
    const char* name;
    const char* layout;
    int frameBytes;
    int expectedBytes; // -1: the frame keeps its own size
};

void PrintTo(const PaddedRow& row, std::ostream* out) { *out << row.name; }

class Padded : public SimTest, public ::testing::WithParamInterface<PaddedRow> {};

} // namespace

// A frame can be padded to a wished size (for measuring large frames): zeros
// follow the JPEG, the picture still decodes, and a layout that announces its
// image length announces the padded one.
TEST_P(Padded, FrameHasTheWishedSizeAndStillDecodes)
{
    const PaddedRow row = GetParam();
    // Both the layout and the wished size are spliced into the scenario.
    load(QString(R"({"cameras":[{"id":1,"liveView":{"layout":"%1","width":64,"height":48,"frameBytes":%2}}]})")
             .arg(row.layout)
             .arg(row.frameBytes)
             .toUtf8());
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_EQ(sim.setUnsigned(source, kNkMAIDCapability_LiveViewStatus, 1), 0);

    const QByteArray frame = sim.liveViewFrame(source);
    const Header h = readHeader(frame);
    if (row.expectedBytes >= 0) {
        ASSERT_EQ(frame.size(), row.expectedBytes);
        // The last 1000 bytes must all be zero padding, with the JPEG before them.
        EXPECT_EQ(frame.mid(frame.size() - 1000), QByteArray(1000, '\0'));
        EXPECT_EQ(sim.liveViewFrame(source).size(), row.expectedBytes) << "every frame is padded alike";
    } else {
        // A wish smaller than header plus JPEG, here 10 bytes, is ignored, so the JPEG end marker
        // FF D9 closes the frame.
        EXPECT_EQ(frame.right(2), QByteArray("\xFF\xD9")) << "no padding: the JPEG ends the frame";
    }
    if (QByteArray(row.layout) == "prefixed") {
        // The prefixed layout's 32-bit value at offset 4 counts everything after the header,
        // padding included. For the 1 MB row that is 1048576 - 128.
        EXPECT_EQ(be32(frame, 4), quint32(frame.size() - h.length));
    }
    EXPECT_EQ(h.width, 64u);
    const QImage image = QImage::fromData(frame.mid(h.length), "JPEG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(64, 48));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Padded,
                         ::testing::Values(PaddedRow{"h384_200KB", "h384", 204800, 204800},
                                           PaddedRow{"prefixed_1MB", "prefixed", 1048576, 1048576},
                                           PaddedRow{"smaller_than_the_picture", "h64", 10, -1}),
                         simtest::rowName<PaddedRow>);

namespace {

// repeat sets the scenario's repeatFrame flag.
struct RepeatRow {
    const char* name;
    bool repeat;
};

void PrintTo(const RepeatRow& row, std::ostream* out) { *out << row.name; }

class Repeat : public SimTest, public ::testing::WithParamInterface<RepeatRow> {};

} // namespace

// A still scene hands out the first frame again byte for byte (its frame
// counter stays); otherwise every frame is made anew and carries its number.
TEST_P(Repeat, SecondFrameIsTheFirstOnlyForAStillScene)
{
    const RepeatRow row = GetParam();
    load(QString(R"({"cameras":[{"id":1,"liveView":{"width":64,"height":48,"frameBytes":4096,"repeatFrame":%1}}]})")
             .arg(row.repeat ? "true" : "false")
             .toUtf8());
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ASSERT_EQ(sim.setUnsigned(source, kNkMAIDCapability_LiveViewStatus, 1), 0);

    const QByteArray first = sim.liveViewFrame(source);
    const QByteArray second = sim.liveViewFrame(source);
    ASSERT_EQ(first.size(), 4096);
    ASSERT_EQ(second.size(), 4096);
    EXPECT_EQ(first == second, row.repeat);
    // The counter is the 16-bit value at offset 8. A fresh second frame shows 2, and a repeated
    // first frame still shows 1.
    EXPECT_EQ(be16(second, 8), row.repeat ? 1u : 2u) << "frame counter in the header";
    // The picture must still decode when padding follows it.
    EXPECT_FALSE(QImage::fromData(second.mid(readHeader(second).length), "JPEG").isNull());
}

INSTANTIATE_TEST_SUITE_P(Scenes, Repeat,
                         ::testing::Values(RepeatRow{"fresh_frames", false}, RepeatRow{"still_scene", true}),
                         simtest::rowName<RepeatRow>);
