// Turns the elements of an enumerated setting, as the module filled them into
// the caller's buffer, into the texts the host lists.
//
// Pure except for the one log line of optionListTexts. The buffer stays the
// caller's; nothing is read outside [buffer, buffer + bufferSize), whatever
// the record's element count or element size claim.
#ifndef KL_CAPTURE_NIKON_OPTIONLIST_H
#define KL_CAPTURE_NIKON_OPTIONLIST_H

#include "maid/maid.h"

#include <QList>
#include <QString>

#include <cstddef>

// Bytes to allocate for the elements of record: element count x element size;
// 0 when either is 0 or the size is negative (nothing to read then).
std::size_t optionBufferSize(const NkMAIDEnum& record);

// Packed strings: NUL-terminated Latin-1 strings filling the first
// dataLength bytes (the record's element count). Empty strings between two
// NULs are listed. A last string without its NUL inside the data is taken up
// to the end of the data, so no value is lost.
QList<QString> packedStringTexts(const char* buffer, std::size_t bufferSize,
                                 std::size_t dataLength);

// Unsigned values: count elements of elementSize bytes each, in the host's
// byte order, each named by GetEnumString(capId, value). Sizes 1, 2, 4 and 8
// are read at their own width; any other size gives an empty list. Elements
// that do not fit wholly in the buffer are not listed.
QList<QString> valueTexts(unsigned long capId, const void* buffer, std::size_t bufferSize,
                          std::size_t count, int elementSize);

// Dispatches on record.ulType over the elements in buffer (not record.pData,
// so the caller decides which memory is read). Another element type logs
// "Unsupported type!" and gives an empty list.
QList<QString> optionListTexts(unsigned long capId, const NkMAIDEnum& record, const void* buffer,
                               std::size_t bufferSize);

#endif // KL_CAPTURE_NIKON_OPTIONLIST_H
