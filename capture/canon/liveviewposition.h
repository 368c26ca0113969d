#ifndef KINOLOOP_LIVEVIEWPOSITION_H
#define KINOLOOP_LIVEVIEWPOSITION_H

#include "edsdk/edsdk.h"

#include <QPointF>

// The host names the zoomed area by fractions of the model's full live-view
// size; the camera by whole coordinates of that space. The host's point lies
// 0.1 of the size beyond the camera's, so the two are inverse to each other
// within rounding.

// The camera point for the host's fractions: rounded half up, then kept
// within 0..fullWidth and 0..fullHeight; a coordinate that is not a number
// gives 0.
EdsPoint zoomPositionFor(float x, float y, int fullWidth, int fullHeight);

// The host's fractions for the camera point, each in single precision and at
// most 1.0.
QPointF fractionsFor(const EdsPoint& position, int fullWidth, int fullHeight);

// The lens-drive parameter for a focus step: -3..-1 drive far by 3..1,
// 1..3 drive near by 1..3, every other step drives far by 1.
EdsUInt32 focusDriveValue(int step);

#endif
