// Lays out one live-view frame: a big-endian header in one of the layouts the
// cameras use, followed by the JPEG image.
#ifndef MAIDSIM_LIVEVIEWFRAME_H
#define MAIDSIM_LIVEVIEWFRAME_H

#include <QByteArray>

#include "scenario.h"

namespace maidsim {

struct FrameFields {
    quint16 width = 0;
    quint16 height = 0;
    quint16 wholeWidth = 0;
    quint16 wholeHeight = 0;
    quint16 words[4] = {0, 0, 0, 0};
    quint16 zoomWidth = 0;
    quint16 zoomHeight = 0;
    quint16 zoomX = 0;
    quint16 zoomY = 0;
    quint8 focusDriving = 0;
    quint16 countdown = 0;
};

class LiveViewFrame {
public:
    // Header length of a layout: where the JPEG starts.
    static int headerLength(FrameLayout layout);
    // The header, then the JPEG, then zeros up to frameBytes when the two are
    // shorter; the image length a layout announces covers the zeros too.
    static QByteArray build(FrameLayout layout, const FrameFields& fields, const QByteArray& jpeg,
                            int frameBytes = 0);
};

} // namespace maidsim

#endif
