// Live view on a selected Nikon camera as the host sees it: switching it,
// frames in every header layout, the overheat warning, the zoom and its
// area, and driving the lens.

#include "lvcalls.h"
#include "rowname.h"

#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <ostream>

using namespace klhost;

namespace {

// A camera whose live view is already on, so frames can be read at once.
QByteArray liveCamera(const QString& liveView)
{
    // Builds a session config with one camera whose 0x823E capability starts at 1, the value
    // setLiveView writes to switch on, so frames can be read without switching first. The liveView
    // text is spliced in raw, so it must itself be JSON, e.g. {"width":320}.
    return QString(R"({"cameras":[{"caps":[{"id":"0x823E","value":1}],"liveView":%1}]})").arg(liveView).toUtf8();
}

// Asks the helper for the zoom size. A failed call gives (-100, -100), which differs from the (-1,
// -1) the host answers before any frame header has been read.
QSize zoomSize(NikonSession& s, quint32 camera)
{
    const auto reply = s.helper().call("getLiveViewZoomSize", {Value::u32(camera)});
    return reply ? reply->reader().size() : QSize(-100, -100);
}

// Asks the helper for the zoom position. A failed call gives (-100, -100), which differs from the
// (0, 0) the host answers before any frame header has been read.
QPointF zoomPosition(NikonSession& s, quint32 camera)
{
    const auto reply = s.helper().call("getLiveViewZoomPosition", {Value::u32(camera)});
    return reply ? reply->reader().pointF() : QPointF(-100, -100);
}

TEST(LiveViewSwitch, OnlyAChangeOfStateAnswersTrue)
{
    NikonSession s;
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // Starting from off, the states run off→off, off→on, on→on, on→off, off→off. Only the second
    // and fourth calls change the state, so only they may answer true.
    const QList<bool> wanted{false, true, true, false, false};
    QList<bool> answers;
    for (const bool on : wanted)
        answers << callBool(s, "setLiveView", {Value::u32(camera), Value::boolean(on)}).value_or(true);
    EXPECT_EQ(answers, (QList<bool>{false, true, false, true, false}));
    // Only the two changes reach the camera; the others stop at its value.
    EXPECT_EQ(writesTo(s, "0x823E"), (QList<QJsonValue>{1, 0}));
    // After the final off the camera reads off. Here too a lost reply becomes true and fails the
    // check.
    EXPECT_FALSE(callBool(s, "isLiveView", {Value::u32(camera)}).value_or(true));
    // No refusal: only the camera's own report of each of the two changes (code 2).
    EXPECT_EQ(statusCodes(s, camera), (QList<quint32>{2, 2}));
}

TEST(LiveViewSwitch, IsLiveViewReadsTheCamera)
{
    NikonSession s;
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    EXPECT_FALSE(callBool(s, "isLiveView", {Value::u32(camera)}).value_or(true));
    // The control channel changes camera 1's value behind the host's back. A true answer can then
    // come only from a fresh read, not from state the host keeps.
    ASSERT_TRUE(s.control({{"cmd", "set"}, {"id", 1}, {"cap", "0x823E"}, {"value", 1}}).value("ok").toBool());
    EXPECT_TRUE(callBool(s, "isLiveView", {Value::u32(camera)}).value_or(false));
    // This is a one-shot fault on the next read of 0x823E, so the following answer shows that a
    // failed read counts as off.
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "CapGet:0x823E"}}).value("ok").toBool());
    EXPECT_FALSE(callBool(s, "isLiveView", {Value::u32(camera)}).value_or(true));
}

// One row per prohibition mask. status is the single status code the refusal must raise.
struct ProhibitRow {
    const char* name;
    quint32 conditions;
    quint32 status;
};

// gtest prints the row's name in failure messages and, through rowName, in test names.
void PrintTo(const ProhibitRow& row, std::ostream* os) { *os << row.name; }

class LiveViewProhibit : public ::testing::TestWithParam<ProhibitRow> {};

