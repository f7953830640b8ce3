// What every data frame leaves behind for whoever keeps or passes frames on (recording,
// submission, the archive): the frame whole, how it came and how it was dated.
#pragma once

#include "decoding/frame_type.h"
#include "decoding/road.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace takahe::acquisition {

// Valid only during the call that hands it on.
struct ReceivedFrame {
    decoding::Road road;
    std::string_view source;            // the file, "HOST:PORT", the SatNOGS observer
    std::uint8_t commandByte;           // the KISS command byte; 0 for a frame without KISS framing
    std::span<const std::uint8_t> ax25; // the whole AX.25 frame, not cut to the FrameBuffer
    std::string_view rxTimestamp;       // the RxTimestamp the frame is dated with
    // The UTC time rxTimestamp stands for, in milliseconds since 1970: a live frame's arrival
    // (the one clock reading its stamp and its recording come from), a timestamp frame's or an
    // export line's time; none where the RxTimestamp is free text.
    std::optional<std::int64_t> utcMs;
    // Set when the frame is one of the four telemetry types and long enough to go to its
    // decoder (also when a full history then refuses its record).
    std::optional<decoding::FrameType> telemetryType;
    // A demodulated frame that failed its FCS and was mended: how many bits were flipped.
    int repairedBits = 0;
};

class FrameTap {
public:
    virtual ~FrameTap() = default;
    // Every data frame of either road after its decoding: a live frame too short to decode as
    // well, which is neither logged nor shown but was received.
    virtual void frameReceived(const ReceivedFrame& frame) = 0;
};

} // namespace takahe::acquisition
