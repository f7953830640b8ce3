// Frames for the archive's tests: owned copies of generated mission frames, and the small
// helpers that open an archive or add a list of frames with a failure message per call.
#pragma once

#include "archive/archive.h"
#include "support/mission_recording.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace takahe::test {

struct OwnedFrame {
    std::vector<std::uint8_t> ax25;
    std::uint8_t kissCommand = 0;
    std::string rxTimestamp;
    std::optional<std::int64_t> utcMs;
    decoding::Road road = decoding::Road::KissFile;
    std::string source;
    int repairedBits = 0;

    [[nodiscard]] archive::ArchivedFrame view() const;
};

// The mission's frames as a KISS file import gives them: RxTimestamp text and its time, the
// pass's recording as source.
[[nodiscard]] std::vector<OwnedFrame> missionFrames(const MissionSettings& settings);

// A short frame of no telemetry type.
[[nodiscard]] OwnedFrame otherFrame(std::int64_t utcMs, std::uint8_t fill);

// Adds each frame and commits; the outcomes in order. Fails the test on an error.
[[nodiscard]] std::vector<archive::AddOutcome> addAll(archive::Archive& store,
                                                      const std::vector<OwnedFrame>& frames);

[[nodiscard]] archive::Archive openOrFail(const std::filesystem::path& path,
                                          const archive::ArchiveOptions& options = {});

} // namespace takahe::test