TEST_P(LiveViewProhibit, RefusalIsReportedByItsStatusCode)
{
    const ProhibitRow& row = GetParam();
    // arg() writes the mask in decimal, so e.g. 0x140 enters the JSON as 320.
    NikonSession s(QString(R"({"cameras":[{"prohibit":%1}]})").arg(row.conditions).toUtf8());
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // A refused switch answers false and, as checked below, writes nothing to 0x823E.
    EXPECT_FALSE(callBool(s, "setLiveView", {Value::u32(camera), Value::boolean(true)}).value_or(true));
    EXPECT_EQ(statusCodes(s, camera), QList<quint32>{row.status});
    // The logged mask is uppercase hex without padding, e.g. 0xC0 logs as "0xC0" and 0x80000000 as
    // "0x80000000".
    const QString line =
        QString("kNkMAIDCapability_LiveViewProhibit 0x%1").arg(QString::number(row.conditions, 16).toUpper());
    EXPECT_EQ(s.helper().logLines(line).size(), 1) << s.helper().log().toStdString();
    EXPECT_TRUE(writesTo(s, "0x823E").isEmpty());
    // Switching off does not ask.
    const int readsBefore = readsOf(s, "0x825E");
    EXPECT_FALSE(callBool(s, "setLiveView", {Value::u32(camera), Value::boolean(false)}).value_or(true));
    EXPECT_EQ(readsOf(s, "0x825E"), readsBefore);
}

// Rows encode precedence between bit groups: the earlier group's code wins when several are set.
// For example, 0x140 holds 0x100 and 0x40 and reports 13, not 12. 0xC0 holds 0x40 and 0x80 and
// reports 12, and 0x20100 reports 1 despite its 0x100 bit. A bit in no group, including the top
// bit 0x80000000, reports 10.
INSTANTIATE_TEST_SUITE_P(Table, LiveViewProhibit,
                         ::testing::Values(ProhibitRow{"overheatBitWinsOverTheOthers", 0x20100, 1},
                                           ProhibitRow{"bit100", 0x100, 13},
                                           ProhibitRow{"bit100WinsOver40", 0x140, 13},
                                           ProhibitRow{"bit40", 0x40, 12},
                                           ProhibitRow{"bit200000", 0x200000, 12},
                                           ProhibitRow{"bit40WinsOver80", 0xC0, 12},
                                           ProhibitRow{"bit80", 0x80, 11},
                                           ProhibitRow{"bit2000", 0x2000, 11},
                                           ProhibitRow{"bit400000", 0x400000, 11},
                                           ProhibitRow{"anyOtherBit", 0x1, 10},
                                           ProhibitRow{"highBit", 0x80000000u, 10}),
                         rowName<ProhibitRow>);

TEST(LiveViewSwitch, UnreadableProhibitionCountsAsNone)
{
    // "always" keeps the fault for every read of 0x825E, unlike the one-shot faults elsewhere. The
    // switch-on therefore cannot read the mask at all and goes ahead as if it were 0.
    NikonSession s(R"({"faults":[{"call":"CapGet:0x825E","always":true}]})");
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    EXPECT_TRUE(callBool(s, "setLiveView", {Value::u32(camera), Value::boolean(true)}).value_or(false));
    EXPECT_EQ(writesTo(s, "0x823E"), QList<QJsonValue>{1});
}

struct LayoutRow {
    const char* name;
    const char* liveView;
    // Zoom size the host must report after the first frame, derived from the header the layout
    // puts in front of the JPEG.
    QSize zoomSize;
};

void PrintTo(const LayoutRow& row, std::ostream* os) { *os << row.name; }

class LiveViewLayout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(LiveViewLayout, FrameDecodesAsJpegAndItsHeaderIsKept)
{
    const LayoutRow& row = GetParam();
    NikonSession s(QString(R"({"cameras":[{"liveView":%1}]})").arg(row.liveView).toUtf8());
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    ASSERT_TRUE(callBool(s, "setLiveView", {Value::u32(camera), Value::boolean(true)}).value_or(false));
    // The second argument asks for the image; with false the host answers null, as LiveViewFrame
    // checks.
    const auto frame = callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)});
    ASSERT_TRUE(frame);
    // 0xFF 0xD8 is the JPEG start-of-image marker. Finding it at offset 0 shows that every header
    // byte was cut off.
    ASSERT_TRUE(frame->startsWith("\xFF\xD8"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(*frame, "JPEG"));
    EXPECT_EQ(image.size(), QSize(320, 212));
    EXPECT_EQ(zoomSize(s, camera), row.zoomSize);
}

