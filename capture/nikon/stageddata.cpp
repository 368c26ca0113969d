#include "stageddata.h"

#include "maid/maidrecords.h"

#include <cstring>
#include <new>

StagedData::StagedData(ULONG command, ULONG param, ULONG dataType, NKPARAM data,
                       QByteArray* lent)
    : m_caller(data), m_written(maidWritesThroughData(command)) {
    m_recordSize = data ? maidRecordSize(dataType, param) : 0;
    if (m_recordSize == 0)
        return;
    try {
        m_record.resize((m_recordSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
        std::memcpy(m_record.data(), reinterpret_cast<const void*>(data), m_recordSize);
        // A get leaves pData alone, so it gets none; a get-array fills the
        // buffer, a set may read it.
        const std::size_t bytes =
            maidRecordBuffer(dataType, m_record.data(), &m_bufferOffset, &m_callerBuffer);
        if (m_bufferOffset == 0)
            return;
        if (lent && m_callerBuffer) {
            // The record keeps pointing into the lent storage; sharing it
            // moves no byte and keeps it alive while the command is out.
            m_lentBy = lent;
            m_lent = *lent;
            return;
        }
        void* staged = nullptr;
        if (m_callerBuffer && command != kNkMAIDCommand_CapGet) {
            // At least one byte, so that a buffer the caller gave stays a
            // buffer for the module.
            m_bufferBytes = bytes;
            m_buffer.reset(new unsigned char[bytes ? bytes : 1]);
            if (bytes && !m_written)
                std::memcpy(m_buffer.get(), m_callerBuffer, bytes);
            staged = m_buffer.get();
        }
        std::memcpy(reinterpret_cast<char*>(m_record.data()) + m_bufferOffset, &staged,
                    sizeof staged);
    } catch (const std::bad_alloc&) {
        m_ok = false;
    }
}

NKPARAM StagedData::data() const {
    return m_recordSize ? reinterpret_cast<NKPARAM>(m_record.data()) : m_caller;
}

void StagedData::copyBack() const {
    if (!m_written || m_recordSize == 0)
        return;
    auto* caller = reinterpret_cast<unsigned char*>(m_caller);
    const auto* record = reinterpret_cast<const unsigned char*>(m_record.data());
    if (m_bufferOffset == 0) {
        std::memcpy(caller, record, m_recordSize);
        return;
    }
    std::memcpy(caller, record, m_bufferOffset);
    const std::size_t tail = m_bufferOffset + sizeof(void*);
    std::memcpy(caller + tail, record + tail, m_recordSize - tail);
    if (m_bufferBytes)
        std::memcpy(m_callerBuffer, m_buffer.get(), m_bufferBytes);
}

void StagedData::keepWithCommand() {
    if (m_lentBy)
        *m_lentBy = QByteArray();
}
