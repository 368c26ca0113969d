// Real JPEG pictures for shots and live-view frames. The same arguments always give
// the same bytes, so a test can ask for a file's bytes and compare them.
#ifndef KL_SIM_EDSDKSIM_IMAGEMAKER_H
#define KL_SIM_EDSDKSIM_IMAGEMAKER_H

#include <QByteArray>
#include <QString>

namespace imagemaker {

// A JPEG of width x height whose text field `label` holds `counter` (read back with
// QImage::text) and whose top row shows counter in binary as dark and light blocks.
// extraKey/extraValue, when given, are stored as a second text field.
QByteArray jpeg(int width, int height, const QString &label, quint32 counter, int cameraId,
                const QString &extraKey = QString(), const QString &extraValue = QString());

// Stand-in for a raw file: a text header then pseudo-random bytes, `size` bytes in
// all (at least the header), seeded from the arguments.
QByteArray raw(int size, const QString &name, int cameraId, int shot);

} // namespace imagemaker

#endif
