/*
 * Keeps the value names as a flat array grouped by capability, with named values first and a
 * catch-all range 0 to kAny last. Because GetEnumString takes the first match, a catch-all placed
 * earlier would hide the named entries that follow it. Every value of a listed capability
 * therefore gets some text, while capabilities absent here fall through to "Undefined String".
 */
#include "enumstringtable.h"

#include "maid/maid.h"

#include <climits>

namespace {
// Using ULONG_MAX as the upper end makes a range cover every unsigned long value, so such a rule
// always matches its capability.
constexpr unsigned long kAny = ULONG_MAX;
using R = EnumStringRule;
} // namespace

// Example: Picture Control 205 skips the named values 0 to 4 and the range 101 to 104, then
// matches 201 to 209 as Signed with offset 200, giving "Custom Picture Control 5". A value of 150
// reaches only the last rule and gives "Picture Control 150". Flash mode and a few others have
// only a catch-all, so their values are printed as numbers.
const EnumStringRule kEnumStringRules[] = {
    {kNkMAIDCapability_FlashMode, 0, kAny, R::Unsigned, "FlashMode %lu", 0},

    {kNkMAIDCapability_ExposureMode, 0, 0, R::Text, "Program", 0},
    {kNkMAIDCapability_ExposureMode, 1, 1, R::Text, "Aperture", 0},
    {kNkMAIDCapability_ExposureMode, 2, 2, R::Text, "Speed", 0},
    {kNkMAIDCapability_ExposureMode, 3, 3, R::Text, "Manual", 0},
    {kNkMAIDCapability_ExposureMode, 0, kAny, R::Unsigned, "ExposureMode %lu", 0},

    {kNkMAIDCapability_MeteringMode, 0, 0, R::Text, "Matrix", 0},
    {kNkMAIDCapability_MeteringMode, 1, 1, R::Text, "CenterWeighted", 0},
    {kNkMAIDCapability_MeteringMode, 2, 2, R::Text, "Spot", 0},
    {kNkMAIDCapability_MeteringMode, 0, kAny, R::Unsigned, "MeteringMode %lu", 0},

    {kNkMAIDCapability_FocusMode, 0, 0, R::Text, "MF", 0},
    {kNkMAIDCapability_FocusMode, 1, 1, R::Text, "AFs", 0},
    {kNkMAIDCapability_FocusMode, 2, 2, R::Text, "AFc", 0},
    {kNkMAIDCapability_FocusMode, 0, kAny, R::Unsigned, "FocusMode %lu", 0},

    {kNkMAIDCapability_FocusPreferredArea, 0, kAny, R::Unsigned, "FocusPreferredArea :%lu", 0},

    {kNkMAIDCapability_Cap814E, 0, kAny, R::Unsigned, "0x%08lx", 0},

    {kNkMAIDCapability_ColorAdjustment, 0, 0, R::Text, "-9 deg", 0},
    {kNkMAIDCapability_ColorAdjustment, 1, 1, R::Text, "-6 deg", 0},
    {kNkMAIDCapability_ColorAdjustment, 2, 2, R::Text, "-3 deg", 0},
    {kNkMAIDCapability_ColorAdjustment, 3, 3, R::Text, " 0 deg", 0},
    {kNkMAIDCapability_ColorAdjustment, 4, 4, R::Text, "+3 deg", 0},
    {kNkMAIDCapability_ColorAdjustment, 5, 5, R::Text, "+6 deg", 0},
    {kNkMAIDCapability_ColorAdjustment, 6, 6, R::Text, "+9 deg", 0},
    {kNkMAIDCapability_ColorAdjustment, 0, kAny, R::Unsigned, "ColorAdjustment %lu", 0},

    {kNkMAIDCapability_Cap818C, 0, kAny, R::Unsigned, "%lu", 0},

    {kNkMAIDCapability_PictureControl, 0, 0, R::Text, "Undefined", 0},
    {kNkMAIDCapability_PictureControl, 1, 1, R::Text, "Standard", 0},
    {kNkMAIDCapability_PictureControl, 2, 2, R::Text, "Neutral", 0},
    {kNkMAIDCapability_PictureControl, 3, 3, R::Text, "Vivid", 0},
    {kNkMAIDCapability_PictureControl, 4, 4, R::Text, "Monochrome", 0},
    {kNkMAIDCapability_PictureControl, 101, 104, R::Signed, "Option Picture Control %ld", 100},
    {kNkMAIDCapability_PictureControl, 201, 209, R::Signed, "Custom Picture Control %ld", 200},
    {kNkMAIDCapability_PictureControl, 0, kAny, R::Unsigned, "Picture Control %lu", 0},

    {kNkMAIDCapability_LiveViewImageZoomRate, 0, 0, R::Text, "Full", 0},
    {kNkMAIDCapability_LiveViewImageZoomRate, 1, 1, R::Text, "25%", 0},
    {kNkMAIDCapability_LiveViewImageZoomRate, 2, 2, R::Text, "33%", 0},
    {kNkMAIDCapability_LiveViewImageZoomRate, 3, 3, R::Text, "50%", 0},
    {kNkMAIDCapability_LiveViewImageZoomRate, 4, 4, R::Text, "66%", 0},
    {kNkMAIDCapability_LiveViewImageZoomRate, 5, 5, R::Text, "100%", 0},
    {kNkMAIDCapability_LiveViewImageZoomRate, 0, kAny, R::Unsigned, "LiveViewImageZoomRate %lu", 0},
};

// The count is taken here, where the array's full definition gives its size; the header declares
// the array without a size, so other files must use this constant.
const std::size_t kEnumStringRuleCount = sizeof(kEnumStringRules) / sizeof(kEnumStringRules[0]);
