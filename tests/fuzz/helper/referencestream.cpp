/*
 * ReferenceStream reads a big-endian 32-bit length at the front of its pending bytes and hands out
 * the body once all of it is there. ReferenceBody walks one body with a cursor, reading big-endian
 * integers, one-byte bools, doubles narrowed to float, and strings made of a byte count and UTF-16
 * units.
 */
#include "referencestream.h"

#include <cstring>

namespace {
uint32_t bigEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
}
}  // namespace

int32_t ReferenceStream::headerLength() const { return int32_t(bigEndian32(pending.constData())); }

bool ReferenceStream::frameReady() const
{
    if (pending.size() < 4)
        return false;
    const int32_t length = headerLength();
    if (length < 0 || length > maxBody)
        return false;
    return pending.size() - 4 >= length;
}

QByteArray ReferenceStream::take()
{
    const int32_t length = headerLength();
    QByteArray body = pending.mid(4, length);
    pending.remove(0, 4 + length);
    return body;
}

bool ReferenceBody::take(int n, const char** bytes)
{
    // A short read moves pos to the end, so every later read is short as well.
    if (data.size() - pos < n) {
        pos = data.size();
        return false;
    }
    *bytes = data.constData() + pos;
    pos += n;
    return true;
}

uint32_t ReferenceBody::u32()
{
    const char* p = nullptr;
    return take(4, &p) ? bigEndian32(p) : 0;
}

bool ReferenceBody::boolean()
{
    const char* p = nullptr;
    return take(1, &p) && *p != 0;
}

float ReferenceBody::real()
{
    const char* p = nullptr;
    if (!take(8, &p))
        return 0.0f;
    const uint64_t bits = uint64_t(bigEndian32(p)) << 32 | bigEndian32(p + 4);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return float(d);
}

// 0xFFFFFFFF means a null string. Otherwise count is a number of bytes, two per big-endian UTF-16
// unit; for example, count 4 with bytes 00 41 00 42 gives "AB".
QString ReferenceBody::string()
{
    const uint32_t count = u32();
    if (count == 0xFFFFFFFFu)
        return QString();
    if (count == 0)
        return QString(QLatin1String(""));  // empty, not null
    if (count & 1)
        return QString();  // corrupt count: only the count itself is taken
    const char* p = nullptr;
    // Comparing count with the remaining bytes first also keeps a huge count from wrapping when it
    // is turned into an int.
    if (count > uint32_t(data.size() - pos) || !take(int(count), &p)) {
        pos = data.size();
        return QString();
    }
    QString s(int(count / 2), Qt::Uninitialized);
    for (uint32_t i = 0; i < count / 2; ++i)
        s[int(i)] = QChar(ushort(uint8_t(p[2 * i]) << 8 | uint8_t(p[2 * i + 1])));
    return s;
}
