// The part of the image maker that needs QtGui, built as a library of its own
// that the simulated SDK loads on its first picture: a program that has not
// asked for a picture yet maps no QtGui (and none of its GL, X11 and font
// libraries), as a program linking the real SDK would not.
#include "jpegpainter.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

extern "C" __attribute__((visibility("default"))) void edsdksim_paint_jpeg(const JpegRequest *request, QByteArray *out)
{
    const int width = qBound(16, request->width, 8192);
    const int height = qBound(16, request->height, 8192);
    const quint32 counter = request->counter;
    QImage img(width, height, QImage::Format_RGB32);
    // Background hue moves with the counter so consecutive pictures look different.
    img.fill(QColor::fromHsv(static_cast<int>((counter * 37 + static_cast<quint32>(request->cameraId) * 101) % 360), 90, 200));
    {
        QPainter p(&img);
        const int block = qMax(1, width / 32);
        const int bar = qMax(2, height / 12);
        for (int bit = 0; bit < 32; ++bit)
            p.fillRect(bit * block, 0, block, bar, (counter >> (31 - bit)) & 1 ? Qt::black : Qt::white);
        p.setPen(QPen(Qt::darkGray, 2));
        p.drawEllipse(QPoint(width / 2, height / 2), width / 6, height / 6);
    }
    img.setText(*request->label, QString::number(counter));
    if (!request->extraKey->isEmpty())
        img.setText(*request->extraKey, *request->extraValue);
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 85);
}
