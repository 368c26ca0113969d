#include "liveviewheader.h"

namespace {

constexpr std::size_t kMediumHeaderLength = 128;
constexpr std::size_t kLongHeaderLength = 384;
// A prefixed header announces its own length (plus these bytes) and its
// fields start after them.
constexpr std::size_t kPrefixLength = 8;
constexpr quint32 kPrefixedMarkerAbove = 0x400;
// Both leading 32-bit words at or below this: the compact layout.
constexpr quint32 kCompactWordLimit = 0x3FF;

// Once the countdown has been seen above the first, falling to the second
// warns; it takes another rise above the first to warn again.
constexpr quint16 kOverheatRearmAbove = 500;
constexpr quint16 kOverheatWarnAtOrBelow = 30;

// The deepest field read is 2 bytes past the countdown of a prefixed header.
static_assert(kPrefixLength + 40 <= kLiveViewUnparsedFrameLimit,
              "a parsed frame holds every header field");

quint16 be16(const uchar* p) {
    return quint16((p[0] << 8) | p[1]);
}

quint32 be32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

bool jpegStartsAt(const uchar* frame, std::size_t length, std::size_t pos) {
    return pos + 1 < length && frame[pos] == 0xFF && frame[pos + 1] == 0xD8;
}

// The regular and compact layouts differ only in where width and height sit
// and by how much the later fields are shifted.
LiveViewHeaderFields readFields(const uchar* frame, std::size_t widthAt, std::size_t heightAt,
                                std::size_t shift) {
    const uchar* p = frame + shift;
    LiveViewHeaderFields f;
    f.width = be16(frame + widthAt);
    f.height = be16(frame + heightAt);
    f.wholeWidth = be16(p + 4);
    f.wholeHeight = be16(p + 6);
    f.word4 = be16(p + 8);
    f.word5 = be16(p + 10);
    f.word6 = be16(p + 12);
    f.word7 = be16(p + 14);
    f.zoomWidth = be16(p + 16);
    f.zoomHeight = be16(p + 18);
    f.zoomX = be16(p + 20);
    f.zoomY = be16(p + 22);
    f.focusDriving = p[30];
    f.countdown = be16(p + 38);
    return f;
}

} // namespace

LiveViewFrameInfo parseLiveViewFrame(const uchar* frame, std::size_t length,
                                     quint16 previousCountdown) {
    LiveViewFrameInfo info;
    if (!frame)
        return info;

    std::size_t headerLength = kLiveViewShortHeaderLength;
    if (length > kLiveViewUnparsedFrameLimit) {
        if (jpegStartsAt(frame, length, kLiveViewShortHeaderLength))
            headerLength = kLiveViewShortHeaderLength;
        else if (jpegStartsAt(frame, length, kMediumHeaderLength))
            headerLength = kMediumHeaderLength;
        else
            headerLength = kLongHeaderLength;

        const quint32 word0 = be32(frame);
        const quint32 word1 = be32(frame + 4);
        std::size_t base = 0;
        if (frame[0] == 0 && frame[1] == 0 && word1 > kPrefixedMarkerAbove) {
            headerLength = std::size_t(be16(frame + 2)) + kPrefixLength;
            base = kPrefixLength;
            if (headerLength > length)
                return info; // fields stay as they were
        }

        if ((word0 | word1) > kCompactWordLimit)
            info.fields = readFields(frame, base, base + 2, base);
        else
            info.fields = readFields(frame, 2, 6, 2);
        info.headerParsed = true;

        info.overheatWarning = info.fields.countdown <= kOverheatWarnAtOrBelow &&
                               previousCountdown > kOverheatRearmAbove;
        if (info.fields.zoomHeight == 0)
            info.fields.zoomHeight = quint16(info.fields.zoomWidth * 2 / 3);
    }

    if (length < headerLength)
        return info;
    info.hasImage = true;
    info.imageOffset = headerLength;
    info.imageLength = length - headerLength;
    return info;
}
