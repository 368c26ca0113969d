// Parses any bytes as a live-view frame and checks that the parser stays
// inside the frame (the frame is copied to a block of exactly its size, so
// the address sanitizer sees a read past either end) and that what it reports
// fits together: an image lies wholly inside the frame and ends with it, small
// frames are never parsed, a warning needs a fall of the countdown, and the
// same bytes always give the same answer.
//
// Input: bytes 0..1 are the countdown stored from the previous frame (big
// endian), the rest is the frame.

#include "liveviewheader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "live-view header parser: %s\n", what);
        std::abort();
    }
}

bool sameFields(const LiveViewHeaderFields& a, const LiveViewHeaderFields& b)
{
    return a.width == b.width && a.height == b.height && a.wholeWidth == b.wholeWidth &&
           a.wholeHeight == b.wholeHeight && a.word4 == b.word4 && a.word5 == b.word5 &&
           a.word6 == b.word6 && a.word7 == b.word7 && a.zoomWidth == b.zoomWidth &&
           a.zoomHeight == b.zoomHeight && a.zoomX == b.zoomX && a.zoomY == b.zoomY &&
           a.focusDriving == b.focusDriving && a.countdown == b.countdown;
}

bool sameInfo(const LiveViewFrameInfo& a, const LiveViewFrameInfo& b)
{
    return a.hasImage == b.hasImage && a.headerParsed == b.headerParsed &&
           a.imageOffset == b.imageOffset && a.imageLength == b.imageLength &&
           a.overheatWarning == b.overheatWarning && sameFields(a.fields, b.fields);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const quint16 previous = quint16(data[0] << 8 | data[1]);
    const size_t length = size - 2;
    // An exact-size block even for an empty frame, so a read at its start is
    // still caught.
    std::unique_ptr<uchar[]> frame(new uchar[length ? length : 1]);
    if (length)
        std::memcpy(frame.get(), data + 2, length);
    const uchar* bytes = length ? frame.get() : frame.get() + 1;

    const LiveViewFrameInfo info = parseLiveViewFrame(bytes, length, previous);

    if (info.hasImage) {
        check(info.imageOffset <= length, "image starts past the frame");
        check(info.imageLength == length - info.imageOffset, "image does not end with the frame");
    } else {
        check(info.imageOffset == 0 && info.imageLength == 0, "image bounds without an image");
    }
    if (length <= kLiveViewUnparsedFrameLimit) {
        check(!info.headerParsed, "a small frame was parsed");
        check(info.hasImage == (length >= kLiveViewShortHeaderLength), "small frame image presence");
        if (info.hasImage)
            check(info.imageOffset == kLiveViewShortHeaderLength, "small frame image offset");
    } else if (!info.headerParsed) {
        check(!info.hasImage, "an image from a header that was not read");
    }
    if (info.overheatWarning) {
        check(info.headerParsed, "a warning without a header");
        check(info.fields.countdown <= 30 && previous > 500, "a warning without a fall of the countdown");
    }
    if (info.headerParsed && info.fields.zoomWidth >= 2)
        check(info.fields.zoomHeight != 0, "zoom height left 0 with a zoom width");
    if (!info.headerParsed)
        check(sameFields(info.fields, LiveViewHeaderFields()), "fields set without a header");

    check(sameInfo(info, parseLiveViewFrame(bytes, length, previous)), "two parses differ");
    const LiveViewFrameInfo none = parseLiveViewFrame(nullptr, length, previous);
    check(!none.hasImage && !none.headerParsed, "a null frame gave a result");
    return 0;
}
