// Display texts for the values of the camera's enumerated settings, as the
// host shows them in its option lists.
#ifndef KL_CAPTURE_NIKON_ENUMSTRINGS_H
#define KL_CAPTURE_NIKON_ENUMSTRINGS_H

#include <cstddef>

// Size of the buffer GetEnumString writes: at most 31 characters and a NUL.
constexpr std::size_t kEnumStringBufferSize = 32;

// Writes the text for value of capability capId into buffer (which must hold
// kEnumStringBufferSize bytes; longer texts are cut) and returns buffer.
// A capability without names gives "Undefined String". A null buffer is
// returned as is, with nothing written.
char* GetEnumString(unsigned long capId, unsigned long value, char* buffer);

#endif // KL_CAPTURE_NIKON_ENUMSTRINGS_H
