#include "liveviewframe.h"

namespace maidsim {

namespace {

// The prefixed layout: 8 bytes (zero word, length of the header that follows,
// 32-bit length of the JPEG), then a regular header of this length.
constexpr int kPrefixedInnerLength = 120;

void put16(QByteArray& bytes, int at, quint16 value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value & 0xFF);
}

void put32(QByteArray& bytes, int at, quint32 value)
{
    put16(bytes, at, quint16(value >> 16));
    put16(bytes, at + 2, quint16(value & 0xFFFF));
}

// Regular field positions from base; the compact layout shifts every field
// after the image size by two and widens the size to two 32-bit words.
void putFields(QByteArray& h, int base, int shift, const FrameFields& f)
{
    put16(h, base + 4 + shift, f.wholeWidth);
    put16(h, base + 6 + shift, f.wholeHeight);
    for (int i = 0; i < 4; ++i)
        put16(h, base + 8 + 2 * i + shift, f.words[i]);
    put16(h, base + 16 + shift, f.zoomWidth);
    put16(h, base + 18 + shift, f.zoomHeight);
    put16(h, base + 20 + shift, f.zoomX);
    put16(h, base + 22 + shift, f.zoomY);
    h[base + 30 + shift] = char(f.focusDriving);
    put16(h, base + 38 + shift, f.countdown);
}

} // namespace

int LiveViewFrame::headerLength(FrameLayout layout)
{
    switch (layout) {
    case FrameLayout::Header64:
    case FrameLayout::Compact:
        return 64;
    case FrameLayout::Header128:
        return 128;
    case FrameLayout::Header384:
        return 384;
    case FrameLayout::Prefixed:
        return 8 + kPrefixedInnerLength;
    }
    return 64;
}

QByteArray LiveViewFrame::build(FrameLayout layout, const FrameFields& f, const QByteArray& jpeg, int frameBytes)
{
    const int header = headerLength(layout);
    const int padding = qMax(0, frameBytes - header - jpeg.size());
    // Sized once: large padded frames are made for every request.
    QByteArray frame;
    frame.reserve(header + jpeg.size() + padding);
    frame.fill('\0', header);
    if (layout == FrameLayout::Compact) {
        // Both leading words stay at or below 1023 for sizes that small; the
        // whole-width field shares bytes 6-7 with the height, as on the camera.
        put32(frame, 0, f.width);
        putFields(frame, 0, 2, f);
        put32(frame, 4, f.height);
    } else {
        const int base = layout == FrameLayout::Prefixed ? 8 : 0;
        if (base) {
            put16(frame, 2, quint16(kPrefixedInnerLength));
            put32(frame, 4, quint32(jpeg.size() + padding));
        }
        put16(frame, base, f.width);
        put16(frame, base + 2, f.height);
        putFields(frame, base, 0, f);
    }
    frame.append(jpeg);
    if (padding)
        frame.append(padding, '\0');
    return frame;
}

} // namespace maidsim