// For the last row, the camera's zoom height of 0 is replaced by 4000 (6000 x 2 / 3) and scaled
// into the 212-pixel image against the whole height of 4500. That gives 212 x 4000 / 4500 = 188.4,
// truncated to 188, while the width stays 320.
INSTANTIATE_TEST_SUITE_P(
    Table, LiveViewLayout,
    ::testing::Values(LayoutRow{"header64", R"({"layout":"h64","width":320,"height":212})", {320, 212}},
                      LayoutRow{"header128", R"({"layout":"h128","width":320,"height":212})", {320, 212}},
                      LayoutRow{"header384", R"({"layout":"h384","width":320,"height":212})", {320, 212}},
                      LayoutRow{"prefixed", R"({"layout":"prefixed","width":320,"height":212})", {320, 212}},
                      // The compact header keeps the height where the regular
                      // one has the whole width (bytes 6-7), and the fields
                      // after it two bytes further on.
                      LayoutRow{"compact", R"({"layout":"compact","width":320,"height":212})", {9056, 212}},
                      // 6000 x 2 / 3 in place of the camera's 0, against a whole height of 4500.
                      LayoutRow{"zoomHeightLeftToTheReader",
                                R"({"layout":"h384","width":320,"height":212,"wholeHeight":4500,
                                    "zoomHeightZero":true})",
                                {320, 188}}),
    rowName<LayoutRow>);

// Raw frames: lengths around the parse limit, marker positions and prefixes.
struct RawRow {
    const char* name;
    // Total bytes of the raw frame, header included. Lengths 512 and 513 sit on either side of the
    // size at which the header is parsed.
    int length;
    QList<int> jpegMarkers;  // offsets of 0xFF 0xD8
    int prefixedHeader;      // -1: none; else the length at bytes 2-3
    quint32 prefixWord;      // bytes 4-7 when prefixed
    int expectedLength;      // -1: a null byte array
    QSize zoomSize;          // (-1, -1): no header was read
};

void PrintTo(const RawRow& row, std::ostream* os) { *os << row.name; }

// Writes big-endian, high byte first: 320 = 0x0140 becomes 0x01 then 0x40.
void put16(QByteArray& bytes, int at, quint16 value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value & 0xFF);
}

// Image 320 x 212 of a whole 6000 x 4000, zoom area 600 x 400: a zoom size of
// 32 x 21 once the header is read.
QByteArray rawFrame(const RawRow& row)
{
    // Filling with 0x11 keeps any 0xFF 0xD8 pair out of the frame except at the offsets the row
    // asks for.
    QByteArray frame(row.length, '\x11');
    // With a prefix, the header fields start after the 8 prefix bytes.
    const int base = row.prefixedHeader >= 0 ? 8 : 0;
    // Image 320 x 212, whole 6000 x 4000, and zoom area 600 x 400 in fields 8-9. Parsed, these
    // give a zoom size of 320 x 600 / 6000 = 32 by 212 x 400 / 4000 = 21.2, truncated to 21.
    const quint16 fields[] = {320, 212, 6000, 4000, 0, 0, 0, 0, 600, 400, 0, 0};
    // A field is written only if both of its bytes lie inside the frame.
    for (int i = 0; i < 12 && base + 2 * i + 1 < row.length; ++i)
        put16(frame, base + 2 * i, fields[i]);
    // The prefix overwrites bytes 0-7 after the fields: a zero word, the header length, then the
    // prefix word's high and low halves. For example, 0x401 gives bytes 4-7 = 00 00 04 01.
    if (row.prefixedHeader >= 0) {
        put16(frame, 0, 0);
        put16(frame, 2, quint16(row.prefixedHeader));
        put16(frame, 4, quint16(row.prefixWord >> 16));
        put16(frame, 6, quint16(row.prefixWord));
    }
    // Markers go in last, so they overwrite whatever the fill or fields left at those offsets.
    for (const int at : row.jpegMarkers)
        put16(frame, at, 0xFFD8);
    return frame;
}

class LiveViewRawFrame : public ::testing::TestWithParam<RawRow> {};

TEST_P(LiveViewRawFrame, ImageStartsAfterTheHeader)
{
    const RawRow& row = GetParam();
    const QByteArray frame = rawFrame(row);
    // The frame travels base64-encoded inside the camera's liveView config and is answered
    // unchanged by the fake camera.
    NikonSession s(liveCamera(QString(R"({"raw":"%1"})").arg(QString::fromLatin1(frame.toBase64()))));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    const auto image = callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)});
    ASSERT_TRUE(image);
    // -1 expects a null array. Otherwise the image must equal the frame's last expectedLength
    // bytes, i.e. exactly what follows the header.
    if (row.expectedLength < 0) {
        EXPECT_TRUE(image->isNull());
    } else {
        EXPECT_FALSE(image->isNull());
        EXPECT_EQ(*image, frame.right(row.expectedLength));
    }
    EXPECT_EQ(zoomSize(s, camera), row.zoomSize);
}

