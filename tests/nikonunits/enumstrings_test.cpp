/*
 * Checks GetEnumString, which writes a capability value's display name into a caller buffer of
 * kEnumStringBufferSize bytes and returns that buffer. Each row pairs a capability id and a value
 * with the exact text expected. The buffer is filled with 'x' first, so a missing terminator or a
 * leftover byte fails EXPECT_STREQ.
 */
#include "enumstrings.h"

#include "rowname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

// name only labels the GoogleTest row; capId and value are the inputs and text is the whole
// expected result.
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

// The rows fix the formats: 0x814E prints eight lower-case hex digits (0x1234 gives "0x00001234"),
// and texts are cut to 31 characters, so "LiveViewImageZoomRate 4294967295" loses its last digit.
TEST_P(EnumStringTest, NamesTheValue) {
    const NameCase& c = GetParam();
    char buffer[kEnumStringBufferSize];
    std::memset(buffer, 'x', sizeof buffer);
    // The result must be the very pointer passed in, not some other buffer.
    EXPECT_EQ(GetEnumString(c.capId, c.value, buffer), buffer);
    EXPECT_STREQ(buffer, c.text);
}

// Every row of the value-name table, with the capability ids and texts as
// the table gives them.
const NameCase nameCases[] = {
    {"flash_mode_0", 0x35, 0, "FlashMode 0"},
    {"flash_mode_7", 0x35, 7, "FlashMode 7"},
    {"exposure_mode_0", 0x8111, 0, "Program"},
    {"exposure_mode_1", 0x8111, 1, "Aperture"},
    {"exposure_mode_2", 0x8111, 2, "Speed"},
    {"exposure_mode_3", 0x8111, 3, "Manual"},
    {"exposure_mode_4", 0x8111, 4, "ExposureMode 4"},
    {"metering_mode_0", 0x8116, 0, "Matrix"},
    {"metering_mode_1", 0x8116, 1, "CenterWeighted"},
    {"metering_mode_2", 0x8116, 2, "Spot"},
    {"metering_mode_3", 0x8116, 3, "MeteringMode 3"},
    {"focus_mode_0", 0x8120, 0, "MF"},
    {"focus_mode_1", 0x8120, 1, "AFs"},
    {"focus_mode_2", 0x8120, 2, "AFc"},
    {"focus_mode_3", 0x8120, 3, "FocusMode 3"},
    {"focus_area_0", 0x8122, 0, "FocusPreferredArea :0"},
    {"focus_area_12", 0x8122, 12, "FocusPreferredArea :12"},
    {"hex_word_small", 0x814E, 0x1234, "0x00001234"},
    {"hex_word_lower_case", 0x814E, 0xABCDEF12, "0xabcdef12"},
    {"color_adjustment_0", 0x815E, 0, "-9 deg"},
    {"color_adjustment_1", 0x815E, 1, "-6 deg"},
    {"color_adjustment_2", 0x815E, 2, "-3 deg"},
    {"color_adjustment_3", 0x815E, 3, " 0 deg"},
    {"color_adjustment_4", 0x815E, 4, "+3 deg"},
    {"color_adjustment_5", 0x815E, 5, "+6 deg"},
    {"color_adjustment_6", 0x815E, 6, "+9 deg"},
    {"color_adjustment_7", 0x815E, 7, "ColorAdjustment 7"},
    {"number_0", 0x818C, 0, "0"},
    {"number_4242", 0x818C, 4242, "4242"},
    {"picture_control_0", 0x822E, 0, "Undefined"},
    {"picture_control_1", 0x822E, 1, "Standard"},
    {"picture_control_2", 0x822E, 2, "Neutral"},
    {"picture_control_3", 0x822E, 3, "Vivid"},
    {"picture_control_4", 0x822E, 4, "Monochrome"},
    {"picture_control_5", 0x822E, 5, "Picture Control 5"},
    {"picture_control_100", 0x822E, 100, "Picture Control 100"},
    {"picture_control_101", 0x822E, 101, "Option Picture Control 1"},
    {"picture_control_102", 0x822E, 102, "Option Picture Control 2"},
    {"picture_control_103", 0x822E, 103, "Option Picture Control 3"},
    {"picture_control_104", 0x822E, 104, "Option Picture Control 4"},
    {"picture_control_105", 0x822E, 105, "Picture Control 105"},
    {"picture_control_200", 0x822E, 200, "Picture Control 200"},
    {"picture_control_201", 0x822E, 201, "Custom Picture Control 1"},
    {"picture_control_202", 0x822E, 202, "Custom Picture Control 2"},
    {"picture_control_203", 0x822E, 203, "Custom Picture Control 3"},
    {"picture_control_204", 0x822E, 204, "Custom Picture Control 4"},
    {"picture_control_205", 0x822E, 205, "Custom Picture Control 5"},
    {"picture_control_206", 0x822E, 206, "Custom Picture Control 6"},
    {"picture_control_207", 0x822E, 207, "Custom Picture Control 7"},
    {"picture_control_208", 0x822E, 208, "Custom Picture Control 8"},
    {"picture_control_209", 0x822E, 209, "Custom Picture Control 9"},
    {"picture_control_210", 0x822E, 210, "Picture Control 210"},
    {"zoom_rate_0", 0x823F, 0, "Full"},
    {"zoom_rate_1", 0x823F, 1, "25%"},
    {"zoom_rate_2", 0x823F, 2, "33%"},
    {"zoom_rate_3", 0x823F, 3, "50%"},
    {"zoom_rate_4", 0x823F, 4, "66%"},
    {"zoom_rate_5", 0x823F, 5, "100%"},
    {"zoom_rate_6", 0x823F, 6, "LiveViewImageZoomRate 6"},
    {"unknown_capability", 0x9999, 0, "Undefined String"},
    {"battery_level_is_not_named", 0x31, 3, "Undefined String"},
    {"long_text_cut_to_31", 0x823F, 4294967295ul, "LiveViewImageZoomRate 429496729"},
};

// RowName makes each row's name the test suffix, turning every character other than a letter or
// digit into '_'.
INSTANTIATE_TEST_SUITE_P(Values, EnumStringTest, ::testing::ValuesIn(nameCases), RowName());

// A null buffer comes back as null rather than as a text.
TEST(EnumString, NullBufferIsReturnedUntouched) {
    EXPECT_EQ(GetEnumString(0x8120, 0, nullptr), nullptr);
}

} // namespace
