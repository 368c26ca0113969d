// Real image bytes for captured files and live-view frames. Every result is a
// pure function of its arguments, so a test can make the same bytes again and
// compare them with what the client wrote.
#ifndef MAIDSIM_IMAGEMAKER_H
#define MAIDSIM_IMAGEMAKER_H

#include <QByteArray>
#include <QString>

namespace maidsim {

class ImageMaker {
public:
    // A JPEG of the given size whose pixels and comment carry the label and
    // the counter. Empty when encoding fails.
    static QByteArray jpeg(int width, int height, const QString& label, quint32 counter);
    // Data of a non-JPEG file (raw, TIFF, ...): a short text header naming the
    // file, then bytes from a generator seeded by the arguments.
    static QByteArray data(int size, const QString& label, quint32 counter);
};

} // namespace maidsim

#endif