// Worked lengths: a 600-byte frame with its marker at 64 gives 600 - 64 = 536, with it only at 128
// gives 472, and with no marker gives 600 - 384 = 216. A 512-byte frame drops 64 bytes whatever
// its marker (448) and leaves the zoom unread. A prefix of length 100 gives 600 - 8 - 100 = 492,
// and one of length 600 cannot fit, so it gives null. A 40-byte frame is shorter than 64 and also
// gives null.
INSTANTIATE_TEST_SUITE_P(
    Table, LiveViewRawFrame,
    ::testing::Values(RawRow{"headerOnlyIsEmptyNotNull", 64, {}, -1, 0, 0, {-1, -1}},
                      RawRow{"shorterThanItsHeader", 40, {}, -1, 0, -1, {-1, -1}},
                      RawRow{"frameOf512IsNotParsed", 512, {128}, -1, 0, 448, {-1, -1}},
                      RawRow{"frameOf513IsParsed", 513, {64}, -1, 0, 449, {32, 21}},
                      RawRow{"markerAtBothTakes64", 600, {64, 128}, -1, 0, 536, {32, 21}},
                      RawRow{"markerAt128Only", 600, {128}, -1, 0, 472, {32, 21}},
                      RawRow{"noMarkerTakes384", 600, {}, -1, 0, 216, {32, 21}},
                      RawRow{"prefixedHeader", 600, {64}, 100, 0x401, 492, {32, 21}},
                      RawRow{"prefixedHeaderLongerThanFrame", 600, {64}, 600, 0x401, -1, {-1, -1}},
                      // 0x400 is not above the mark: a regular header of 64,
                      // whose whole width reads 0 (bytes 4-5 of the word).
                      RawRow{"exactly400IsNotPrefixed", 600, {64}, 100, 0x400, 536, {-1, -1}}),
    rowName<RawRow>);

TEST(LiveViewFrame, WithoutImageUpdatesTheHeaderAndAnswersNull)
{
    NikonSession s(liveCamera(R"({"width":320,"height":212})"));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // Before any frame, position (0, 0) and size (-1, -1) mark that no header is known.
    EXPECT_EQ(zoomPosition(s, camera), QPointF(0, 0));
    EXPECT_EQ(zoomSize(s, camera), QSize(-1, -1));
    // Zoom is wanted but on no camera yet: a frame without image does not try.
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "CapSet:0x823F"}, {"always", true}}).value("ok").toBool());
    ASSERT_EQ(s.callI32("setLiveViewZoom", {Value::u32(camera), Value::boolean(true)}), 0);
    // Counts the module's capability writes so far, to show that the image-less frame below adds
    // none.
    const int zoomWrites = s.journal("MAIDEntryPoint", "CapSet").size();
    const auto image = callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(false)});
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isNull());
    // The image-less frame still parsed its header: the zoom size is now known.
    EXPECT_EQ(zoomSize(s, camera), QSize(320, 212));
    EXPECT_EQ(s.journal("MAIDEntryPoint", "CapSet").size(), zoomWrites);
    EXPECT_TRUE(s.helper().logLines("Trying to turn on zoom").isEmpty());
    // With the image it does.
    ASSERT_TRUE(callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)}).value_or(QByteArray()).size() > 0);
    EXPECT_EQ(s.helper().logLines("Trying to turn on zoom").size(), 1);
}

TEST(LiveViewFrame, FailedReadAnswersNullAndKeepsTheHeader)
{
    NikonSession s(liveCamera(R"({"width":320,"height":212})"));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // A first good frame leaves a header behind that the failed read below must not discard.
    ASSERT_FALSE(callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)}).value_or(QByteArray()).isNull());
    // One-shot fault on the array read of 0x8247, the read that fetches the frame.
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "CapGetArray:0x8247"}}).value("ok").toBool());
    const auto image = callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)});
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isNull());
    // The size from the earlier frame's header survives the failed read.
    EXPECT_EQ(zoomSize(s, camera), QSize(320, 212));
}

