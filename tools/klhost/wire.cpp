/*
 * Builds and reads request, reply and event bodies. encodeBody writes the name, then each value,
 * through QDataStream. frame adds a 4-byte big-endian length. Reader walks a received body from
 * its start, decoding the same big-endian layout by hand, and Event::values skips the name.
 */
#include "wire.h"

#include <QDataStream>
#include <QtEndian>

#include <cstring>

namespace klhost {

QByteArray encodeBody(const QString& name, const QList<Value>& values)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(12);
    out << name;
    for (const Value& value : values) {
        switch (value.type) {
        case Value::U32: out << value.v.value<quint32>(); break;
        case Value::I32: out << value.v.value<qint32>(); break;
        case Value::Bool: out << value.v.value<bool>(); break;
        case Value::Double: out << value.v.value<double>(); break;
        case Value::String: out << value.v.value<QString>(); break;
        case Value::Bytes: out << value.v.value<QByteArray>(); break;
        }
    }
    return body;
}

QByteArray frame(const QByteArray& body)
{
    // For a 10-byte body the header is 00 00 00 0A.
    QByteArray out(4, '\0');
    qToBigEndian<qint32>(body.size(), out.data());
    out += body;
    return out;
}

Reader::Reader(const QByteArray& body) : data(body) {}

// A short or negative read marks the reader bad and jumps to the end. Every later read then fails,
// and atEnd() turns true, which ends loops such as describeEvent's.
bool Reader::take(int n, QByteArray* out)
{
    if (n < 0 || pos + n > data.size()) {
        good = false;
        pos = data.size();
        return false;
    }
    *out = data.mid(pos, n);
    pos += n;
    return true;
}

quint32 Reader::u32()
{
    QByteArray b;
    return take(4, &b) ? qFromBigEndian<quint32>(b.constData()) : 0;
}

qint32 Reader::i32() { return qint32(u32()); }

bool Reader::boolean()
{
    QByteArray b;
    return take(1, &b) ? b.at(0) != 0 : false;
}

double Reader::dbl()
{
    QByteArray b;
    if (!take(8, &b))
        return 0.0;
    const quint64 bits = qFromBigEndian<quint64>(b.constData());
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

QString Reader::str()
{
    const quint32 count = u32();
    // A count of 0xFFFFFFFF marks a null string. Otherwise the count is UTF-16 bytes and must be
    // even, so 6 gives three characters.
    if (!good || count == 0xFFFFFFFFu)
        return QString();
    QByteArray b;
    if ((count & 1u) || !take(int(count), &b)) {
        good = false;
        return QString();
    }
    QString s(int(count / 2), Qt::Uninitialized);
    for (int i = 0; i < s.size(); ++i)
        s[i] = QChar(qFromBigEndian<quint16>(b.constData() + 2 * i));
    return s;
}

QByteArray Reader::bytes()
{
    const quint32 count = u32();
    if (!good || count == 0xFFFFFFFFu)
        return QByteArray();
    QByteArray b;
    if (!take(int(count), &b))
        return QByteArray();
    // Keeps an empty array distinct from the null array returned for the 0xFFFFFFFF marker.
    return b.isNull() ? QByteArray("") : b;
}

QPointF Reader::pointF()
{
    const double x = dbl();
    const double y = dbl();
    return QPointF(x, y);
}

QSize Reader::size()
{
    const qint32 w = i32();
    const qint32 h = i32();
    return QSize(w, h);
}

QList<QString> Reader::strList()
{
    QList<QString> list;
    const quint32 n = u32();
    // Stops at the first failed item, so a large count read from a short body ends the loop early.
    for (quint32 i = 0; good && i < n; ++i)
        list << str();
    return list;
}

QList<int> Reader::intList()
{
    QList<int> list;
    const quint32 n = u32();
    for (quint32 i = 0; good && i < n; ++i)
        list << i32();
    return list;
}

bool Reader::atEnd() const { return pos >= data.size(); }
bool Reader::ok() const { return good; }

Reader Event::values() const
{
    Reader r(body);
    r.str();
    return r;
}

}  // namespace klhost
