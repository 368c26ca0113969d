// The call between the simulated SDK and its picture library (jpegpainter.cpp,
// loaded on first use). Both sides are built from this tree against the same
// QtCore, so Qt value types cross it as they are.
#ifndef KL_SIM_EDSDKSIM_JPEGPAINTER_H
#define KL_SIM_EDSDKSIM_JPEGPAINTER_H

#include <QByteArray>
#include <QString>

struct JpegRequest {
    int width;
    int height;
    const QString *label;      // borrowed for the call
    quint32 counter;
    int cameraId;
    const QString *extraKey;   // borrowed; empty: no second text field
    const QString *extraValue; // borrowed
};

// Library file name, looked for beside the simulated SDK's own file, and the
// symbol it exports. The function replaces *out with the JPEG bytes.
#define EDSDKSIM_PAINTER_FILE "libEDSDKImages.so"
#define EDSDKSIM_PAINTER_SYMBOL "edsdksim_paint_jpeg"
using PaintJpegFunction = void (*)(const JpegRequest *request, QByteArray *out);

#endif
