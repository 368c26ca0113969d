// The module's side of a waited command's data. A wait ends without the
// completion when a step fails, and the caller's data (often a local, or a
// buffer it frees right after) goes away with the caller; a module that
// completes the command later writes, or reads, through whatever pointers it
// was given. So the module gets storage of its own, owned by the command's
// CompletionRecord (shared with the waiter): a copy of the caller's record,
// and of the buffer it points to for a get-array or a set, sized by the data
// type. The waiter copies it back into the caller's memory only when the
// completion came within the wait; otherwise it stays with the record, freed
// when a late completion finally frees the record, or reachable with the
// record to the end of the process. A copy per command is chosen over
// keeping the caller's memory alive because the callers' records are locals
// and buffers of every shape, some reused across calls.
//
// The exception is a buffer the caller lends for good: a get-array into a
// QByteArray (a live-view frame, every request) is filled in place, since a
// frame-sized copy per request costs more than the frame's delivery. The
// command then holds a share of the buffer for as long as it is outstanding,
// and after a wait that ended without the completion the caller lets go of
// its share, so the late write lands in memory only the command still holds.
#ifndef KL_CAPTURE_NIKON_STAGEDDATA_H
#define KL_CAPTURE_NIKON_STAGEDDATA_H

#include "maid/maid.h"

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <vector>

class StagedData {
public:
    // For a command whose data is a pointer the module writes through or may
    // read later; data of a value type, or none, is handed over as it is.
    // With `lent`, the buffer that an array or enumeration record points to
    // is lent's own storage (the caller has sized it to the record) and is
    // filled in place instead of staged.
    StagedData(ULONG command, ULONG param, ULONG dataType, NKPARAM data,
               QByteArray* lent = nullptr);

    // False when no room could be had for the copy: the command must not be
    // issued.
    bool ok() const { return m_ok; }
    // The data argument to give the module.
    NKPARAM data() const;
    // After the completion within the wait: what the module wrote goes into
    // the caller's memory (its record keeps its own buffer pointer).
    void copyBack() const;
    // After a wait that ended without the completion: a lent buffer stays
    // with the command, and the caller's QByteArray is left null.
    void keepWithCommand();

private:
    NKPARAM m_caller = 0;
    bool m_ok = true;
    bool m_written = false;       // the command writes through its data
    std::size_t m_recordSize = 0; // 0: the data is handed over as it is
    std::vector<std::max_align_t> m_record;
    std::size_t m_bufferOffset = 0; // of pData in the record; 0: no buffer
    void* m_callerBuffer = nullptr;
    // Staged, never zero-filled: a get-array overwrites it, a set is given
    // the caller's bytes.
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_bufferBytes = 0; // copied back into m_callerBuffer
    QByteArray* m_lentBy = nullptr; // the caller's; used within its wait only
    QByteArray m_lent; // the command's share of a lent buffer
};

#endif // KL_CAPTURE_NIKON_STAGEDDATA_H
