// Both roads end here. The FrameBuffer is zeroed beyond each frame's end, so a field past the
// end of a short frame reads 0 rather than a byte left by an earlier, longer frame.
#include "acquisition/frame_handler.h"

#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"
#include "decoding/frame_decoder.h"
#include "decoding/frame_type_table.h"
#include "system/hex_text.h"
#include "system/utc_time.h"

#include <algorithm>

namespace takahe::acquisition {

FrameHandler::FrameHandler(context::Context& context, decoding::TelemetrySink& sink)
    : m_context(context), m_sink(sink) {}

namespace {

void writeLiveStamp(std::int64_t utcMs, std::string& stamp) {
    system::writeUtcText(system::utcTimeOf(utcMs), system::UtcShape::Stamp, stamp);
}

} // namespace

void FrameHandler::setSource(decoding::Road road, std::string_view source) {
    m_road = road;
    m_source.assign(source);
}

void FrameHandler::setLiveSource(std::string_view source) {
    m_liveSource.assign(source);
}

void FrameHandler::storeFrame(std::span<const std::uint8_t> bytes, std::size_t firstIndex) {
    decoding::FrameBuffer& fb = m_context.frameBuffer;
    const std::size_t stored = std::min(bytes.size(), fb.size() - firstIndex);
    std::copy_n(bytes.begin(), stored, fb.begin() + static_cast<std::ptrdiff_t>(firstIndex));
    std::fill(fb.begin() + static_cast<std::ptrdiff_t>(firstIndex + stored), fb.end(), 0);
}

void FrameHandler::handleFileFrame(std::span<const std::uint8_t> part) {
    kissUnescapeInto(part, m_frame);
    if (m_frame.empty()) return;
    if (m_frame.front() == TimestampCommand) {
        takeTimestampFrame(m_frame, m_context.rxTimestamp, m_context.rxUtcMs);
        return;
    }
    // Whatever its command byte, a file frame is data.
    (void)handleDataFrame(m_frame.front(), std::span<const std::uint8_t>(m_frame).subspan(1),
                          std::nullopt);
}

void FrameHandler::handleDatedFrame(const system::UtcTime& time,
                                    std::span<const std::uint8_t> ax25) {
    system::writeUtcText(time, system::UtcShape::RxTimestamp, m_context.rxTimestamp);
    m_context.rxUtcMs = system::millisecondsOf(time);
    (void)handleDataFrame(0, ax25, std::nullopt);
}

void FrameHandler::handleDemodulatedFrame(std::string_view source, std::int64_t utcMs,
                                          std::span<const std::uint8_t> ax25, int repairedBits) {
    system::writeUtcText(system::utcTimeOf(utcMs), system::UtcShape::RxTimestamp,
                         m_context.rxTimestamp);
    m_context.rxUtcMs = utcMs;
    (void)handleDataFrame(0, ax25, std::nullopt, repairedBits, source);
}

bool FrameHandler::handleStreamFrame(std::span<const std::uint8_t> frame,
                                     std::chrono::system_clock::time_point receivedAt) {
    kissUnescapeInto(frame, m_frame);
    // The first byte is the KISS command byte; a live stream carries data frames only, so its
    // value is not looked at.
    return handleDataFrame(m_frame.front(), std::span<const std::uint8_t>(m_frame).subspan(1),
                           static_cast<std::int64_t>(system::utcMilliseconds(receivedAt)));
}

// A file's command byte lands at index 0 and counts in the logged length; the stream leaves
// index 0 alone.
bool FrameHandler::handleDataFrame(std::uint8_t commandByte, std::span<const std::uint8_t> ax25,
                                   std::optional<std::int64_t> arrivalMs, int repairedBits,
                                   std::optional<std::string_view> ownSource) {
    const bool isStream = arrivalMs.has_value();
    if (isStream && ax25.size() < MinimumAx25Bytes) {
        // Not shown, but received: it still goes into the recording and the archive, with a
        // stamp of its own, the one shown left to the last frame shown.
        if (m_tap != nullptr) {
            writeLiveStamp(*arrivalMs, m_liveStamp);
            m_tap->frameReceived({decoding::Road::Live, m_liveSource, commandByte, ax25,
                                  m_liveStamp, arrivalMs, std::nullopt, 0});
        }
        return false;
    }
    if (isStream) {
        writeLiveStamp(*arrivalMs, m_context.rxTimestamp);
        m_context.rxUtcMs = arrivalMs;
    } else {
        m_context.frameBuffer[0] = commandByte;
    }
    storeFrame(ax25, 1);
    m_sink.dataFrameStored(ax25.size());

    if (m_sink.isDebugLogShown()) {
        if (!isStream) {
            m_line = " | len:  | ";
            m_line += std::to_string(1 + ax25.size());
            m_sink.debugLine(m_line);
        }
        m_line = m_context.rxTimestamp;
        m_line += " | ";
        system::appendHex(m_line, ax25);
        m_sink.debugLine(m_line);
        if (repairedBits > 0) {
            m_line = " | repaired: ";
            m_line += std::to_string(repairedBits);
            m_line += repairedBits == 1 ? " bit flipped to pass the FCS"
                                        : " bits flipped to pass the FCS";
            m_sink.debugLine(m_line);
        }
    }

    std::optional<decoding::FrameType> telemetryType;
    if (ax25.size() >= MinimumAx25Bytes) telemetryType = dispatchFrame();
    if (m_tap != nullptr) {
        const decoding::Road road =
            isStream ? decoding::Road::Live : (ownSource ? decoding::Road::Audio : m_road);
        const std::string_view source =
            isStream ? std::string_view(m_liveSource) : ownSource.value_or(m_source);
        m_tap->frameReceived({road, source, commandByte, ax25, m_context.rxTimestamp,
                              m_context.rxUtcMs, telemetryType, repairedBits});
    }
    return true;
}

std::optional<decoding::FrameType> FrameHandler::dispatchFrame() {
    const std::uint8_t typeByte = m_context.frameBuffer[decoding::FrameTypeIndex];
    const auto type = decoding::frameTypeFromByte(typeByte);
    if (!type) {
        m_sink.frameNotDecoded(typeByte);
        return std::nullopt;
    }
    decoding::decodeFrame(*type, m_context.frameBuffer, m_context.rxTimestamp, m_context.history,
                          m_sink);
    return type;
}

} // namespace takahe::acquisition
