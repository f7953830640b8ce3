// A generated KISS recording of a pass: a timestamp frame ahead of every telemetry frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace takahe::tools {

struct SamplePassSettings {
    std::size_t frameCount = 300; // telemetry frames, timestamp frames not counted
    std::uint64_t seed = 7;
    std::uint64_t startMs = 1'793'714'537'000; // 2026-11-03 14:02:17 UTC
};

// The same settings always give the same bytes.
[[nodiscard]] std::vector<std::uint8_t> makeSamplePass(const SamplePassSettings& settings);

} // namespace takahe::tools
