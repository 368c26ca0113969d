/*
 * Converts between the host's zoom fractions and the camera's whole live-view coordinates,
 * shifting by offset each way, and maps focus steps onto lens-drive values through a table indexed
 * from -3.
 */
#include "liveviewposition.h"

#include <cmath>

namespace {

constexpr double offset = 0.1;

EdsInt32 toCoordinate(float fraction, int full)
{
    // Fraction 0.6 of 1000 gives floor((0.6 - 0.1) * 1000 + 0.5) = 500.
    const double scaled = std::floor((double(fraction) - offset) * full + 0.5);
    // Fraction 0.05 of 1000 gives -50, which becomes 0.
    if (std::isnan(scaled) || scaled < 0)
        return 0;
    if (scaled > full)
        return full;
    return EdsInt32(scaled);
}

float toFraction(EdsInt32 coordinate, int full)
{
    // Coordinate 500 of 1000 gives 500 / 1000 + 0.1 = 0.6.
    const float fraction = float(double(coordinate) / full + offset);
    return fraction > 1.0f ? 1.0f : fraction;
}

// Drive values by step, from -3 to 3.
constexpr EdsUInt32 driveByStep[] = {
    kEdsEvfDriveLens_Far3, kEdsEvfDriveLens_Far2,  kEdsEvfDriveLens_Far1,  kEdsEvfDriveLens_Far1,
    kEdsEvfDriveLens_Near1, kEdsEvfDriveLens_Near2, kEdsEvfDriveLens_Near3,
};
constexpr int largestStep = 3;

}  // namespace

EdsPoint zoomPositionFor(float x, float y, int fullWidth, int fullHeight)
{
    return EdsPoint{toCoordinate(x, fullWidth), toCoordinate(y, fullHeight)};
}

QPointF fractionsFor(const EdsPoint& position, int fullWidth, int fullHeight)
{
    return QPointF(toFraction(position.x, fullWidth), toFraction(position.y, fullHeight));
}

EdsUInt32 focusDriveValue(int step)
{
    if (step < -largestStep || step > largestStep)
        return kEdsEvfDriveLens_Far1;
    // Adding largestStep turns steps -3..3 into indexes 0..6.
    return driveByStep[step + largestStep];
}
