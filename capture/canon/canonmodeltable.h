#ifndef KINOLOOP_CANONMODELTABLE_H
#define KINOLOOP_CANONMODELTABLE_H

#include <QList>
#include <QString>

// Built-in knowledge of Canon models, constant for the life of the program.

// One known model: its name exactly as the SDK's device description gives it,
// the size of its full live-view coordinate space, and whether its shots are
// taken by pressing the shutter button. A width of 0 ends the table.
struct ImageSize {
    QString name;
    int width;
    int height;
    bool pressShutter;
};

constexpr int ImageSizesRows = 49;  // 48 models and the terminating row
extern const ImageSize ImageSizes[ImageSizesRows];

// Image-quality values (property 0x100) offered to legacy cameras whose own
// list cannot be read: the oldest Rebel models, and every other legacy model.
extern const QList<int> digitalRebelImageQuality;
extern const QList<int> legacyImageQuality;

// The live-view size and shutter mode of a camera by its name, compared whole
// and case-sensitively. Models the table does not know get 4000 x 3000 and the
// take-picture command.
struct ModelTraits {
    bool known = false;
    int fullWidth = 4000;
    int fullHeight = 3000;
    bool pressShutter = false;
};
ModelTraits lookupModel(const QString& name);

#endif
