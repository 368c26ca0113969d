// What a command that completes at a later step writes for the client. The
// command runs at its call against this module-owned copy of the client's
// record (and of the buffer a get-array fills), and the copy reaches the
// client's memory only when the completion is delivered, through the
// pointers the client gave at the call: a module may fill the client's
// records whenever it finishes the command, so a client must keep them alive
// until the completion. Value type; the pending completion owns it.
#ifndef MAIDSIM_DEFERREDDATA_H
#define MAIDSIM_DEFERREDDATA_H

#include <cstddef>
#include <vector>

#include "maid/maid.h"

namespace maidsim {

class DeferredData {
public:
    // Copies the client's data of a command that writes through its data
    // pointer; for any other command, or data the module cannot size, the
    // copy is inactive and the command works on the client's memory.
    DeferredData(ULONG command, ULONG param, ULONG dataType, NKPARAM data);

    bool active() const { return !m_record.empty(); }
    // The data argument to run the command with.
    NKPARAM data() const;
    // Writes what the command left in the copy into the client's memory.
    void deliver() const;

private:
    NKPARAM m_client = 0;
    std::size_t m_recordSize = 0;
    std::vector<std::max_align_t> m_record; // the record, aligned for any member
    std::size_t m_bufferOffset = 0;         // of the record's pData; 0: no buffer
    void* m_clientBuffer = nullptr;         // pData as the client gave it
    std::vector<unsigned char> m_buffer;
};

} // namespace maidsim

#endif
