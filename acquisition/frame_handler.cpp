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

void writeLiveStamp(std::chrono::system_clock::time_point receivedAt, std::string& stamp) {
    system::writeUtcText(
        system::utcTimeOf(static_cast<std::int64_t>(system::utcMilliseconds(receivedAt))),
        system::UtcShape::Stamp, stamp);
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
        takeTimestampFrame(m_frame, m_context.rxTimestamp);
        return;
    }
    // Whatever its command byte, a file frame is data.
    handleDataFrame(m_frame.front(), std::span<const std::uint8_t>(m_frame).subspan(1));
}

void FrameHandler::handleDatedFrame(std::string_view rxTimestamp,
                                    std::span<const std::uint8_t> ax25) {
    m_context.rxTimestamp.assign(rxTimestamp);
    handleDataFrame(0, ax25);
}

// The command byte lands at index 0 and counts in the logged length, as a file frame's does.
void FrameHandler::handleDataFrame(std::uint8_t commandByte, std::span<const std::uint8_t> ax25) {
    m_context.frameBuffer[0] = commandByte;
    storeFrame(ax25, 1);
    m_sink.dataFrameStored(ax25.size());

    if (m_sink.isDebugLogShown()) {
        m_line = " | len:  | ";
        m_line += std::to_string(1 + ax25.size());
        m_sink.debugLine(m_line);

        m_line = m_context.rxTimestamp;
        m_line += " | ";
        system::appendHex(m_line, ax25);
        m_sink.debugLine(m_line);
    }

    std::optional<decoding::FrameType> telemetryType;
    if (ax25.size() >= MinimumAx25Bytes) telemetryType = dispatchFrame();
    if (m_tap != nullptr)
        m_tap->frameReceived({m_road, m_source, commandByte, ax25, m_context.rxTimestamp,
                              std::nullopt, telemetryType});
}

bool FrameHandler::handleStreamFrame(std::span<const std::uint8_t> frame,
                                     std::chrono::system_clock::time_point receivedAt) {
    kissUnescapeInto(frame, m_frame);
    // The first byte is the KISS command byte; a live stream carries data frames only, so its
    // value is not looked at.
    const std::uint8_t commandByte = m_frame.front();
    const auto ax25 = std::span<const std::uint8_t>(m_frame).subspan(1);
    if (m_frame.size() < 1 + MinimumAx25Bytes) {
        // Not shown, but received: it still goes into the recording and the archive.
        if (m_tap != nullptr) {
            writeLiveStamp(receivedAt, m_liveStamp);
            m_tap->frameReceived({decoding::Road::Live, m_liveSource, commandByte, ax25,
                                  m_liveStamp, receivedAt, std::nullopt});
        }
        return false;
    }

    writeLiveStamp(receivedAt, m_context.rxTimestamp);
    storeFrame(ax25, 1);
    m_sink.dataFrameStored(ax25.size());

    if (m_sink.isDebugLogShown()) {
        m_line = m_context.rxTimestamp;
        m_line += " | ";
        system::appendHex(m_line, ax25);
        m_sink.debugLine(m_line);
    }

    const std::optional<decoding::FrameType> telemetryType = dispatchFrame();
    if (m_tap != nullptr)
        m_tap->frameReceived({decoding::Road::Live, m_liveSource, commandByte, ax25,
                              m_context.rxTimestamp, receivedAt, telemetryType});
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
