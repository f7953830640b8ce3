// What both roads hand the frame tap beside their decoding: every data frame, whole, with the
// RxTimestamp it was dated with, its road and source, and whether it went to a decoder.
#include "acquisition/frame_handler.h"
#include "acquisition/stream_receiver.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"
#include "system/utc_time.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

namespace takahe::test {
namespace {

using takahe::acquisition::FrameHandler;
using takahe::acquisition::StreamReceiver;
using takahe::context::Context;
using takahe::decoding::FrameType;
using takahe::decoding::Road;

constexpr std::string_view FileStamp = "2022-01-21 10:15:30.250 UTC";
constexpr std::int64_t FileMs = 0x0000017E7C224ECA;
// The clock reading of a live frame and the stamp it gives.
const std::chrono::system_clock::time_point LiveTime =
    std::chrono::sys_days{std::chrono::year{2026} / 11 / 3} + std::chrono::hours(14) +
    std::chrono::milliseconds(2017);
constexpr std::string_view LiveStamp = "2026-11-03 14:00:02.017";
const std::int64_t LiveMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(LiveTime.time_since_epoch()).count();

struct FrameCase {
    std::string_view name;
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
    Bytes ax25;
    std::optional<FrameType> telemetryType; // nullopt: no decoder took it
};

class FrameTapOfRoad : public testing::TestWithParam<std::tuple<Road, FrameCase>> {
protected:
    void SetUp() override {
        context->rxTimestamp = FileStamp;
        context->rxUtcMs = FileMs;
        handler.setTap(&tap);
        handler.setSource(Road::KissFile, "/passes/pass.kss");
        handler.setLiveSource("127.0.0.1:8001");
    }

    void take(Road road, const Bytes& ax25) {
        if (road == Road::KissFile)
            handler.handleFileFrame(concat({{0x00}, ax25}));
        else
            receiver.handleStreamChunk(kissFrame(ax25));
    }

    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    RecordingFrameTap tap;
    FrameHandler handler{*context, sink};
    StreamReceiver receiver{handler, [] { return LiveTime; }};
};

TEST_P(FrameTapOfRoad, HandsOnEveryDataFrameWholeWithItsStampAndRoad) {
    const auto& [road, c] = GetParam();
    take(road, c.ax25);

    ASSERT_EQ(tap.frames.size(), 1U);
    const TappedFrame& frame = tap.frames.front();
    EXPECT_EQ(frame.road, road);
    EXPECT_EQ(frame.source, road == Road::Live ? "127.0.0.1:8001" : "/passes/pass.kss");
    EXPECT_EQ(frame.commandByte, 0);
    EXPECT_EQ(frame.ax25, c.ax25);
    EXPECT_EQ(frame.telemetryType, c.telemetryType);
    // The file's stamp, or the clock's at the frame's arrival, even for a frame too short to
    // be shown.
    EXPECT_EQ(frame.rxTimestamp, road == Road::Live ? LiveStamp : FileStamp);
    EXPECT_EQ(frame.utcMs, road == Road::Live ? LiveMs : FileMs);
}

std::string tapCaseName(const testing::TestParamInfo<std::tuple<Road, FrameCase>>& paramInfo) {
    const bool isFile = std::get<0>(paramInfo.param) == Road::KissFile;
    return std::string(isFile ? "File" : "Live") + std::string(std::get<1>(paramInfo.param).name);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTapOfRoad,
    testing::Combine(
        testing::Values(Road::KissFile, Road::Live),
        testing::Values(FrameCase{"Obc", obcAx25Frame(1), FrameType::Obc},
                        FrameCase{"Comms", ax25Frame(4, 59), FrameType::Comms},
                        // Longer than the frame buffer: handed on whole, not cut to it.
                        FrameCase{"EpsLongerThanTheBuffer", ax25Frame(2, 300), FrameType::Eps},
                        FrameCase{"UnknownType", ax25Frame(7, 60), std::nullopt},
                        FrameCase{"TooShort", ax25Frame(1, 44), std::nullopt},
                        FrameCase{"CommandByteAlone", {}, std::nullopt})),
    tapCaseName);

// A frame that a full history refuses was still received, and went to its decoder.
TEST(FrameTapOfAFullHistory, StillHandsTheFrameOnAsTelemetry) {
    const auto context = std::make_unique<Context>();
    context->rxTimestamp = FileStamp;
    RecordingSink sink;
    RecordingFrameTap tap;
    FrameHandler handler(*context, sink);
    handler.setTap(&tap);
    const Bytes part = concat({{0x00}, obcAx25Frame(1)});
    for (std::size_t i = 0; i <= decoding::HistoryCapacity; ++i) handler.handleFileFrame(part);

    ASSERT_FALSE(sink.fullHistories.empty());
    ASSERT_EQ(tap.frames.size(), decoding::HistoryCapacity + 1);
    EXPECT_EQ(tap.frames.back().telemetryType, FrameType::Obc);
}

// Timestamp frames date the frames that follow, with their time as a value where the text is
// one; they are no data and are not handed on. A SatNOGS line's frame comes dated and without a
// command byte.
TEST(FrameTapOfDatedFrames, TakesTheirStampTimeAndSource) {
    const auto context = std::make_unique<Context>();
    RecordingSink sink;
    RecordingFrameTap tap;
    FrameHandler handler(*context, sink);
    handler.setTap(&tap);
    handler.setSource(Road::KissFile, "/passes/pass.kss");
    handler.handleFileFrame(timestampPart("2022-01-21 10:15:30.250 UTC"));
    handler.handleFileFrame(concat({{0x00}, obcAx25Frame(1)}));
    handler.handleFileFrame(timestampPart("pass of 3 November 2026 UTC"));
    handler.handleFileFrame(concat({{0x00}, obcAx25Frame(1)}));
    handler.setSource(Road::SatnogsDb, "ZL1ABC-RF82");
    const system::UtcTime lineTime{2026, 11, 3, 14, 2, 17, 0};
    handler.handleDatedFrame(lineTime, obcAx25Frame(2));

    ASSERT_EQ(tap.frames.size(), 3U);
    EXPECT_EQ(tap.frames[0].rxTimestamp, FileStamp);
    EXPECT_EQ(tap.frames[0].utcMs, FileMs);
    EXPECT_EQ(tap.frames[1].rxTimestamp, "pass of 3 November 2026 UTC");
    EXPECT_EQ(tap.frames[1].utcMs, std::nullopt) << "free text stands for no time";
    EXPECT_EQ(tap.frames[2].road, Road::SatnogsDb);
    EXPECT_EQ(tap.frames[2].source, "ZL1ABC-RF82");
    EXPECT_EQ(tap.frames[2].rxTimestamp, "2026-11-03 14:02:17.000 UTC");
    EXPECT_EQ(tap.frames[2].utcMs, system::millisecondsOf(lineTime));
    EXPECT_EQ(tap.frames[2].telemetryType, FrameType::Obc);
}

} // namespace
} // namespace takahe::test
