// The two name tables: bundle by module type, model by module type and
// camera type value. Every row is written out here as the tables give it.

#include "nikonnames.h"

#include "rowname.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One row of the bundle table: `name` becomes the test's name through rowName, `moduleType` is
// handed to nikonBundleName, and `bundle` is the text it must return, with an empty string for a
// module type that has no bundle.
struct BundleRow {
    const char* name;
    unsigned int moduleType;
    const char* bundle;
};

// Googletest finds this overload by argument lookup and uses it when it prints a parameter in a
// failure message, so a failing row shows its name and not the raw bytes of the struct.
void PrintTo(const BundleRow& row, std::ostream* os) { *os << row.name; }

// Each row becomes one test named as prefix, suite, test and row, for example
// Table/BundleNames.PicksTheBundleOfTheModuleType/type8, so row names must be unique within an
// instantiation and hold only letters, digits and underscores.
class BundleNames : public ::testing::TestWithParam<BundleRow> {};

TEST_P(BundleNames, PicksTheBundleOfTheModuleType)
{
    // The literal goes through QString::fromLatin1, so the rows with "" require an empty result
    // and not some placeholder text.
    EXPECT_EQ(nikonBundleName(GetParam().moduleType), QString::fromLatin1(GetParam().bundle));
}

// Types 0 to 7 map to bundles named after models, while 8 to 21 map to numbered bundles whose
// number is the type minus 7 (8 gives Type0001, 21 gives Type0014). Type 22 is the first value
// past the table, and 0xFFFFFFFF checks that the largest unsigned value also yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, BundleNames,
    ::testing::Values(BundleRow{"type0", 0, "/D1 Module.bundle"}, BundleRow{"type1", 1, "/D2 Module.bundle"},
                      BundleRow{"type2", 2, "/D40 Module.bundle"}, BundleRow{"type3", 3, "/D50 Module.bundle"},
                      BundleRow{"type4", 4, "/D70 Module.bundle"}, BundleRow{"type5", 5, "/D80 Module.bundle"},
                      BundleRow{"type6", 6, "/D100 Module.bundle"}, BundleRow{"type7", 7, "/D200 Module.bundle"},
                      BundleRow{"type8", 8, "/Type0001 Module.bundle"},
                      BundleRow{"type9", 9, "/Type0002 Module.bundle"},
                      BundleRow{"type10", 10, "/Type0003 Module.bundle"},
                      BundleRow{"type11", 11, "/Type0004 Module.bundle"},
                      BundleRow{"type12", 12, "/Type0005 Module.bundle"},
                      BundleRow{"type13", 13, "/Type0006 Module.bundle"},
                      BundleRow{"type14", 14, "/Type0007 Module.bundle"},
                      BundleRow{"type15", 15, "/Type0008 Module.bundle"},
                      BundleRow{"type16", 16, "/Type0009 Module.bundle"},
                      BundleRow{"type17", 17, "/Type0010 Module.bundle"},
                      BundleRow{"type18", 18, "/Type0011 Module.bundle"},
                      BundleRow{"type19", 19, "/Type0012 Module.bundle"},
                      BundleRow{"type20", 20, "/Type0013 Module.bundle"},
                      BundleRow{"type21", 21, "/Type0014 Module.bundle"},
                      BundleRow{"pastTheTable", 22, ""}, BundleRow{"minusOne", 0xFFFFFFFFu, ""}),
    rowName<BundleRow>);

// One row of the model table: the module type and camera type value go to nikonCameraName, and
// `model` is the expected name. The value 0 and the value 0xFFFF appear only in rows where the
// module type alone should decide.
struct NameRow {
    const char* name;
    unsigned int moduleType;
    unsigned int cameraType;
    const char* model;
};

// Same role as the BundleRow overload: failure messages show the row's name.
void PrintTo(const NameRow& row, std::ostream* os) { *os << row.name; }

class CameraNames : public ::testing::TestWithParam<NameRow> {};

// The three tables below hold these rules. A listed camera type value wins over the module type,
// so module 3 with value 44 gives Nikon D3 and not Nikon D50. An unlisted value such as 7, 35 or
// 0xFFFF falls back to the module type, so module 19 gives Nikon Df. When neither is known, for
// example module 22 with 0xFFFF, the result is Nikon Unknown.
TEST_P(CameraNames, NamesTheModel)
{
    // Several values share one model (32, 37, 38 and 44 all give Nikon D3), so the mapping is not
    // one to one and cannot be inverted.
    EXPECT_EQ(nikonCameraName(GetParam().moduleType, GetParam().cameraType), QString::fromLatin1(GetParam().model));
}

