// A TelemetrySink and a FrameTap that keep everything they are told, for tests to inspect
// afterwards, and what a recording holds.
#pragma once

#include "acquisition/frame_tap.h"
#include "decoding/telemetry_sink.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace takahe::test {

// A frame the tap was handed, copied out of the call.
struct TappedFrame {
    decoding::Road road;
    std::string source;
    std::uint8_t commandByte;
    std::vector<std::uint8_t> ax25;
    std::string rxTimestamp;
    std::optional<std::int64_t> utcMs;
    std::optional<decoding::FrameType> telemetryType;
};

class RecordingFrameTap final : public acquisition::FrameTap {
public:
    void frameReceived(const acquisition::ReceivedFrame& frame) override {
        frames.push_back({frame.road, std::string(frame.source), frame.commandByte,
                          std::vector<std::uint8_t>(frame.ax25.begin(), frame.ax25.end()),
                          std::string(frame.rxTimestamp), frame.utcMs, frame.telemetryType});
    }
    std::vector<TappedFrame> frames;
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
    bool isLogShown = true;
};

// The data frames of a KISS recording, in its order, as the file road hands them on.
[[nodiscard]] std::vector<TappedFrame> framesOfKissRecording(const std::filesystem::path& path);

} // namespace takahe::test
