#include "imagemaker.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace maidsim {

QByteArray ImageMaker::jpeg(int width, int height, const QString& label, quint32 counter)
{
    QImage image(qMax(16, width), qMax(16, height), QImage::Format_RGB32);
    const uint hue = (counter * 37u) % 360u;
    image.fill(QColor::fromHsv(int(hue), 80, 200));
    // The counter as a row of 32 bit squares, dark for 1, so that it survives
    // compression and can be read back from the decoded image.
    const int cell = qMax(1, image.width() / 34);
    for (int bit = 0; bit < 32; ++bit) {
        const QRgb colour = (counter >> (31 - bit)) & 1u ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        for (int y = cell; y < 2 * cell && y < image.height(); ++y)
            for (int x = (bit + 1) * cell; x < (bit + 2) * cell; ++x)
                image.setPixel(x, y, colour);
    }
    image.setText(QStringLiteral("Description"), QStringLiteral("%1 %2").arg(label).arg(counter));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

QByteArray ImageMaker::data(int size, const QString& label, quint32 counter)
{
    QByteArray bytes = QStringLiteral("MAIDSIM %1 %2\n").arg(label).arg(counter).toLatin1();
    if (size < bytes.size())
        size = bytes.size();
    bytes.reserve(size);
    // xorshift32, seeded from the label and counter; never zero.
    quint32 state = 2166136261u ^ counter;
    for (const char c : bytes)
        state = (state ^ quint8(c)) * 16777619u;
    if (state == 0)
        state = 1;
    while (bytes.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes.append(char(state & 0xFF));
    }
    return bytes;
}

} // namespace maidsim