// Value 0 is listed for no model, so the module type names the camera.
INSTANTIATE_TEST_SUITE_P(
    ByModuleType, CameraNames,
    ::testing::Values(NameRow{"type0", 0, 0, "Nikon D1"}, NameRow{"type1", 1, 0, "Nikon D2"},
                      NameRow{"type2", 2, 0, "Nikon D40"}, NameRow{"type3", 3, 0, "Nikon D50"},
                      NameRow{"type4", 4, 0, "Nikon D70"}, NameRow{"type5", 5, 0, "Nikon D80"},
                      NameRow{"type6", 6, 0, "Nikon D100"}, NameRow{"type7", 7, 0, "Nikon D200"},
                      NameRow{"type8", 8, 0, "Nikon D300"}, NameRow{"type9", 9, 0, "Nikon D3X"},
                      NameRow{"type10", 10, 0, "Nikon D90"}, NameRow{"type11", 11, 0, "Nikon D7000"},
                      NameRow{"type12", 12, 0, "Nikon D5100"}, NameRow{"type13", 13, 0, "Nikon D800"},
                      NameRow{"type14", 14, 0, "Nikon D4"}, NameRow{"type15", 15, 0, "Nikon D600"},
                      NameRow{"type16", 16, 0, "Nikon D5200"}, NameRow{"type17", 17, 0, "Nikon D7100"},
                      NameRow{"type18", 18, 0, "Nikon D5300"}, NameRow{"type19", 19, 0, "Nikon Df"},
                      NameRow{"type20", 20, 0, "Nikon D4S"}, NameRow{"type21", 21, 0, "Nikon D810"},
                      NameRow{"type22", 22, 0, "Nikon Unknown"},
                      NameRow{"typeMinusOne", 0xFFFFFFFFu, 0, "Nikon Unknown"}),
    rowName<NameRow>);

// Under a module type that names nothing, so every name comes from the value.
INSTANTIATE_TEST_SUITE_P(
    ByTypeValue, CameraNames,
    ::testing::Values(NameRow{"value1", 22, 1, "Nikon D2H v2"}, NameRow{"value2", 22, 2, "Nikon D2X"},
                      NameRow{"value3", 22, 3, "Nikon D2HS"}, NameRow{"value4", 22, 4, "Nikon D2X v2"},
                      NameRow{"value5", 22, 5, "Nikon D2XS"}, NameRow{"value6", 22, 6, "Nikon D2HS v2"},
                      NameRow{"value16", 22, 16, "Nikon D40"}, NameRow{"value17", 22, 17, "Nikon D40X"},
                      NameRow{"value32", 22, 32, "Nikon D3"}, NameRow{"value33", 22, 33, "Nikon D300"},
                      NameRow{"value34", 22, 34, "Nikon D60"}, NameRow{"value36", 22, 36, "Nikon D700"},
                      NameRow{"value37", 22, 37, "Nikon D3"}, NameRow{"value38", 22, 38, "Nikon D3"},
                      NameRow{"value39", 22, 39, "Nikon D300"}, NameRow{"value40", 22, 40, "Nikon D90"},
                      NameRow{"value41", 22, 41, "Nikon D5000"}, NameRow{"value42", 22, 42, "Nikon D300S"},
                      NameRow{"value43", 22, 43, "Nikon D3S"}, NameRow{"value44", 22, 44, "Nikon D3"},
                      NameRow{"value45", 22, 45, "Nikon D700"}, NameRow{"value46", 22, 46, "Nikon D7000"},
                      NameRow{"value47", 22, 47, "Nikon D5100"}, NameRow{"value48", 22, 48, "Nikon D800"},
                      NameRow{"value49", 22, 49, "Nikon D4"}, NameRow{"value50", 22, 50, "Nikon D800E"},
                      NameRow{"value51", 22, 51, "Nikon D600"}, NameRow{"value52", 22, 52, "Nikon D5200"},
                      NameRow{"value53", 22, 53, "Nikon D7100"}, NameRow{"value56", 22, 56, "Nikon D610"},
                      NameRow{"value57", 22, 57, "Nikon D4S"}, NameRow{"value58", 22, 58, "Nikon D810"},
                      NameRow{"valueWinsOverTheModule", 3, 44, "Nikon D3"},
                      NameRow{"valueWinsOverAnotherModuleName", 19, 16, "Nikon D40"}),
    rowName<NameRow>);

// Values listed for no model keep the module type's name.
INSTANTIATE_TEST_SUITE_P(
    UnlistedValue, CameraNames,
    ::testing::Values(NameRow{"value7", 19, 7, "Nikon Df"}, NameRow{"value15", 19, 15, "Nikon Df"},
                      NameRow{"value18", 19, 18, "Nikon Df"}, NameRow{"value31", 19, 31, "Nikon Df"},
                      NameRow{"value35", 19, 35, "Nikon Df"}, NameRow{"value54", 19, 54, "Nikon Df"},
                      NameRow{"value55", 19, 55, "Nikon Df"}, NameRow{"value59", 19, 59, "Nikon Df"},
                      NameRow{"noValueReadYet", 19, 0xFFFF, "Nikon Df"},
                      NameRow{"neitherKnown", 22, 0xFFFF, "Nikon Unknown"}),
    rowName<NameRow>);

} // namespace
