// The live road: reads from a socket go through the de-framer, frames to the FrameHandler.
#pragma once

#include "acquisition/frame_handler.h"
#include "acquisition/kiss_deframer.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace takahe::acquisition {

class StreamReceiver {
public:
    explicit StreamReceiver(FrameHandler& handler);

    // One read of the socket; returns how many frames were accepted, so the caller can
    // refresh its view once per read.
    std::size_t handleStreamChunk(std::span<const std::uint8_t> chunk);

    // Drops a partial frame (a new connection starts clean).
    void reset() { m_deframer.reset(); }

    [[nodiscard]] const KissDeframer& deframer() const noexcept { return m_deframer; }

private:
    FrameHandler& m_handler;
    KissDeframer m_deframer{KissDeframer::State::Collecting};
};

} // namespace takahe::acquisition
