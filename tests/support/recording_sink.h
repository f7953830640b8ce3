// A TelemetrySink that keeps everything it is told, for tests to inspect afterwards.
#pragma once

#include "decoding/telemetry_sink.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace takahe::test {

// One frame handed on for whoever passes frames on.
struct ReceivedTelemetry {
    decoding::FrameType type;
    std::vector<std::uint8_t> ax25;
    std::string rxTimestamp;
    decoding::FrameOrigin origin;
};

class RecordingSink final : public decoding::TelemetrySink {
public:
    void debugLine(std::string_view line) override { debugLines.emplace_back(line); }
    void addressDecoded(std::string_view addressLine) override {
        addressLines.emplace_back(addressLine);
    }
    void recordAppended(decoding::FrameType type, std::size_t recordNumber,
                        const decoding::TelemetryRecord& /*record*/) override {
        appendedRecords.emplace_back(type, recordNumber);
    }
    void frameNotDecoded(std::uint8_t frameTypeByte) override {
        notDecodedTypes.push_back(frameTypeByte);
    }
    void historyFull(decoding::FrameType type) override { fullHistories.push_back(type); }
    void dataFrameStored(std::size_t bytes) override { storedFrameBytes.push_back(bytes); }
    void telemetryFrameReceived(decoding::FrameType type, std::span<const std::uint8_t> ax25,
                                std::string_view rxTimestamp,
                                decoding::FrameOrigin origin) override {
        receivedTelemetry.push_back({type, std::vector<std::uint8_t>(ax25.begin(), ax25.end()),
                                     std::string(rxTimestamp), origin});
    }
    [[nodiscard]] bool isDebugLogShown() const override { return isLogShown; }

    // True when nothing at all was reported.
    [[nodiscard]] bool isSilent() const noexcept {
        return debugLines.empty() && addressLines.empty() && appendedRecords.empty() &&
               notDecodedTypes.empty() && fullHistories.empty();
    }

    std::vector<std::string> debugLines;
    std::vector<std::string> addressLines;
    std::vector<std::pair<decoding::FrameType, std::size_t>> appendedRecords;
    std::vector<std::uint8_t> notDecodedTypes;
    std::vector<decoding::FrameType> fullHistories;
    std::vector<std::size_t> storedFrameBytes; // AX.25 bytes of each data frame stored
    std::vector<ReceivedTelemetry> receivedTelemetry;
    bool isLogShown = true;
};

} // namespace takahe::test
