// A generated mission record for the archive's tests and benchmark: passes of about ten minutes
// several times a day, a frame every two seconds or so in each, all four telemetry types, one
// KISS recording per pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace takahe::test {

struct MissionSettings {
    std::size_t frameCount = 3000;
    std::uint64_t seed = 7;
    std::uint64_t startMs = 1'793'714'537'000; // 2026-11-03 14:02:17 UTC
    std::size_t framesPerPass = 300;
    std::size_t passesPerDay = 6;
};

struct MissionFrame {
    std::size_t index;
    std::uint64_t receivedMs;
    std::span<const std::uint8_t> frame; // KISS command byte 0, then the AX.25 frame
    const std::string& recording;        // "pass-<n>.kss", the pass's recording
};

// The same settings always give the same frames and times; times increase.
void forEachMissionFrame(const MissionSettings& settings,
                         const std::function<void(const MissionFrame&)>& visit);

// "yyyy-MM-dd HH:mm:ss.fff UTC", as a numeric timestamp frame dates a frame.
[[nodiscard]] std::string rxTimestampText(std::uint64_t milliseconds);

} // namespace takahe::test
