// Two states and one loop; no I/O, so the same object serves tests, files and the socket.
#include "acquisition/kiss_deframer.h"

#include "acquisition/kiss_unescape.h"

namespace takahe::acquisition {

KissDeframer::KissDeframer(State start, std::size_t maxFrameBytes)
    : m_start(start), m_state(start), m_maxFrameBytes(maxFrameBytes) {}

void KissDeframer::feed(std::span<const std::uint8_t> bytes, const FrameCallback& onFrame) {
    for (const std::uint8_t byte : bytes) {
        if (byte == Fend) { // a FEND closes one frame and opens the next
            if (m_state == State::Collecting && !m_part.empty()) onFrame(m_part);
            m_part.clear();
            m_state = State::Collecting;
        } else if (m_state == State::Collecting) { // Hunting ignores bytes before a FEND
            if (m_part.size() < m_maxFrameBytes) {
                m_part.push_back(byte);
            } else { // too long: drop it and resynchronise at the next FEND
                m_part.clear();
                m_part.shrink_to_fit();
                m_state = State::Hunting;
                ++m_dropped;
            }
        }
    }
}

void KissDeframer::reset() {
    m_part.clear();
    m_state = m_start;
}

} // namespace takahe::acquisition