// A frame read whose wait a failing step ends before the module has filled
// the frame: the host gets no frame rather than bytes nobody wrote, and the
// late completion harms nothing.
TEST(LiveViewFrame, ReadWhoseWaitEndsBeforeItsCompletionAnswersNull)
{
    NikonSession s(liveCamera(R"({"width":320,"height":212})"));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    const QList<Value> args{Value::u32(camera), Value::boolean(true)};
    ASSERT_FALSE(callBytes(s, "getLiveView", args).value_or(QByteArray()).isNull());
    // The step right after the read's call fails; the read completes two steps on.
    ASSERT_TRUE(s.control({{"cmd", "timing"}, {"call", "CapGetArray:0x8247"}, {"steps", 2}}).value("ok").toBool());
    ASSERT_TRUE(s.control({{"cmd", "when"},
                           {"call", "CapGetArray:0x8247"},
                           {"then", QJsonObject{{"cmd", "fault"}, {"call", "Async"}, {"result", -122}}}})
                    .value("ok")
                    .toBool());
    const auto cut = callBytes(s, "getLiveView", args);
    ASSERT_TRUE(cut);
    // Streams the answered size into the message when the check fails.
    EXPECT_TRUE(cut->isNull()) << cut->size() << " bytes answered";
    // The next read works, showing that the late completion of the cut read disturbed nothing.
    const auto next = callBytes(s, "getLiveView", args);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->isNull());
}

struct OverheatRow {
    const char* name;
    // JSON array with one countdown value per frame read, in order.
    const char* countdown;
    int warnings;
};

void PrintTo(const OverheatRow& row, std::ostream* os) { *os << row.name; }

class LiveViewOverheat : public ::testing::TestWithParam<OverheatRow> {};

TEST_P(LiveViewOverheat, WarnsOncePerFall)
{
    const OverheatRow& row = GetParam();
    NikonSession s(liveCamera(QString(R"({"countdown":%1})").arg(row.countdown)));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // One frame per countdown entry: commas plus one, e.g. "[600,30,600,30]" gives 4.
    const int frames = QByteArray(row.countdown).count(',') + 1;
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(i % 2 == 0)}));
    QList<quint32> warnings;
    // Each warning raises status code 1, the same code a prohibition with bit 0x20000 reports.
    for (int i = 0; i < row.warnings; ++i)
        warnings << 1u;
    EXPECT_EQ(statusCodes(s, camera), warnings);
    EXPECT_EQ(s.helper().logLines("live view OVERHEAT! ").size(), row.warnings);
}

// The rows pin the warning to a single step from a high value to a low one. 600→30 warns, but
// 600→31, 31→30, 30→20 and 500→10 do not, and a rise back to 600 arms it again.
INSTANTIATE_TEST_SUITE_P(Table, LiveViewOverheat,
                         ::testing::Values(OverheatRow{"fallTo30", "[600,30]", 1},
                                           OverheatRow{"fallStopsAt31", "[600,31,30]", 0},
                                           OverheatRow{"staysLowAfterTheFall", "[600,30,20]", 1},
                                           OverheatRow{"warnsAgainAfterARise", "[600,30,600,30]", 2},
                                           OverheatRow{"neverAbove500", "[500,10]", 0}),
                         rowName<OverheatRow>);

TEST(LiveViewOverheat, LogsTheCountdown)
{
    NikonSession s(liveCamera(R"({"countdown":[600,20]})"));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)}));
    // The log line carries the countdown value that raised the warning, here 20.
    EXPECT_EQ(s.helper().logLines("live view OVERHEAT! 20").size(), 1);
}

// The warning a frame raises is on the callback connection before that
// frame's reply is readable, also for a frame large enough to be sent at once.
TEST(LiveViewOverheat, WarningLeavesBeforeTheReplyOfALargeFrame)
{
    // frameBytes makes each frame about 600 KB, large enough to be sent at once rather than piece
    // by piece.
    NikonSession s(liveCamera(R"({"countdown":[600,30],"layout":"h384","frameBytes":600000})"));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    for (int i = 0; i < 2; ++i) {
        const auto frame = callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)});
        ASSERT_TRUE(frame);
        EXPECT_GT(frame->size(), 500000);
    }
    // No further round trip: only what had arrived with the reply counts.
    int warnings = 0;
    // Reads only the events already received. Any statusEvent still in flight would be missed, so
    // the count checks the ordering.
    for (const Event& event : s.helper().events())
        warnings += event.name == "statusEvent" ? 1 : 0;
    EXPECT_EQ(warnings, 1);
}

// Zoom rates 0 to 4 only: 5 is refused, so zoom does not come on with it.
constexpr char kNoRateFive[] = R"({"cameras":[{"caps":[{"id":"0x823F","type":"enum","values":[0,1,2,3,4]}]}]})";

