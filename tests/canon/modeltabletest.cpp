#include "canonmodeltable.h"

#include <gtest/gtest.h>

namespace {

struct LookupRow {
    const char* label;
    QString name;
    bool known;
    int width;
    int height;
    bool pressShutter;
};

std::ostream& operator<<(std::ostream& os, const LookupRow& row) { return os << row.label; }

class ModelLookup : public ::testing::TestWithParam<LookupRow> {};

TEST_P(ModelLookup, GivesSizeAndShutterMode)
{
    const LookupRow& row = GetParam();
    ModelTraits traits = lookupModel(row.name);
    EXPECT_EQ(traits.known, row.known);
    EXPECT_EQ(traits.fullWidth, row.width);
    EXPECT_EQ(traits.fullHeight, row.height);
    EXPECT_EQ(traits.pressShutter, row.pressShutter);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ModelLookup,
    ::testing::Values(
        LookupRow{"kiss_x2_two_blanks", "Canon EOS KISS  X2", true, 4272, 2848, false},
        LookupRow{"kiss_x2_one_blank", "Canon EOS KISS X2", false, 4000, 3000, false},
        LookupRow{"kiss_x3_smaller_with_press", "Canon EOS KISS X3", true, 4272, 2848, true},
        LookupRow{"rebel_t1i_neighbour", "Canon EOS REBEL T1i", true, 4752, 3168, true},
        LookupRow{"5d_mark_iii", "Canon EOS 5D Mark III", true, 5760, 3840, true},
        LookupRow{"450d_take_picture", "Canon EOS 450D", true, 4272, 2848, false},
        LookupRow{"first_row", "Canon EOS-1D Mark III", true, 3888, 2592, false},
        LookupRow{"last_row", "Canon EOS KISS X7", true, 5184, 3456, true},
        LookupRow{"other_case", "canon eos 7d", false, 4000, 3000, false},
        LookupRow{"trailing_blank", "Canon EOS 7D ", false, 4000, 3000, false},
        LookupRow{"blank_for_hyphen", "Canon EOS 1D X", false, 4000, 3000, false},
        LookupRow{"empty_name", "", false, 4000, 3000, false},
        LookupRow{"unknown_model", "Canon EOS R", false, 4000, 3000, false}),
    [](const ::testing::TestParamInfo<LookupRow>& row) { return std::string(row.param.label); });

TEST(ModelTable, HasFortyEightModelsAndATerminator)
{
    ASSERT_EQ(ImageSizesRows, 49);
    for (int row = 0; row < 48; ++row) {
        EXPECT_FALSE(ImageSizes[row].name.isEmpty()) << row;
        EXPECT_GT(ImageSizes[row].width, 0) << row;
    }
    EXPECT_TRUE(ImageSizes[48].name.isEmpty());
    EXPECT_EQ(ImageSizes[48].width, 0);
    EXPECT_EQ(ImageSizes[16].name.size(), 18);
}

TEST(ModelTable, EveryRowIsFoundByItsOwnName)
{
    for (int row = 0; row < 48; ++row) {
        ModelTraits traits = lookupModel(ImageSizes[row].name);
        EXPECT_TRUE(traits.known) << row;
        EXPECT_EQ(traits.fullWidth, ImageSizes[row].width) << row;
    }
}

TEST(ImageQualityLists, RebelListIsTheLegacyListsFirstAndEighthToThirteenth)
{
    ASSERT_EQ(digitalRebelImageQuality.size(), 7);
    ASSERT_EQ(legacyImageQuality.size(), 22);
    QList<int> expected = {legacyImageQuality[0]};
    expected += legacyImageQuality.mid(7, 6);
    EXPECT_EQ(digitalRebelImageQuality, expected);
    EXPECT_EQ(legacyImageQuality.first(), 0x240000);
    EXPECT_EQ(legacyImageQuality.last(), 0x21f000f);
}

}  // namespace
