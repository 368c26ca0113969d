// The two name tables: bundle by module type, model by module type and
// camera type value.

#include "nikonnames.h"

#include "rowname.h"

#include <gtest/gtest.h>

namespace {

struct BundleRow {
    const char* name;
    unsigned int moduleType;
    const char* bundle;
};

class BundleNames : public ::testing::TestWithParam<BundleRow> {};

TEST_P(BundleNames, PicksTheBundleOfTheModuleType)
{
    EXPECT_EQ(nikonBundleName(GetParam().moduleType), QString::fromLatin1(GetParam().bundle));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BundleNames,
    ::testing::Values(BundleRow{"first", 0, "/D1 Module.bundle"},
                      BundleRow{"lastPerModel", 7, "/D200 Module.bundle"},
                      BundleRow{"firstNumbered", 8, "/Type0001 Module.bundle"},
                      BundleRow{"last", 21, "/Type0014 Module.bundle"},
                      BundleRow{"pastTheTable", 22, ""},
                      BundleRow{"minusOne", 0xFFFFFFFFu, ""}),
    rowName<BundleRow>);

struct NameRow {
    const char* name;
    unsigned int moduleType;
    unsigned int cameraType;
    const char* model;
};

class CameraNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(CameraNames, NamesTheModel)
{
    EXPECT_EQ(nikonCameraName(GetParam().moduleType, GetParam().cameraType), QString::fromLatin1(GetParam().model));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CameraNames,
    ::testing::Values(NameRow{"typeValueWinsOverModule", 3, 44, "Nikon D3"},
                      NameRow{"typeValueUnderUnknownModule", 99, 44, "Nikon D3"},
                      NameRow{"unlistedValueKeepsModuleName", 21, 7, "Nikon D810"},
                      NameRow{"unlistedValueUnknownModule", 22, 0, "Nikon Unknown"},
                      NameRow{"noValueReadYet", 0, 0xFFFF, "Nikon D1"},
                      NameRow{"firstValue", 5, 1, "Nikon D2H v2"},
                      NameRow{"sharedName", 0, 45, "Nikon D700"},
                      NameRow{"gapBetweenRows", 8, 54, "Nikon D300"},
                      NameRow{"lastValue", 0, 58, "Nikon D810"},
                      NameRow{"pastLastValue", 19, 59, "Nikon Df"}),
    rowName<NameRow>);

} // namespace
