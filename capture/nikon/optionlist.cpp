/*
 * Turns an enumerated setting's element buffer into display texts. optionBufferSize sizes the
 * buffer the caller fills, and optionListTexts picks the packed-string or unsigned-value reader by
 * the record's type. Each reader clamps to the caller's byte count, whatever the record claims.
 */
#include "optionlist.h"

#include "enumstrings.h"

#include <QDebug>

#include <cstring>

namespace {

// memcpy reads at any alignment, in host byte order. Only sizes that readableSize accepts get
// here, so the default case reads 8 bytes.
unsigned long readUnsigned(const unsigned char* p, int size) {
    switch (size) {
    case 1:
        return *p;
    case 2: {
        quint16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case 4: {
        quint32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: {
        quint64 v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<unsigned long>(v);
    }
    }
}

bool readableSize(int size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

} // namespace

std::size_t optionBufferSize(const NkMAIDEnum& record) {
    // Tested first, since a negative size converted to size_t would become huge.
    if (record.wPhysicalBytes <= 0)
        return 0;
    return std::size_t(record.ulElements) * std::size_t(record.wPhysicalBytes);
}

QList<QString> packedStringTexts(const char* buffer, std::size_t bufferSize,
                                 std::size_t dataLength) {
    QList<QString> texts;
    if (!buffer)
        return texts;
    // For "ab\0\0c" with end 5 this lists "ab", "" and "c". Back-to-back NULs give an empty
    // string, and the unterminated tail runs to end.
    const std::size_t end = qMin(bufferSize, dataLength);
    std::size_t pos = 0;
    while (pos < end) {
        const void* nul = std::memchr(buffer + pos, '\0', end - pos);
        const std::size_t len =
            nul ? std::size_t(static_cast<const char*>(nul) - (buffer + pos)) : end - pos;
        texts.append(QString::fromLatin1(buffer + pos, int(len)));
        // After an unterminated last string, pos lands one past end, which still stops the loop.
        pos += len + 1;
    }
    return texts;
}

QList<QString> valueTexts(unsigned long capId, const void* buffer, std::size_t bufferSize,
                          std::size_t count, int elementSize) {
    QList<QString> texts;
    if (!buffer || !readableSize(elementSize))
        return texts;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // Example: count 10, 4-byte elements and a 12-byte buffer list only 3 values.
    const std::size_t fitting = qMin(count, bufferSize / std::size_t(elementSize));
    char text[kEnumStringBufferSize];
    for (std::size_t i = 0; i < fitting; ++i) {
        const unsigned long value = readUnsigned(bytes + i * std::size_t(elementSize), elementSize);
        texts.append(QString::fromLatin1(GetEnumString(capId, value, text)));
    }
    return texts;
}

QList<QString> optionListTexts(unsigned long capId, const NkMAIDEnum& record, const void* buffer,
                               std::size_t bufferSize) {
    switch (record.ulType) {
    case kNkMAIDArrayType_PackedString:
        return packedStringTexts(static_cast<const char*>(buffer), bufferSize, record.ulElements);
    case kNkMAIDArrayType_Unsigned:
        return valueTexts(capId, buffer, bufferSize, record.ulElements, record.wPhysicalBytes);
    default:
        qDebug("Unsupported type!");
        return {};
    }
}
