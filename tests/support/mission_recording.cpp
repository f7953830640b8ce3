// Passes start a few hours apart with some minutes of spread, as a satellite in low orbit comes
// over one station.
#include "support/mission_recording.h"

#include "system/utc_time.h"
#include "tools/sample_pass.h"

#include <algorithm>
#include <random>

namespace takahe::test {

void forEachMissionFrame(const MissionSettings& settings,
                         const std::function<void(const MissionFrame&)>& visit) {
    std::mt19937_64 random(settings.seed);
    const std::uint64_t dayMs = 86'400'000;
    // Passes are spread evenly over the day. With 6 passes, passGapMs is 14,400,000 (four hours),
    // and each start adds a random offset below a quarter of that, 3,600,000 ms. The max with 1
    // keeps a zero passesPerDay from dividing by zero.
    const std::uint64_t passGapMs = dayMs / std::max<std::size_t>(settings.passesPerDay, 1);
    std::size_t index = 0;
    for (std::size_t pass = 0; index < settings.frameCount; ++pass) {
        const std::uint64_t passStart =
            settings.startMs + pass * passGapMs + random() % (passGapMs / 4);
        const std::string recording = "pass-" + std::to_string(pass) + ".kss";
        // The last pass takes only the frames still owed, so 3000 frames at 300 a pass make ten
        // full passes. Each pass's seed derives from the mission seed and the pass number.
        const tools::SamplePassSettings passSettings{
            std::min(settings.framesPerPass, settings.frameCount - index),
            settings.seed * 1'000'003 + pass, passStart};
        tools::forEachPassFrame(passSettings, [&](std::size_t, std::uint64_t receivedMs,
                                                  std::span<const std::uint8_t> frame) {
            visit({index++, receivedMs, frame, recording});
        });
    }
}

std::string rxTimestampText(std::uint64_t milliseconds) {
    return system::utcText(system::utcTimeOf(static_cast<std::int64_t>(milliseconds)),
                           system::UtcShape::RxTimestamp);
}

} // namespace takahe::test
