/*
 * Holds the fixed knowledge of Canon models: a table of camera names with their live-view
 * coordinate size and shutter mode, two fallback image-quality lists, and the lookup that turns a
 * camera name into ModelTraits. lookupModel walks ImageSizes from the top until the zero-width
 * terminator, compares each name whole, and copies the first matching row over the defaults of
 * ModelTraits. Unknown names keep those defaults. Nothing here is written after start-up, so
 * lookups need no order of calls.
 */
#include "canonmodeltable.h"

// Names are matched whole, so every character counts: the two blanks in the
// "KISS  X2" row and the size of the "KISS X3" row, unlike their neighbours,
// are what the matching has always used and stay as they are.
const ImageSize ImageSizes[ImageSizesRows] = {
    {QStringLiteral("Canon EOS-1D Mark III"), 3888, 2592, false},
    {QStringLiteral("Canon EOS-1Ds Mark III"), 5616, 3744, false},
    {QStringLiteral("Canon EOS-1D Mark IV"), 4896, 3264, true},
    {QStringLiteral("Canon EOS-1D X"), 5184, 3456, true},
    {QStringLiteral("Canon EOS-1D C"), 5184, 3456, true},
    {QStringLiteral("Canon EOS 5D Mark II"), 5616, 3744, true},
    {QStringLiteral("Canon EOS 5D Mark III"), 5760, 3840, true},
    {QStringLiteral("Canon EOS 6D"), 5472, 3648, true},
    {QStringLiteral("Canon EOS 7D"), 5184, 3456, true},
    {QStringLiteral("Canon EOS 40D"), 3888, 2592, false},
    {QStringLiteral("Canon EOS 50D"), 4752, 3168, true},
    {QStringLiteral("Canon EOS 60D"), 5184, 3456, true},
    {QStringLiteral("Canon EOS 60Da"), 5184, 3456, true},
    {QStringLiteral("Canon EOS 70D"), 5472, 3648, true},
    {QStringLiteral("Canon EOS 450D"), 4272, 2848, false},
    {QStringLiteral("Canon EOS DIGITAL REBEL XSi"), 4272, 2848, false},
    {QStringLiteral("Canon EOS KISS  X2"), 4272, 2848, false},
    {QStringLiteral("Canon EOS 500D"), 4752, 3168, true},
    {QStringLiteral("Canon EOS DIGITAL REBEL T1i"), 4752, 3168, true},
    {QStringLiteral("Canon EOS REBEL T1i"), 4752, 3168, true},
    {QStringLiteral("Canon EOS KISS X3"), 4272, 2848, true},
    {QStringLiteral("Canon EOS 1000D"), 3888, 2592, false},
    {QStringLiteral("Canon EOS DIGITAL REBEL XS"), 3888, 2592, false},
    {QStringLiteral("Canon EOS KISS F"), 3888, 2592, false},
    {QStringLiteral("Canon EOS 550D"), 5184, 3456, true},
    {QStringLiteral("Canon EOS DIGITAL REBEL T2i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS REBEL T2i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS KISS X4"), 5184, 3456, true},
    {QStringLiteral("Canon EOS 600D"), 5184, 3456, true},
    {QStringLiteral("Canon EOS DIGITAL REBEL T3i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS REBEL T3i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS KISS X5"), 5184, 3456, true},
    {QStringLiteral("Canon EOS 650D"), 5184, 3456, true},
    {QStringLiteral("Canon EOS DIGITAL REBEL T4i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS REBEL T4i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS KISS X6i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS 700D"), 5184, 3456, true},
    {QStringLiteral("Canon EOS DIGITAL REBEL T5i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS REBEL T5i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS KISS X7i"), 5184, 3456, true},
    {QStringLiteral("Canon EOS 1100D"), 4272, 2848, true},
    {QStringLiteral("Canon EOS DIGITAL REBEL T3"), 4272, 2848, true},
    {QStringLiteral("Canon EOS REBEL T3"), 4272, 2848, true},
    {QStringLiteral("Canon EOS KISS X50"), 4272, 2848, true},
    {QStringLiteral("Canon EOS 100D"), 5184, 3456, true},
    {QStringLiteral("Canon EOS DIGITAL REBEL SL1"), 5184, 3456, true},
    {QStringLiteral("Canon EOS REBEL SL1"), 5184, 3456, true},
    {QStringLiteral("Canon EOS KISS X7"), 5184, 3456, true},
    {QString(), 0, 0, false},
};

// The fallback list offered when a legacy camera marked oldRebel cannot describe its image
// quality; values are passed on as they stand, in this order.
const QList<int> digitalRebelImageQuality = {
    0x240000, 0x130000, 0x1130000, 0x2130000, 0x120000, 0x1120000, 0x2120000,
};

// The fallback list for every other legacy camera that cannot describe its image quality; it
// begins with the same value as the list above.
const QList<int> legacyImageQuality = {
    0x240000, 0x240013, 0x240113,  0x240213,  0x240012,  0x240112,  0x240212,  0x130000,
    0x1130000, 0x2130000, 0x120000, 0x1120000, 0x2120000, 0x2f000f,  0x2f001f,  0x2f051f,
    0x2f061f,  0x2f021f,  0x1f000f, 0x51f000f, 0x61f000f, 0x21f000f,
};

ModelTraits lookupModel(const QString& name)
{
    // Starts from the defaults: unknown, 4000 x 3000, take-picture command.
    ModelTraits traits;
    // The terminator ends the walk before its empty name is compared, so an
    // empty camera name matches nothing.
    constexpr int maxRows = 100;
    // The walk stops at whichever comes first: the array's row count, the bound of 100, or the
    // width-0 terminator.
    for (int row = 0; row < maxRows && row < ImageSizesRows && ImageSizes[row].width != 0; ++row) {
        const ImageSize& model = ImageSizes[row];
        // QString equality is exact and case-sensitive: "Canon EOS 7D" matches row 8 and yields
        // 5184 x 3456 with pressShutter true, while "Canon EOS KISS X2" with one blank matches no
        // row and keeps the defaults.
        if (model.name == name) {
            traits.known = true;
            traits.fullWidth = model.width;
            traits.fullHeight = model.height;
            traits.pressShutter = model.pressShutter;
            // The first matching row wins; any later row with the same name is never reached.
            break;
        }
    }
    return traits;
}
