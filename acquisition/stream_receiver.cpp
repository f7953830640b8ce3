// Reads arrive in any size; the de-framer joins split frames and separates joined ones.
#include "acquisition/stream_receiver.h"

namespace takahe::acquisition {

StreamReceiver::StreamReceiver(FrameHandler& handler) : m_handler(handler) {}

std::size_t StreamReceiver::handleStreamChunk(std::span<const std::uint8_t> chunk) {
    std::size_t accepted = 0;
    m_deframer.feed(chunk, [this, &accepted](std::span<const std::uint8_t> frame) {
        if (m_handler.handleStreamFrame(frame)) ++accepted;
    });
    return accepted;
}

} // namespace takahe::acquisition
