#include "imagemaker.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace imagemaker {

QByteArray jpeg(int width, int height, const QString &label, quint32 counter, int cameraId,
                const QString &extraKey, const QString &extraValue)
{
    width = qBound(16, width, 8192);
    height = qBound(16, height, 8192);
    QImage img(width, height, QImage::Format_RGB32);
    // Background hue moves with the counter so consecutive pictures look different.
    img.fill(QColor::fromHsv(static_cast<int>((counter * 37 + static_cast<quint32>(cameraId) * 101) % 360), 90, 200));
    {
        QPainter p(&img);
        const int block = qMax(1, width / 32);
        const int bar = qMax(2, height / 12);
        for (int bit = 0; bit < 32; ++bit)
            p.fillRect(bit * block, 0, block, bar, (counter >> (31 - bit)) & 1 ? Qt::black : Qt::white);
        p.setPen(QPen(Qt::darkGray, 2));
        p.drawEllipse(QPoint(width / 2, height / 2), width / 6, height / 6);
    }
    img.setText(label, QString::number(counter));
    if (!extraKey.isEmpty())
        img.setText(extraKey, extraValue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 85);
    return bytes;
}

QByteArray raw(int size, const QString &name, int cameraId, int shot)
{
    QByteArray bytes = QStringLiteral("KLSIMRAW camera=%1 shot=%2 name=%3\n").arg(cameraId).arg(shot).arg(name).toUtf8();
    quint32 state = qHash(name) ^ (static_cast<quint32>(cameraId) << 16) ^ static_cast<quint32>(shot);
    bytes.reserve(qMax(size, bytes.size()));
    while (bytes.size() < size) {
        state = state * 1664525u + 1013904223u;
        bytes.append(static_cast<char>(state >> 24));
    }
    return bytes;
}

} // namespace imagemaker
