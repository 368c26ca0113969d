// Decodes an option list from any record fields over any buffer, and checks
// the texts against a plain reading of the same bytes: packed strings split at
// their NULs within the data, values read at their own width and named by the
// value-name rules, never more elements than wholly fit. The buffer is a
// block of exactly its size, so a read past it is caught by the address
// sanitizer whatever count or element size the record claims.
//
// Input: byte 0 the element type (0 packed strings, 1 unsigned values, else
// taken as the raw type), bytes 1..4 the element count and 5..6 the element
// size (big endian, the size signed), byte 7 picks the capability among those
// with value names (0xFF: bytes 8..11 give it raw); the rest is the buffer.

#include "enumstrings.h"
#include "enumstringtable.h"
#include "optionlist.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "option list decoding: %s\n", what);
        std::abort();
    }
}

quint32 be32(const uint8_t* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// Strings as a reader of the packed form expects them: split at every NUL of
// the data, with no empty string after a final NUL.
QList<QString> referenceStrings(const char* buffer, size_t end)
{
    QList<QString> texts;
    const QList<QByteArray> parts = QByteArray(buffer, int(end)).split('\0');
    for (int i = 0; i < parts.size(); ++i) {
        if (i == parts.size() - 1 && parts[i].isEmpty())
            break;
        texts << QString::fromLatin1(parts[i]);
    }
    return texts;
}

QList<QString> referenceValues(unsigned long capId, const uint8_t* buffer, size_t bufferSize,
                               size_t count, int elementSize)
{
    QList<QString> texts;
    if (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8)
        return texts;
    char text[kEnumStringBufferSize];
    for (size_t i = 0; i < count && (i + 1) * size_t(elementSize) <= bufferSize; ++i) {
        quint64 value = 0;
        const uint8_t* p = buffer + i * size_t(elementSize);
        switch (elementSize) {
        case 1: value = p[0]; break;
        case 2: { quint16 v; std::memcpy(&v, p, 2); value = v; break; }
        case 4: { quint32 v; std::memcpy(&v, p, 4); value = v; break; }
        default: std::memcpy(&value, p, 8); break;
        }
        texts << QString::fromLatin1(GetEnumString(capId, static_cast<unsigned long>(value), text));
    }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Millions of inputs: the decoder's log lines would only slow the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtFatalMsg)
            std::abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 12;
    if (size < kHeader)
        return 0;
    NkMAIDEnum record{};
    record.ulType = data[0] == 0   ? ULONG(kNkMAIDArrayType_PackedString)
                    : data[0] == 1 ? ULONG(kNkMAIDArrayType_Unsigned)
                                   : ULONG(data[0]);
    record.ulElements = be32(data + 1);
    record.wPhysicalBytes = SWORD(quint16(data[5] << 8 | data[6]));
    const unsigned long capId =
        data[7] == 0xFF ? be32(data + 8) : kEnumStringRules[data[7] % kEnumStringRuleCount].capId;

    const size_t bufferSize = size - kHeader;
    std::unique_ptr<uint8_t[]> block(new uint8_t[bufferSize ? bufferSize : 1]);
    if (bufferSize)
        std::memcpy(block.get(), data + kHeader, bufferSize);
    const uint8_t* buffer = bufferSize ? block.get() : block.get() + 1;
    const char* chars = reinterpret_cast<const char*>(buffer);

    const size_t expectedSize = record.wPhysicalBytes > 0
                                    ? size_t(record.ulElements) * size_t(record.wPhysicalBytes)
                                    : 0;
    check(optionBufferSize(record) == expectedSize, "buffer size for the record");

    const QList<QString> strings = packedStringTexts(chars, bufferSize, record.ulElements);
    check(strings == referenceStrings(chars, qMin(bufferSize, size_t(record.ulElements))),
          "packed strings");
    check(packedStringTexts(nullptr, bufferSize, record.ulElements).isEmpty(), "strings from no buffer");

    const QList<QString> values =
        valueTexts(capId, buffer, bufferSize, record.ulElements, record.wPhysicalBytes);
    check(values == referenceValues(capId, buffer, bufferSize, record.ulElements, record.wPhysicalBytes),
          "value names");
    for (const QString& text : values)
        check(text.size() < int(kEnumStringBufferSize), "a value name longer than its buffer");
    check(valueTexts(capId, nullptr, bufferSize, record.ulElements, record.wPhysicalBytes).isEmpty(),
          "values from no buffer");

    const QList<QString> listed = optionListTexts(capId, record, buffer, bufferSize);
    if (record.ulType == kNkMAIDArrayType_PackedString)
        check(listed == strings, "listed packed strings");
    else if (record.ulType == kNkMAIDArrayType_Unsigned)
        check(listed == values, "listed values");
    else
        check(listed.isEmpty(), "texts for an unsupported element type");
    return 0;
}
