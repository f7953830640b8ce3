// Frames every two seconds or so, cycling the units with EPS every other frame, as the
// satellite's beacon schedule does; now and then a text timestamp like older modems write.
#include "tools/sample_pass.h"

#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"
#include "decoding/frame_type_table.h"
#include "system/hex_text.h"
#include "tools/pass_model.h"
#include "tools/telemetry_frame_encoder.h"

#include <algorithm>
#include <array>
#include <cctype>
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

// "yyyy-MM-dd HH:mm:ss.fff" of the time, in one of the shapes exports and hand edits take;
// every shape reads back as the same millisecond.
void appendExportTime(std::string& line, std::uint64_t receivedMs, std::size_t i,
                      ExportLineShapes shapes) {
    constexpr std::size_t DateTimeLength = 19; // "yyyy-MM-dd HH:mm:ss"
    std::string time = acquisition::numericTimestampText(receivedMs).substr(0, 23);
    if (shapes == ExportLineShapes::Varied) {
        if (i % 4 == 1) time[10] = 'T';
        if (i % 5 == 2) time += "937"; // microseconds and more are cut off
        if (i % 6 == 5) {              // no trailing zeros, and no fraction at all when it is 0
            while (time.back() == '0') time.pop_back();
            if (time.size() == DateTimeLength + 1) time.pop_back();
        }
        if (i % 4 == 1) time += 'Z';
    }
    line += time;
}

} // namespace

void forEachPassFrame(const SamplePassSettings& settings, const PassFrameVisitor& visit) {
    const std::vector<std::uint64_t> times = frameTimesMs(settings.frameCount, settings.seed);
    const double passSeconds = times.empty() ? 1.0 : static_cast<double>(times.back()) / 1000;
    PassModel model(settings.seed, passSeconds);
    std::array<std::uint16_t, 4> sequences{};
    for (std::size_t i = 0; i < times.size(); ++i) {
        const decoding::FrameType type = BeaconSchedule[i % BeaconSchedule.size()];
        const ChannelValues values = model.sample(type, static_cast<double>(times[i]) / 1000);
        visit(i, settings.startMs + times[i],
              encodeTelemetryFrame(type, values, sequences[decoding::frameTypeSlot(type)]++));
    }
}

std::vector<std::uint8_t> makeSamplePass(const SamplePassSettings& settings) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(settings.frameCount * 120);
    forEachPassFrame(settings, [&bytes](std::size_t i, std::uint64_t receivedMs,
                                        std::span<const std::uint8_t> frame) {
        acquisition::appendKissFrame(bytes, i % TextTimestampEvery == TextTimestampEvery - 1
                                                ? textTimestampFrame(receivedMs)
                                                : acquisition::numericTimestampFrame(receivedMs));
        acquisition::appendKissFrame(bytes, frame);
    });
    return bytes;
}

std::string makeSatnogsExport(const SamplePassSettings& settings, ExportLineShapes shapes) {
    std::string text;
    text.reserve(settings.frameCount * 300);
    forEachPassFrame(settings, [&text, shapes](std::size_t i, std::uint64_t receivedMs,
                                               std::span<const std::uint8_t> frame) {
        const bool isVaried = shapes == ExportLineShapes::Varied;
        appendExportTime(text, receivedMs, i, shapes);
        text += '|';
        const std::size_t hexStart = text.size();
        system::appendHex(text, frame.subspan(1)); // no command byte in an export
        if (isVaried && i % 7 == 3)
            std::transform(text.begin() + static_cast<std::ptrdiff_t>(hexStart), text.end(),
                           text.begin() + static_cast<std::ptrdiff_t>(hexStart),
                           [](char c) { return static_cast<char>(std::tolower(c)); });
        text += isVaried && i % 3 == 0 ? "\r\n" : "\n";
        if (isVaried && i % 11 == 10) text += "\n";
    });
    return text;
}

} // namespace takahe::tools