// The first switch-on writes 0 then 5, and the camera refuses 5, so zoom stays off. The next
// writes 5, is refused again and falls back to 4, which takes.
TEST(LiveViewZoom, RateFallsBackBetweenFiveAndFour)
{
    NikonSession s(kNoRateFive);
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // The helper answers 0 even when the rate was refused, so isLiveViewZoom is what shows the
    // outcome.
    const auto zoom = [&](bool on) { return s.callI32("setLiveViewZoom", {Value::u32(camera), Value::boolean(on)}); };
    EXPECT_EQ(zoom(true), 0);
    EXPECT_EQ(writesTo(s, "0x823F"), (QList<QJsonValue>{0, 5}));
    EXPECT_FALSE(callBool(s, "isLiveViewZoom", {Value::u32(camera)}).value_or(true));
    EXPECT_EQ(zoom(true), 0);
    EXPECT_EQ(writesTo(s, "0x823F"), (QList<QJsonValue>{0, 5, 5, 4}));
    EXPECT_TRUE(callBool(s, "isLiveViewZoom", {Value::u32(camera)}).value_or(false));
    EXPECT_EQ(zoom(false), 0);
    EXPECT_EQ(zoom(true), 0);
    // Off writes 0; on then starts with the rate that was tried last, which takes.
    EXPECT_EQ(writesTo(s, "0x823F"), (QList<QJsonValue>{0, 5, 5, 4, 0, 4}));
}

TEST(LiveViewZoom, WantedZoomIsSwitchedOnByTheNextFrame)
{
    NikonSession s(kNoRateFive);
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    ASSERT_TRUE(callBool(s, "setLiveView", {Value::u32(camera), Value::boolean(true)}).value_or(false));
    ASSERT_EQ(s.callI32("setLiveViewZoom", {Value::u32(camera), Value::boolean(true)}), 0);
    ASSERT_TRUE(callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)}));
    EXPECT_EQ(s.helper().logLines("Trying to turn on zoom").size(), 1);
    // The two writes from setLiveViewZoom and the two from the frame's own attempt give the same
    // sequence as two switch-ons in the test above.
    EXPECT_EQ(writesTo(s, "0x823F"), (QList<QJsonValue>{0, 5, 5, 4}));
    // Zoom is on now: the next frame leaves it alone.
    ASSERT_TRUE(callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)}));
    EXPECT_EQ(s.helper().logLines("Trying to turn on zoom").size(), 1);
}

TEST(LiveViewZoom, AreaIsInImagePixels)
{
    NikonSession s(liveCamera(R"({"width":320,"height":212})"));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // Before any frame nothing is known and nothing is sent.
    EXPECT_EQ(s.callI32("setLiveViewZoomPosition", {Value::u32(camera), Value::i32(10), Value::i32(10)}), 0);
    EXPECT_TRUE(writesTo(s, "0x824A").isEmpty());
    ASSERT_EQ(s.callI32("setLiveViewZoom", {Value::u32(camera), Value::boolean(true)}), 0);
    ASSERT_TRUE(callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(false)}));
    // Rate 5 shows 320 x 213 of the whole 6000 x 4000, centred at first.
    EXPECT_EQ(zoomSize(s, camera), QSize(320 * 320 / 6000, 212 * 213 / 4000));
    // The centre of the whole area, (3000, 2000), scaled to the image is (160, 106).
    EXPECT_EQ(zoomPosition(s, camera), QPointF(320 * 3000 / 6000, 212 * 2000 / 4000));
    // Scaled up: 32 x 6000 / 320 = 600 and -53 x 4000 / 212 = -1000, the first point written
    // below.
    EXPECT_EQ(s.callI32("setLiveViewZoomPosition", {Value::u32(camera), Value::i32(32), Value::i32(-53)}), 0);
    // Scaled to the whole space and truncated towards zero, never floored:
    // -33 * 6000 / 320 = -618.75 and -50 * 4000 / 212 = -943.4.
    EXPECT_EQ(s.callI32("setLiveViewZoomPosition", {Value::u32(camera), Value::i32(-33), Value::i32(-50)}), 0);
    EXPECT_EQ(writesTo(s, "0x824A"), (QList<QJsonValue>{QJsonArray{600, -1000}, QJsonArray{-618, -943}}));
    // Far outside the image: the point saturates instead of wrapping.
    EXPECT_EQ(s.callI32("setLiveViewZoomPosition", {Value::u32(camera), Value::i32(2147483647), Value::i32(-2147483647 - 1)}), 0);
    const QJsonArray saturated{2147483647, -2147483647 - 1};
    EXPECT_EQ(writesTo(s, "0x824A").last(), QJsonValue(saturated));
}

