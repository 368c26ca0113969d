// Reads the header in front of a live-view frame: where the JPEG data starts,
// the image and zoom-area geometry, the focus-driving flag and the overheat
// countdown.
//
// Pure: no allocation, no logging, no MAID call. The frame stays the caller's;
// nothing is read outside [frame, frame + length).
#ifndef KL_CAPTURE_NIKON_LIVEVIEWHEADER_H
#define KL_CAPTURE_NIKON_LIVEVIEWHEADER_H

#include <QtGlobal>

#include <cstddef>

// The header fields as the camera record keeps them.
struct LiveViewHeaderFields {
    quint16 width = 0; // live-view JPEG image, pixels
    quint16 height = 0;
    quint16 wholeWidth = 0; // coordinate space of the zoom area
    quint16 wholeHeight = 0;
    quint16 word4 = 0; // kept as read; not used further
    quint16 word5 = 0;
    quint16 word6 = 0;
    quint16 word7 = 0;
    quint16 zoomWidth = 0;  // zoom area, whole coordinates
    quint16 zoomHeight = 0; // two thirds of zoomWidth when the camera sends 0
    quint16 zoomX = 0;
    quint16 zoomY = 0;
    quint8 focusDriving = 0; // nonzero while the lens is driven
    quint16 countdown = 0;   // overheat countdown
};

struct LiveViewFrameInfo {
    // False: the frame carries no image (shorter than its header, or a
    // prefixed header that claims more bytes than the frame has). The
    // caller answers a null byte array then.
    bool hasImage = false;
    // True when the header was read: only then are fields and
    // overheatWarning meaningful and to be copied into the camera record.
    bool headerParsed = false;
    // The JPEG data: [imageOffset, imageOffset + imageLength) of the frame;
    // imageLength may be 0 (an empty, not null, image).
    std::size_t imageOffset = 0;
    std::size_t imageLength = 0;
    LiveViewHeaderFields fields;
    // The countdown fell from above 500 to 30 or below with this frame.
    bool overheatWarning = false;
};

// Frames up to this many bytes are not parsed: they are a 64-byte header,
// unread, and the JPEG data.
constexpr std::size_t kLiveViewUnparsedFrameLimit = 512;
constexpr std::size_t kLiveViewShortHeaderLength = 64;

// Parses one frame. previousCountdown is the countdown stored from the last
// parsed frame (0 before the first); the warning fires once per fall, so the
// caller stores fields.countdown after each parsed frame. A null frame gives
// a result without image.
LiveViewFrameInfo parseLiveViewFrame(const uchar* frame, std::size_t length,
                                     quint16 previousCountdown);

#endif // KL_CAPTURE_NIKON_LIVEVIEWHEADER_H
