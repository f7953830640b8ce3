// Reads arrive in any size; the de-framer joins split frames and separates joined ones. Each
// frame gets one reading of the clock.
#include "acquisition/stream_receiver.h"

#include <utility>

namespace takahe::acquisition {

StreamReceiver::StreamReceiver(FrameHandler& handler, system::UtcClock clock)
    : m_handler(handler), m_clock(std::move(clock)) {}

std::size_t StreamReceiver::handleStreamChunk(std::span<const std::uint8_t> chunk) {
    std::size_t accepted = 0;
    m_deframer.feed(chunk, [this, &accepted](std::span<const std::uint8_t> frame) {
        if (m_handler.handleStreamFrame(frame, m_clock())) ++accepted;
    });
    return accepted;
}

} // namespace takahe::acquisition
