// The frame layer both roads share: un-escape, date, log, store into the FrameBuffer, dispatch.
#pragma once

#include "context/context.h"
#include "decoding/telemetry_sink.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::acquisition {

// The shortest data frame that is decoded, in AX.25 bytes (the FrameType byte lies inside it).
inline constexpr std::size_t MinimumAx25Bytes = 45;

class FrameHandler {
public:
    FrameHandler(context::Context& context, decoding::TelemetrySink& sink);

    // One non-empty part that stood between two FENDs of a KISS file.
    void handleFileFrame(std::span<const std::uint8_t> part);

    // An AX.25 frame that comes with its own time of reception and without KISS framing (a
    // line of a SatNOGS export): dated, then logged, stored and decoded exactly as a file's
    // data frame with command byte 0 after a timestamp frame of that time.
    void handleDatedFrame(std::string_view rxTimestamp, std::span<const std::uint8_t> ax25);

    // One KISS frame from the TCP stream, FENDs already removed, received at receivedAt.
    // Returns true when it was accepted (at least MinimumAx25Bytes after the command byte):
    // stamped, logged, dispatched.
    bool handleStreamFrame(
        std::span<const std::uint8_t> frame,
        std::chrono::system_clock::time_point receivedAt = std::chrono::system_clock::now());

    // Runs the decoder that FrameBuffer[24] names, if any; ax25 is the frame stored there.
    void dispatchFrame(std::span<const std::uint8_t> ax25, decoding::FrameOrigin origin);

private:
    void handleDataFrame(std::uint8_t commandByte, std::span<const std::uint8_t> ax25);
    void storeFrame(std::span<const std::uint8_t> bytes, std::size_t firstIndex);

    context::Context& m_context;
    decoding::TelemetrySink& m_sink;
    std::vector<std::uint8_t> m_frame; // scratch, reused so the hot path does not allocate
    std::string m_line;
};

} // namespace takahe::acquisition
