// Which frames both roads hand on beside their decoding, for whoever passes frames on: every
// telemetry frame, whole, with the RxTimestamp it was dated with and the road it came by.
#include "acquisition/frame_handler.h"
#include "acquisition/stream_receiver.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"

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
using takahe::decoding::FrameOrigin;
using takahe::decoding::FrameType;

constexpr std::string_view FileStamp = "2022-01-21 10:15:30.250 UTC";
// "yyyy-MM-dd HH:mm:ss.fff", the live stamp.
constexpr std::size_t LiveStampLength = 23;

struct FrameCase {
    std::string_view name;
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
    Bytes ax25;
    std::optional<FrameType> offeredAs; // nullopt: not handed on
};

class TelemetryOffer : public testing::TestWithParam<std::tuple<FrameOrigin, FrameCase>> {
protected:
    void SetUp() override { context->rxTimestamp = FileStamp; }

    void take(FrameOrigin origin, const Bytes& ax25) {
        if (origin == FrameOrigin::Recorded)
            handler.handleFileFrame(concat({{0x00}, ax25}));
        else
            receiver.handleStreamChunk(kissFrame(ax25));
    }

    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    FrameHandler handler{*context, sink};
    StreamReceiver receiver{handler};
};

TEST_P(TelemetryOffer, HandsOnEveryTelemetryFrameWholeWithItsStampAndRoad) {
    const auto& [origin, c] = GetParam();
    take(origin, c.ax25);

    if (!c.offeredAs) {
        EXPECT_TRUE(sink.receivedTelemetry.empty());
        return;
    }
    ASSERT_EQ(sink.receivedTelemetry.size(), 1U);
    const ReceivedTelemetry& offered = sink.receivedTelemetry.front();
    EXPECT_EQ(offered.type, *c.offeredAs);
    EXPECT_EQ(offered.ax25, c.ax25);
    EXPECT_EQ(offered.origin, origin);
    // The stamp the frame's record carries: the file's, or the clock's at its arrival.
    EXPECT_EQ(offered.rxTimestamp, context->rxTimestamp);
    EXPECT_EQ(offered.rxTimestamp.size(),
              origin == FrameOrigin::Recorded ? FileStamp.size() : LiveStampLength);
}

std::string
offerCaseName(const testing::TestParamInfo<std::tuple<FrameOrigin, FrameCase>>& paramInfo) {
    const bool isFile = std::get<0>(paramInfo.param) == FrameOrigin::Recorded;
    return std::string(isFile ? "File" : "Live") + std::string(std::get<1>(paramInfo.param).name);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TelemetryOffer,
    testing::Combine(
        testing::Values(FrameOrigin::Recorded, FrameOrigin::Live),
        testing::Values(FrameCase{"Obc", obcAx25Frame(1), FrameType::Obc},
                        FrameCase{"Comms", ax25Frame(4, 59), FrameType::Comms},
                        // Longer than the frame buffer: handed on whole, not cut to it.
                        FrameCase{"EpsLongerThanTheBuffer", ax25Frame(2, 300), FrameType::Eps},
                        FrameCase{"UnknownType", ax25Frame(7, 60), std::nullopt},
                        FrameCase{"TooShort", ax25Frame(1, 44), std::nullopt})),
    offerCaseName);

// "Received" counts: a frame that a full history refuses was still heard.
TEST(TelemetryOfferOfAFullHistory, StillHandsTheFrameOn) {
    const auto context = std::make_unique<Context>();
    context->rxTimestamp = FileStamp;
    RecordingSink sink;
    FrameHandler handler(*context, sink);
    const Bytes part = concat({{0x00}, obcAx25Frame(1)});
    for (std::size_t i = 0; i <= decoding::HistoryCapacity; ++i) handler.handleFileFrame(part);

    ASSERT_FALSE(sink.fullHistories.empty());
    EXPECT_EQ(sink.receivedTelemetry.size(), decoding::HistoryCapacity + 1);
}

} // namespace
} // namespace takahe::test
