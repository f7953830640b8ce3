// The frame layer both roads share: un-escape, date, log, store into the FrameBuffer, dispatch.
#pragma once

#include "context/context.h"
#include "decoding/telemetry_sink.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace takahe::acquisition {

// The shortest data frame that is decoded, in AX.25 bytes (the FrameType byte lies inside it).
inline constexpr std::size_t MinimumAx25Bytes = 45;

class FrameHandler {
public:
    FrameHandler(context::Context& context, decoding::TelemetrySink& sink);

    // One non-empty part that stood between two FENDs of a KISS file.
    void handleFileFrame(std::span<const std::uint8_t> part);

    // One KISS frame from the TCP stream, FENDs already removed. Returns true when it was
    // accepted (at least MinimumAx25Bytes after the command byte): stamped, logged, dispatched.
    bool handleStreamFrame(std::span<const std::uint8_t> frame);

    // Runs the decoder that FrameBuffer[24] names, if any.
    void dispatchFrame();

private:
    void storeFrame(std::span<const std::uint8_t> bytes, std::size_t firstIndex);

    context::Context& m_context;
    decoding::TelemetrySink& m_sink;
    std::vector<std::uint8_t> m_frame; // scratch, reused so the hot path does not allocate
    std::string m_line;
};

} // namespace takahe::acquisition
