// How the core reports its decoding to its front-end (window, headless command, tests) without
// Qt types. What happens to the frames themselves goes through the frame tap instead.
#pragma once

#include "decoding/frame_type.h"
#include "decoding/telemetry_history.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace takahe::decoding {

class TelemetrySink {
public:
    virtual ~TelemetrySink() = default;

    // One debug-log line, without its CR LF.
    virtual void debugLine(std::string_view line) = 0;
    // The "SRC->DST" address line of the frame being decoded (bytes of the single-byte set).
    virtual void addressDecoded(std::string_view addressLine) = 0;
    // A record was appended and filled; recordNumber (1-based) is the new count of its history.
    // The record stays valid until the next frame is decoded or the history is cleared.
    virtual void recordAppended(FrameType type, std::size_t recordNumber,
                                const TelemetryRecord& record) = 0;
    // A data frame long enough to decode whose type byte names no decoder.
    virtual void frameNotDecoded(std::uint8_t frameTypeByte) = 0;
    // A frame of a type whose history is full was dropped.
    virtual void historyFull(FrameType type) = 0;

    // A data frame was stored into the FrameBuffer (on either road); bytes counts the AX.25
    // bytes. Whether it is long enough to decode is told by the events above.
    virtual void dataFrameStored(std::size_t /*bytes*/) {}
    // False when nobody reads the debug log: the lines are then not built at all, which matters
    // for a long frame, whose hex line is twice its size.
    [[nodiscard]] virtual bool isDebugLogShown() const { return true; }
};

} // namespace takahe::decoding
