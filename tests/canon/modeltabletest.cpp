/*
 * Tests lookupModel and the ImageSizes table it reads. The lookup cases show that a name must
 * match a row exactly, including case and blanks, and that any other name gives known false with
 * 4000 by 3000 and no shutter press. The table checks fix the row count, the empty terminator row,
 * and each of the 48 known rows both at its index and as the lookup's answer for its name. A last
 * test fixes the two image quality lists value by value, in order.
 */
#include "canonmodeltable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// The traits expected for one name; every unknown row expects the fallback of 4000 by 3000 with
// pressShutter false.
struct LookupRow {
    const char* label;
    QString name;
    bool known;
    int width;
    int height;
    bool pressShutter;
};

void PrintTo(const LookupRow& row, std::ostream* os) { *os << row.label; }

class ModelLookup : public ::testing::TestWithParam<LookupRow> {};

// All four fields are compared, so a miss must also give the fallback size and flag, not just
// known false.
TEST_P(ModelLookup, GivesSizeAndShutterMode)
{
    const LookupRow& row = GetParam();
    ModelTraits traits = lookupModel(row.name);
    EXPECT_EQ(traits.known, row.known);
    EXPECT_EQ(traits.fullWidth, row.width);
    EXPECT_EQ(traits.fullHeight, row.height);
    EXPECT_EQ(traits.pressShutter, row.pressShutter);
}

// "KISS  X2" is found only with the two blanks the table stores. Other case, a trailing blank, a
// blank in place of the hyphen, and an empty name all miss. The KISS X3 row keeps its 4272 by 2848
// size while its flag is true, so size and flag are checked separately.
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
    // 49 rows: 48 models and then a terminator with an empty name and width 0.
    ASSERT_EQ(ImageSizesRows, 49);
    for (int row = 0; row < 48; ++row) {
        EXPECT_FALSE(ImageSizes[row].name.isEmpty()) << row;
        EXPECT_GT(ImageSizes[row].width, 0) << row;
    }
    EXPECT_TRUE(ImageSizes[48].name.isEmpty());
    EXPECT_EQ(ImageSizes[48].width, 0);
    // Index 16 is "Canon EOS KISS  X2"; 18 characters counts both blanks, where the one-blank
    // spelling would be 17.
    EXPECT_EQ(ImageSizes[16].name.size(), 18);
}

// The known models, written down as the model table is published: row
// number, name, live-view width and height, and whether shots press the
// shutter button.
struct ModelRow {
    // Numbered from 1; the table index is row - 1.
    int row;
    const char* name;
    int width;
    int height;
    bool pressShutter;
};

// Prints the row number and the quoted name, so a failing case shows which row failed and any
// doubled or trailing blanks.
void PrintTo(const ModelRow& row, std::ostream* os) { *os << row.row << " \"" << row.name << '"'; }

