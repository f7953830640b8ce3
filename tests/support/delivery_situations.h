// The ways a KISS server delivers its bytes, written once for every level that receives them:
// the de-framer, the stream receiver, takahe7-decode --connect and the window. Each situation is
// the reads the bytes arrive in and what must come out of them.
#pragma once

#include "decoding/frame_type.h"
#include "support/kiss_frames.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace takahe::test {

// One read of the receiving socket, and how many accepted frames its bytes complete.
struct ServerRead {
    Bytes bytes;
    std::size_t framesAccepted = 0;
};

// A frame the receiver accepts (at least 45 AX.25 bytes once un-escaped): stamped, logged and
// decoded as the telemetry type its type byte names, if any. rowValues is its CSV row after the
// time where the test knows it; empty: the row is only counted.
struct AcceptedFrame {
    Bytes ax25;
    std::optional<decoding::FrameType> decodedAs;
    std::string rowValues;
};

// What one FEND closes: the bytes since the FEND before as they were sent (escaped, the command
// byte first), and the frame the receiver makes of them; none when it is too short and ignored.
struct ClosedFrame {
    Bytes kissBytes;
    std::optional<AcceptedFrame> accepted;
};

struct DeliverySituation {
    std::string name; // letters and digits, fit for a test's name
    std::vector<ServerRead> reads;
    std::vector<ClosedFrame> closedFrames; // in the order their FENDs come
    std::size_t framesTooLong = 0;         // partial frames dropped past 32,767 bytes

    [[nodiscard]] std::vector<AcceptedFrame> acceptedFrames() const;
};

// Failure output names the situation instead of dumping its bytes.
inline void PrintTo(const DeliverySituation& situation, std::ostream* os) {
    *os << situation.name;
}

// Every situation, a frame split between two reads at each of its points among them.
[[nodiscard]] const std::vector<DeliverySituation>& deliverySituations();

} // namespace takahe::test
