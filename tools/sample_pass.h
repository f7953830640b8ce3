// A generated recording of a pass: a timestamp frame ahead of every telemetry frame, as a KISS
// file, or the same frames with the same times as a SatNOGS DB frame export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace takahe::tools {

struct SamplePassSettings {
    std::size_t frameCount = 300; // telemetry frames, timestamp frames not counted
    std::uint64_t seed = 7;
    std::uint64_t startMs = 1'793'714'537'000; // 2026-11-03 14:02:17 UTC
};

// Called for each telemetry frame of the pass in order: its index, its UTC time of reception
// and the frame (KISS command byte 0, then the AX.25 frame), unescaped.
using PassFrameVisitor = std::function<void(std::size_t index, std::uint64_t receivedMs,
                                            std::span<const std::uint8_t> frame)>;

// The same settings always give the same frames and times.
void forEachPassFrame(const SamplePassSettings& settings, const PassFrameVisitor& visit);

// The same settings always give the same bytes.
[[nodiscard]] std::vector<std::uint8_t> makeSamplePass(const SamplePassSettings& settings);

enum class ExportLineShapes : std::uint8_t {
    Plain,  // "yyyy-MM-dd HH:mm:ss.fff|HEX", upper-case hex, LF
    Varied, // also "T" and "Z", longer and shorter fractions, lower-case hex, CR LF, blank lines
};

// The pass as a SatNOGS DB frame export, one line per telemetry frame, dated as the KISS file
// of the same settings dates it.
[[nodiscard]] std::string makeSatnogsExport(const SamplePassSettings& settings,
                                            ExportLineShapes shapes = ExportLineShapes::Plain);

} // namespace takahe::tools
