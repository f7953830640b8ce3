// Reads arrive in any size; the de-framer joins split frames and separates joined ones. Each
// frame gets one reading of the clock, shared by its stamp and whoever observes it.
#include "acquisition/stream_receiver.h"

namespace takahe::acquisition {

StreamReceiver::StreamReceiver(FrameHandler& handler) : m_handler(handler) {}

std::size_t StreamReceiver::handleStreamChunk(std::span<const std::uint8_t> chunk) {
    std::size_t accepted = 0;
    m_deframer.feed(chunk, [this, &accepted](std::span<const std::uint8_t> frame) {
        const auto receivedAt = std::chrono::system_clock::now();
        if (m_observer) m_observer(frame, receivedAt);
        if (m_handler.handleStreamFrame(frame, receivedAt)) ++accepted;
    });
    return accepted;
}

} // namespace takahe::acquisition
