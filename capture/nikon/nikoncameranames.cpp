/*
 * Builds a camera's display name from two tables. The name for the module type is the default, and
 * a matching camera type value overrides it. "Nikon D" names the camera when neither table knows
 * it, giving "Nikon Unknown".
 */
#include "nikonnames.h"

#include <iterator>

namespace {

// Indexed by module type.
const char* const kModuleTypeNames[] = {
    "Nikon D1",    "Nikon D2",    "Nikon D40",   "Nikon D50",   "Nikon D70",   "Nikon D80",
    "Nikon D100",  "Nikon D200",  "Nikon D300",  "Nikon D3X",   "Nikon D90",   "Nikon D7000",
    "Nikon D5100", "Nikon D800",  "Nikon D4",    "Nikon D600",  "Nikon D5200", "Nikon D7100",
    "Nikon D5300", "Nikon Df",    "Nikon D4S",   "Nikon D810",
};

// One row pairs a camera type value with its display name.
struct CameraTypeName {
    unsigned int value;
    const char* name;
};

// By the camera type value a source reports; the same under every module type.
const CameraTypeName kCameraTypeNames[] = {
    {1, "Nikon D2H v2"}, {2, "Nikon D2X"},    {3, "Nikon D2HS"},   {4, "Nikon D2X v2"},
    {5, "Nikon D2XS"},   {6, "Nikon D2HS v2"}, {16, "Nikon D40"},   {17, "Nikon D40X"},
    {32, "Nikon D3"},    {33, "Nikon D300"},  {34, "Nikon D60"},   {36, "Nikon D700"},
    {37, "Nikon D3"},    {38, "Nikon D3"},    {39, "Nikon D300"},  {40, "Nikon D90"},
    {41, "Nikon D5000"}, {42, "Nikon D300S"}, {43, "Nikon D3S"},   {44, "Nikon D3"},
    {45, "Nikon D700"},  {46, "Nikon D7000"}, {47, "Nikon D5100"}, {48, "Nikon D800"},
    {49, "Nikon D4"},    {50, "Nikon D800E"}, {51, "Nikon D600"},  {52, "Nikon D5200"},
    {53, "Nikon D7100"}, {56, "Nikon D610"},  {57, "Nikon D4S"},   {58, "Nikon D810"},
};

} // namespace

QString nikonCameraName(unsigned int moduleType, unsigned int cameraTypeValue)
{
    const char* name = "Nikon Unknown";
    // A module type outside the table, such as 22, keeps "Nikon Unknown" unless the camera type
    // matches.
    if (moduleType < std::size(kModuleTypeNames))
        name = kModuleTypeNames[moduleType];
    // The scan runs to the end without stopping, and a match replaces the module-type name. For
    // example, module type 8 with value 42 gives "Nikon D300S", while with value 7, which has no
    // row, it stays "Nikon D300".
    for (const CameraTypeName& row : kCameraTypeNames) {
        if (row.value == cameraTypeValue)
            name = row.name;
    }
    return QString::fromLatin1(name);
}
