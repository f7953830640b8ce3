// The live road: reads from a socket go through the de-framer, frames to the FrameHandler.
#pragma once

#include "acquisition/frame_handler.h"
#include "acquisition/kiss_deframer.h"
#include "system/utc_time.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace takahe::acquisition {

class StreamReceiver {
public:
    // clock dates each frame; one reading serves its stamp, its recording and its archiving.
    explicit StreamReceiver(FrameHandler& handler,
                            system::UtcClock clock = system::systemUtcClock());

    // One read of the socket; returns how many frames were accepted, so the caller can
    // refresh its view once per read.
    std::size_t handleStreamChunk(std::span<const std::uint8_t> chunk);

    // Drops a partial frame (a new connection starts clean).
    void reset() { m_deframer.reset(); }

    [[nodiscard]] const KissDeframer& deframer() const noexcept { return m_deframer; }

private:
    FrameHandler& m_handler;
    system::UtcClock m_clock;
    KissDeframer m_deframer{KissDeframer::State::Collecting};
};

} // namespace takahe::acquisition
