// Frames every two seconds or so, cycling the units with EPS every other frame, as the
// satellite's beacon schedule does; now and then a text timestamp like older modems write.
#include "tools/sample_pass.h"

#include "decoding/frame_type.h"
#include "tools/pass_model.h"
#include "tools/telemetry_frame_encoder.h"

#include <array>
#include <random>

namespace takahe::tools {
namespace {

constexpr std::array<decoding::FrameType, 6> BeaconSchedule{
    decoding::FrameType::Eps, decoding::FrameType::Obc, decoding::FrameType::Eps,
    decoding::FrameType::Adb, decoding::FrameType::Eps, decoding::FrameType::Comms};

constexpr std::uint64_t ShortestGapMs = 1500;
constexpr std::uint64_t GapSpreadMs = 1000;
constexpr std::size_t TextTimestampEvery = 25;

// Gaps first, so that the model knows the length of the pass.
std::vector<std::uint64_t> frameTimesMs(std::size_t frameCount, std::uint64_t seed) {
    std::mt19937_64 random(seed ^ 0x9E3779B97F4A7C15U);
    std::vector<std::uint64_t> times;
    times.reserve(frameCount);
    std::uint64_t elapsedMs = 0;
    for (std::size_t i = 0; i < frameCount; ++i) {
        times.push_back(elapsedMs);
        elapsedMs += ShortestGapMs + random() % GapSpreadMs;
    }
    return times;
}

} // namespace

std::vector<std::uint8_t> makeSamplePass(const SamplePassSettings& settings) {
    const std::vector<std::uint64_t> times = frameTimesMs(settings.frameCount, settings.seed);
    const double passSeconds = times.empty() ? 1.0 : static_cast<double>(times.back()) / 1000;
    PassModel model(settings.seed, passSeconds);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(settings.frameCount * 120);
    std::array<std::uint16_t, 4> sequences{};
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::uint64_t stampMs = settings.startMs + times[i];
        appendKissFrame(bytes, i % TextTimestampEvery == TextTimestampEvery - 1
                                   ? textTimestampFrame(stampMs)
                                   : numericTimestampFrame(stampMs));
        const decoding::FrameType type = BeaconSchedule[i % BeaconSchedule.size()];
        const ChannelValues values = model.sample(type, static_cast<double>(times[i]) / 1000);
        appendKissFrame(
            bytes, encodeTelemetryFrame(type, values, sequences[decoding::frameTypeSlot(type)]++));
    }
    return bytes;
}

} // namespace takahe::tools
