#include "enumstrings.h"

#include "maid/maid.h"

#include "rowname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

struct NameCase {
    const char* name;
    unsigned long capId;
    unsigned long value;
    const char* text;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class EnumStringTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(EnumStringTest, NamesTheValue) {
    const NameCase& c = GetParam();
    char buffer[kEnumStringBufferSize];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetEnumString(c.capId, c.value, buffer), buffer);
    EXPECT_STREQ(buffer, c.text);
}

const NameCase nameCases[] = {
    {"focus_mode_0", kNkMAIDCapability_FocusMode, 0, "MF"},
    {"focus_mode_1", kNkMAIDCapability_FocusMode, 1, "AFs"},
    {"focus_mode_2", kNkMAIDCapability_FocusMode, 2, "AFc"},
    {"focus_mode_3", kNkMAIDCapability_FocusMode, 3, "FocusMode 3"},
    {"exposure_mode_3", kNkMAIDCapability_ExposureMode, 3, "Manual"},
    {"exposure_mode_4", kNkMAIDCapability_ExposureMode, 4, "ExposureMode 4"},
    {"metering_mode_1", kNkMAIDCapability_MeteringMode, 1, "CenterWeighted"},
    {"metering_mode_3", kNkMAIDCapability_MeteringMode, 3, "MeteringMode 3"},
    {"flash_mode_any", kNkMAIDCapability_FlashMode, 7, "FlashMode 7"},
    {"focus_area_any", kNkMAIDCapability_FocusPreferredArea, 12, "FocusPreferredArea :12"},
    {"color_adjustment_0", kNkMAIDCapability_ColorAdjustment, 0, "-9 deg"},
    {"color_adjustment_3_leading_blank", kNkMAIDCapability_ColorAdjustment, 3, " 0 deg"},
    {"color_adjustment_6", kNkMAIDCapability_ColorAdjustment, 6, "+9 deg"},
    {"color_adjustment_7", kNkMAIDCapability_ColorAdjustment, 7, "ColorAdjustment 7"},
    {"number_capability", kNkMAIDCapability_Cap818C, 4242, "4242"},
    {"picture_control_4", kNkMAIDCapability_PictureControl, 4, "Monochrome"},
    {"picture_control_100", kNkMAIDCapability_PictureControl, 100, "Picture Control 100"},
    {"picture_control_101", kNkMAIDCapability_PictureControl, 101, "Option Picture Control 1"},
    {"picture_control_104", kNkMAIDCapability_PictureControl, 104, "Option Picture Control 4"},
    {"picture_control_105", kNkMAIDCapability_PictureControl, 105, "Picture Control 105"},
    {"picture_control_201", kNkMAIDCapability_PictureControl, 201, "Custom Picture Control 1"},
    {"picture_control_209", kNkMAIDCapability_PictureControl, 209, "Custom Picture Control 9"},
    {"picture_control_210", kNkMAIDCapability_PictureControl, 210, "Picture Control 210"},
    {"zoom_rate_1_keeps_percent", kNkMAIDCapability_LiveViewImageZoomRate, 1, "25%"},
    {"zoom_rate_5", kNkMAIDCapability_LiveViewImageZoomRate, 5, "100%"},
    {"zoom_rate_6", kNkMAIDCapability_LiveViewImageZoomRate, 6, "LiveViewImageZoomRate 6"},
    {"hex_word_small", kNkMAIDCapability_Cap814E, 0x1234, "0x00001234"},
    {"hex_word_lower_case", kNkMAIDCapability_Cap814E, 0xABCDEF12, "0xabcdef12"},
    {"unknown_capability", 0x9999, 0, "Undefined String"},
    {"unknown_capability_other_value", kNkMAIDCapability_BatteryLevel, 3, "Undefined String"},
    {"long_text_cut_to_31", kNkMAIDCapability_LiveViewImageZoomRate, 4294967295ul,
     "LiveViewImageZoomRate 429496729"},
};

INSTANTIATE_TEST_SUITE_P(Values, EnumStringTest, ::testing::ValuesIn(nameCases), RowName());

TEST(EnumString, NullBufferIsReturnedUntouched) {
    EXPECT_EQ(GetEnumString(kNkMAIDCapability_FocusMode, 0, nullptr), nullptr);
}

} // namespace