TEST(LiveViewZoom, PositionNeedsASettableCapability)
{
    NikonSession s(R"({"cameras":[{"caps":[{"id":"0x824A","type":"point","ops":"g"}]}]})");
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // 0x824A can only be read here ("g"), and the host refuses with -3 before writing.
    EXPECT_EQ(s.callI32("setLiveViewZoomPosition", {Value::u32(camera), Value::i32(1), Value::i32(1)}), -3);
}

struct FocusRow {
    const char* name;
    qint32 steps;
    qint32 result;
    // Values written to 0x8248: the step count without its sign, as a JSON double.
    QList<QJsonValue> amount;
    // Values written to 0x8249: 1 for negative steps, 0 for positive.
    QList<QJsonValue> direction;
};

void PrintTo(const FocusRow& row, std::ostream* os) { *os << row.name; }

class DriveFocus : public ::testing::TestWithParam<FocusRow> {};

TEST_P(DriveFocus, WritesAmountThenDirection)
{
    const FocusRow& row = GetParam();
    NikonSession s(liveCamera(R"({"focusDriveFrames":2})"));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    EXPECT_EQ(s.callI32("driveFocus", {Value::u32(camera), Value::i32(row.steps)}), row.result);
    EXPECT_EQ(writesTo(s, "0x8248"), row.amount);
    EXPECT_EQ(writesTo(s, "0x8249"), row.direction);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DriveFocus,
    ::testing::Values(FocusRow{"nearIsNegative", -20, 0, {20.0}, {1}}, FocusRow{"farIsPositive", 20, 0, {20.0}, {0}},
                      FocusRow{"zeroStepsDoNothing", 0, -1, {}, {}}),
    rowName<FocusRow>);

struct FocusWaitRow {
    const char* name;
    // How many frames the fake camera reports the lens as still moving.
    int drivingFrames;
    int reads;
};

void PrintTo(const FocusWaitRow& row, std::ostream* os) { *os << row.name; }

class DriveFocusWait : public ::testing::TestWithParam<FocusWaitRow> {};

TEST_P(DriveFocusWait, ReadsFramesWhileTheLensMoves)
{
    const FocusWaitRow& row = GetParam();
    NikonSession s(liveCamera(QString(R"({"focusDriveFrames":%1})").arg(row.drivingFrames)));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // After the writes, the host reads frames and logs a counter and a focus flag for each. It
    // stops at the first frame with focus 0 or after 100 reads.
    EXPECT_EQ(s.callI32("driveFocus", {Value::u32(camera), Value::i32(5)}), 0);
    const QStringList reads = s.helper().logLines("driveFocus, counter=");
    ASSERT_EQ(reads.size(), row.reads) << s.helper().log().toStdString();
    // For example, with 2 driving frames, reads 0 and 1 show focus 1 and read 2 shows focus 0:
    // three reads. With 150, the 100th read still shows 1.
    EXPECT_TRUE(reads.first().endsWith("driveFocus, counter=0, focus=" + QString::number(row.drivingFrames ? 1 : 0)));
    EXPECT_TRUE(reads.last().endsWith(QString("driveFocus, counter=%1, focus=%2")
                                          .arg(row.reads - 1)
                                          .arg(row.drivingFrames >= row.reads ? 1 : 0)));
}

INSTANTIATE_TEST_SUITE_P(Table, DriveFocusWait,
                         ::testing::Values(FocusWaitRow{"stopsAtOnce", 0, 1}, FocusWaitRow{"twoFramesOfDriving", 2, 3},
                                           FocusWaitRow{"givesUpAfter100Reads", 150, 100}),
                         rowName<FocusWaitRow>);

TEST(DriveFocus, RefusedReadsAndWrites)
{
    NikonSession s(liveCamera("{}"));
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // One-shot faults, one per call. A failed read of the amount answers -4; the failed writes
    // below still answer 0.
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "CapGet:0x8248"}}).value("ok").toBool());
    EXPECT_EQ(s.callI32("driveFocus", {Value::u32(camera), Value::i32(5)}), -4);
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "CapSet:0x8248"}}).value("ok").toBool());
    EXPECT_EQ(s.callI32("driveFocus", {Value::u32(camera), Value::i32(5)}), 0);
    ASSERT_TRUE(s.control({{"cmd", "fault"}, {"call", "CapSet:0x8249"}}).value("ok").toBool());
    EXPECT_EQ(s.callI32("driveFocus", {Value::u32(camera), Value::i32(5)}), 0);
    // Neither refused write was followed by a wait for the lens.
    EXPECT_TRUE(s.helper().logLines("driveFocus, counter=").isEmpty());
}

