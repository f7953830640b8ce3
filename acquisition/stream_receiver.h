// The live road: reads from a socket go through the de-framer, frames to the FrameHandler.
#pragma once

#include "acquisition/frame_handler.h"
#include "acquisition/kiss_deframer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

namespace takahe::acquisition {

class StreamReceiver {
public:
    // Sees every frame the de-framer hands on, decodable or not, still KISS-escaped, with the
    // clock reading its reception time is stamped from; the span is valid only during the call.
    using FrameObserver = std::function<void(std::span<const std::uint8_t> frame,
                                             std::chrono::system_clock::time_point receivedAt)>;

    explicit StreamReceiver(FrameHandler& handler);

    // One read of the socket; returns how many frames were accepted, so the caller can
    // refresh its view once per read.
    std::size_t handleStreamChunk(std::span<const std::uint8_t> chunk);

    // Called ahead of the frame's decoding, so a recording holds the frame even if decoding
    // goes wrong. Null: nobody watches.
    void setFrameObserver(FrameObserver observer) { m_observer = std::move(observer); }

    // Drops a partial frame (a new connection starts clean).
    void reset() { m_deframer.reset(); }

    [[nodiscard]] const KissDeframer& deframer() const noexcept { return m_deframer; }

private:
    FrameHandler& m_handler;
    KissDeframer m_deframer{KissDeframer::State::Collecting};
    FrameObserver m_observer;
};

} // namespace takahe::acquisition
