#include "deferreddata.h"

#include <cstring>

#include "maid/maidrecords.h"

namespace maidsim {

namespace {

// Larger buffers than any camera answers with: a client record that asks for
// more is refused by the command anyway, so it is not copied.
constexpr std::size_t kMaxDeferredBytes = std::size_t(256) << 20;
constexpr ULONG kMaxDescriptions = 1u << 16;

} // namespace

DeferredData::DeferredData(ULONG command, ULONG param, ULONG dataType, NKPARAM data)
    : m_client(data) {
    const bool sized = dataType != kNkMAIDDataType_CapInfoPtr || param <= kMaxDescriptions;
    m_recordSize =
        data && sized && maidWritesThroughData(command) ? maidRecordSize(dataType, param) : 0;
    if (m_recordSize == 0)
        return;
    m_record.resize((m_recordSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    std::memcpy(m_record.data(), reinterpret_cast<const void*>(data), m_recordSize);
    if (command != kNkMAIDCommand_CapGetArray)
        return;
    const std::size_t bytes =
        maidRecordBuffer(dataType, m_record.data(), &m_bufferOffset, &m_clientBuffer);
    if (m_bufferOffset == 0)
        return;
    void* staged = nullptr;
    if (m_clientBuffer && bytes > 0 && bytes <= kMaxDeferredBytes) {
        m_buffer.resize(bytes);
        staged = m_buffer.data();
    }
    std::memcpy(reinterpret_cast<char*>(m_record.data()) + m_bufferOffset, &staged, sizeof staged);
}

NKPARAM DeferredData::data() const {
    return active() ? reinterpret_cast<NKPARAM>(m_record.data()) : m_client;
}

void DeferredData::deliver() const {
    if (!active())
        return;
    std::vector<unsigned char> record(m_recordSize);
    std::memcpy(record.data(), m_record.data(), m_recordSize);
    if (m_bufferOffset != 0) {
        // The client's record keeps pointing at the client's own buffer.
        std::memcpy(record.data() + m_bufferOffset, &m_clientBuffer, sizeof m_clientBuffer);
        if (m_clientBuffer && !m_buffer.empty())
            std::memcpy(m_clientBuffer, m_buffer.data(), m_buffer.size());
    }
    std::memcpy(reinterpret_cast<void*>(m_client), record.data(), m_recordSize);
}

} // namespace maidsim