// 48 entries, numbered 1 to 48 in table order.
const ModelRow knownModels[] = {
    {1, "Canon EOS-1D Mark III", 3888, 2592, false},
    {2, "Canon EOS-1Ds Mark III", 5616, 3744, false},
    {3, "Canon EOS-1D Mark IV", 4896, 3264, true},
    {4, "Canon EOS-1D X", 5184, 3456, true},
    {5, "Canon EOS-1D C", 5184, 3456, true},
    {6, "Canon EOS 5D Mark II", 5616, 3744, true},
    {7, "Canon EOS 5D Mark III", 5760, 3840, true},
    {8, "Canon EOS 6D", 5472, 3648, true},
    {9, "Canon EOS 7D", 5184, 3456, true},
    {10, "Canon EOS 40D", 3888, 2592, false},
    {11, "Canon EOS 50D", 4752, 3168, true},
    {12, "Canon EOS 60D", 5184, 3456, true},
    {13, "Canon EOS 60Da", 5184, 3456, true},
    {14, "Canon EOS 70D", 5472, 3648, true},
    {15, "Canon EOS 450D", 4272, 2848, false},
    {16, "Canon EOS DIGITAL REBEL XSi", 4272, 2848, false},
    {17, "Canon EOS KISS  X2", 4272, 2848, false},
    {18, "Canon EOS 500D", 4752, 3168, true},
    {19, "Canon EOS DIGITAL REBEL T1i", 4752, 3168, true},
    {20, "Canon EOS REBEL T1i", 4752, 3168, true},
    {21, "Canon EOS KISS X3", 4272, 2848, true},
    {22, "Canon EOS 1000D", 3888, 2592, false},
    {23, "Canon EOS DIGITAL REBEL XS", 3888, 2592, false},
    {24, "Canon EOS KISS F", 3888, 2592, false},
    {25, "Canon EOS 550D", 5184, 3456, true},
    {26, "Canon EOS DIGITAL REBEL T2i", 5184, 3456, true},
    {27, "Canon EOS REBEL T2i", 5184, 3456, true},
    {28, "Canon EOS KISS X4", 5184, 3456, true},
    {29, "Canon EOS 600D", 5184, 3456, true},
    {30, "Canon EOS DIGITAL REBEL T3i", 5184, 3456, true},
    {31, "Canon EOS REBEL T3i", 5184, 3456, true},
    {32, "Canon EOS KISS X5", 5184, 3456, true},
    {33, "Canon EOS 650D", 5184, 3456, true},
    {34, "Canon EOS DIGITAL REBEL T4i", 5184, 3456, true},
    {35, "Canon EOS REBEL T4i", 5184, 3456, true},
    {36, "Canon EOS KISS X6i", 5184, 3456, true},
    {37, "Canon EOS 700D", 5184, 3456, true},
    {38, "Canon EOS DIGITAL REBEL T5i", 5184, 3456, true},
    {39, "Canon EOS REBEL T5i", 5184, 3456, true},
    {40, "Canon EOS KISS X7i", 5184, 3456, true},
    {41, "Canon EOS 1100D", 4272, 2848, true},
    {42, "Canon EOS DIGITAL REBEL T3", 4272, 2848, true},
    {43, "Canon EOS REBEL T3", 4272, 2848, true},
    {44, "Canon EOS KISS X50", 4272, 2848, true},
    {45, "Canon EOS 100D", 5184, 3456, true},
    {46, "Canon EOS DIGITAL REBEL SL1", 5184, 3456, true},
    {47, "Canon EOS REBEL SL1", 5184, 3456, true},
    {48, "Canon EOS KISS X7", 5184, 3456, true},
};

class KnownModel : public ::testing::TestWithParam<ModelRow> {};

// Each row stands at its place in the table and is what the lookup answers for
// its name: a row whose size or flag is wrong, or that an earlier row of the
// same name hides, fails here.
TEST_P(KnownModel, StandsAtItsRowAndIsFoundByItsName)
{
    const ModelRow& row = GetParam();
    const ImageSize& stored = ImageSizes[row.row - 1];
    // The literals are plain ASCII chars and become a QString for the comparison.
    EXPECT_EQ(stored.name, QString::fromLatin1(row.name));
    EXPECT_EQ(stored.width, row.width);
    EXPECT_EQ(stored.height, row.height);
    EXPECT_EQ(stored.pressShutter, row.pressShutter);

    ModelTraits traits = lookupModel(QString::fromLatin1(row.name));
    EXPECT_TRUE(traits.known);
    EXPECT_EQ(traits.fullWidth, row.width);
    EXPECT_EQ(traits.fullHeight, row.height);
    EXPECT_EQ(traits.pressShutter, row.pressShutter);
}

// Builds "row", the number, "_" and the name with each non-alphanumeric character turned into '_',
// since test names allow only letters, digits and underscores; row 17 becomes
// "row17_Canon_EOS_KISS__X2", and the row number keeps each name unique.
INSTANTIATE_TEST_SUITE_P(Rows, KnownModel, ::testing::ValuesIn(knownModels),
                         [](const ::testing::TestParamInfo<ModelRow>& row) {
                             std::string name = "row" + std::to_string(row.param.row) + "_";
                             for (const char* c = row.param.name; *c; ++c)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Each list is compared whole, so a value that is missing, added or moved fails.
TEST(ImageQualityLists, HoldTheirValuesInOrder)
{
    EXPECT_EQ(digitalRebelImageQuality,
              QList<int>({0x240000, 0x130000, 0x1130000, 0x2130000, 0x120000, 0x1120000, 0x2120000}));
    EXPECT_EQ(legacyImageQuality,
              QList<int>({0x240000,  0x240013,  0x240113,  0x240213,  0x240012,  0x240112,
                          0x240212,  0x130000,  0x1130000, 0x2130000, 0x120000,  0x1120000,
                          0x2120000, 0x2f000f,  0x2f001f,  0x2f051f,  0x2f061f,  0x2f021f,
                          0x1f000f,  0x51f000f, 0x61f000f, 0x21f000f}));
}

}  // namespace
