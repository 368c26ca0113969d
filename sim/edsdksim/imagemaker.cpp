/*
 * Builds repeatable test pictures. JPEGs are painted by a separately loaded library, found beside
 * this one and looked up only once. Raw files are a text header followed by bytes from a fixed
 * linear congruential generator, seeded from the name, camera and shot. When the painter library
 * cannot be loaded, jpeg returns empty bytes rather than failing, and callers go on with that
 * empty result.
 */
#include "imagemaker.h"

#include "jpegpainter.h"

#include <QDebug>

#include <dlfcn.h>
#include <string>

namespace {

// Loads the picture library once, from the folder this library was loaded
// from, and keeps it for the life of the process. Null when it is missing.
PaintJpegFunction painter()
{
    static const PaintJpegFunction function = [] () -> PaintJpegFunction {
        Dl_info info{};
        // dladdr on one of this library's own functions finds the file that this code was loaded
        // from.
        if (!dladdr(reinterpret_cast<void *>(&imagemaker::raw), &info) || !info.dli_fname)
            return nullptr;
        std::string path = info.dli_fname;
        path = path.substr(0, path.rfind('/') + 1) + EDSDKSIM_PAINTER_FILE;
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            qDebug("edsdksim: no picture library: %s", dlerror());
            return nullptr;
        }
        // A missing symbol also gives null. The static keeps a failed load as well, so loading is
        // never tried again.
        return reinterpret_cast<PaintJpegFunction>(dlsym(handle, EDSDKSIM_PAINTER_SYMBOL));
    }();
    return function;
}

} // namespace

namespace imagemaker {

QByteArray jpeg(int width, int height, const QString &label, quint32 counter, int cameraId,
                const QString &extraKey, const QString &extraValue)
{
    QByteArray bytes;
    const JpegRequest request{width, height, &label, counter, cameraId, &extraKey, &extraValue};
    if (PaintJpegFunction paint = painter())
        paint(&request, &bytes);
    return bytes;
}

QByteArray raw(int size, const QString &name, int cameraId, int shot)
{
    QByteArray bytes = QStringLiteral("KLSIMRAW camera=%1 shot=%2 name=%3\n").arg(cameraId).arg(shot).arg(name).toUtf8();
    quint32 state = qHash(name) ^ (static_cast<quint32>(cameraId) << 16) ^ static_cast<quint32>(shot);
    // The header counts toward size. A size smaller than the header returns the header alone.
    bytes.reserve(qMax(size, bytes.size()));
    while (bytes.size() < size) {
        state = state * 1664525u + 1013904223u;
        // Each step appends the top byte of the state, whose bits vary more than the low bits of a
        // power-of-two generator.
        bytes.append(static_cast<char>(state >> 24));
    }
    return bytes;
}

} // namespace imagemaker