TEST(DriveFocus, NeedsAReadableDriveAmount)
{
    // 0x8248 can only be set ("s"), so the host answers -3 before writing the amount.
    NikonSession s(R"({"cameras":[{"caps":[{"id":"0x8248","type":"range","ops":"s"}]}]})");
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    EXPECT_EQ(s.callI32("driveFocus", {Value::u32(camera), Value::i32(5)}), -3);
    EXPECT_TRUE(writesTo(s, "0x8248").isEmpty());
}

TEST(LiveViewHandles, CameraWithoutSourceAnswersTwo)
{
    NikonSession s;
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    // Unplugged and plugged again: the handle stays held without a source.
    ASSERT_TRUE(s.control({{"cmd", "unplug"}, {"id", 1}}).value("ok").toBool());
    // waitForEvent answers the event's index. Starting the next wait at gone + 1 keeps it from
    // matching events before the unplug.
    const int gone = s.helper().waitForEvent("statusEvent");
    ASSERT_GE(gone, 0);
    ASSERT_TRUE(s.control({{"cmd", "plug"}, {"id", 1}}).value("ok").toBool());
    ASSERT_GE(s.helper().waitForEvent("newCameraAdded", 10000, gone + 1), 0);
    // Each call answers its own failure value for a handle without a source: -2 for driving,
    // position and SetSetting, -1 for GetSetting, 0 for the zoom switch, false and null for live
    // view.
    EXPECT_EQ(s.callI32("driveFocus", {Value::u32(camera), Value::i32(5)}), -2);
    EXPECT_EQ(s.callI32("setLiveViewZoomPosition", {Value::u32(camera), Value::i32(1), Value::i32(1)}), -2);
    EXPECT_EQ(s.callI32("SetSetting", {Value::u32(camera), Value::i32(0x8120), Value::i32(1)}), -2);
    EXPECT_EQ(s.callI32("GetSetting", {Value::u32(camera), Value::i32(0x8120)}), -1);
    EXPECT_EQ(s.callI32("setLiveViewZoom", {Value::u32(camera), Value::boolean(true)}), 0);
    EXPECT_FALSE(callBool(s, "setLiveView", {Value::u32(camera), Value::boolean(true)}).value_or(true));
    // value_or("x") makes a lost reply fail the check, since "x" is not null.
    EXPECT_TRUE(callBytes(s, "getLiveView", {Value::u32(camera), Value::boolean(true)}).value_or("x").isNull());
}

TEST(LiveViewHandles, UnknownHandleTouchesNothing)
{
    NikonSession s;
    const quint32 camera = selectedCamera(s);
    ASSERT_NE(camera, 0u);
    const int before = s.journal("MAIDEntryPoint").size();
    // 0 and a handle past the selected camera cover both a null and a never-issued handle.
    for (const quint32 handle : {0u, camera + 100}) {
        EXPECT_FALSE(callBool(s, "setLiveView", {Value::u32(handle), Value::boolean(true)}).value_or(true));
        EXPECT_FALSE(callBool(s, "isLiveView", {Value::u32(handle)}).value_or(true));
        EXPECT_TRUE(callBytes(s, "getLiveView", {Value::u32(handle), Value::boolean(true)}).value_or("x").isNull());
        EXPECT_EQ(s.callI32("setLiveViewZoom", {Value::u32(handle), Value::boolean(true)}), -1);
        EXPECT_FALSE(callBool(s, "isLiveViewZoom", {Value::u32(handle)}).value_or(true));
        EXPECT_EQ(s.callI32("setLiveViewZoomPosition", {Value::u32(handle), Value::i32(1), Value::i32(1)}), -1);
        EXPECT_EQ(zoomPosition(s, handle), QPointF(0, 0));
        EXPECT_EQ(zoomSize(s, handle), QSize(-1, -1));
        EXPECT_EQ(s.callI32("driveFocus", {Value::u32(handle), Value::i32(5)}), -1);
    }
    // Only the helper's idle ticks reached the module.
    for (const QJsonObject& line : s.journal("MAIDEntryPoint").mid(before))
        EXPECT_EQ(line.value("cmd").toString(), "Async");
}

} // namespace
