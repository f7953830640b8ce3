// takahe7-decode's side of submission in the process itself, with a short patience: a file
// decode waits for room while the server takes frames, the live road never waits, and the end
// of a run gives up on an absent server and says what it could not send.
#include "app/decode_submission.h"
#include "support/kiss_frames.h"
#include "support/loopback_http_server.h"
#include "system/utc_time.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace takahe::test {
namespace {

using app::HeadlessSubmission;
using Road = HeadlessSubmission::Road;

// The same instant written two ways: as text and as milliseconds. Each frame below carries both.
constexpr std::string_view FileStamp = "2022-01-22 10:00:05.000 UTC";
const std::int64_t FileMs = system::millisecondsOf({2022, 1, 22, 10, 0, 5, 0});
// Long enough for a loaded machine's server to answer; reached only when something is broken.
constexpr std::chrono::milliseconds ServerPresentPatience = app::SubmissionWait;
// The absent server is given up on after this.
constexpr std::chrono::milliseconds ServerAbsentPatience{100};

// One submission scenario. queueCapacity goes into SidsLimits, frames is how many frames are fed
// in, and expectedFinish is what finish() must return.
struct RoadCase {
    std::string_view name;
    friend void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }
    Road road;
    bool isServerPresent;
    std::size_t queueCapacity;
    int frames;
    std::string_view expectedSummary;
    std::string_view expectedUnsentLine; // "": every frame was answered
    bool expectedFinish;
};

class HeadlessSubmissionRoads : public testing::TestWithParam<RoadCase> {};

TEST_P(HeadlessSubmissionRoads, WaitForTheServerOnlyWhereTheyMay) {
    const RoadCase& c = GetParam();
    LoopbackHttpServer http;
    ASSERT_TRUE(http.isListening());
    // Stopping before any frame is fed means no request can be answered, while url() is still
    // taken from the stopped server.
    if (!c.isServerPresent) http.stop();
    app::DecodeOptions options;
    options.isSubmitWanted = true;
    options.sids = uplink::SidsSettings{http.url(), 43880, "ZL1ABC", -36.8485, 174.7633};
    uplink::SidsLimits limits;
    limits.queueCapacity = c.queueCapacity;
    // Short retry waits keep the absent-server cases quick, since they then turn on the chosen
    // patience.
    limits.firstRetryWait = std::chrono::milliseconds(10);
    limits.longestRetryWait = std::chrono::milliseconds(40);
    std::ostringstream out;
    std::ostringstream errors;
    HeadlessSubmission submission(options, c.road, nullptr, out, errors, limits,
                                  c.isServerPresent ? ServerPresentPatience : ServerAbsentPatience);
    // Construction must report no error before frames are fed.
    ASSERT_EQ(submission.error(), "");

    for (int i = 0; i < c.frames; ++i) {
        // The last argument is the loop index, so each frame in a case is built from a different
        // value.
        const Bytes ax25 = ax25Frame(1, 60, static_cast<std::uint8_t>(i));
        // The frame's road follows the submission's: Live stays Live, and Files frames are marked
        // as coming from a KISS file.
        submission.tap().frameReceived(
            {c.road == Road::Live ? decoding::Road::Live : decoding::Road::KissFile, "source", 0,
             ax25, FileStamp, FileMs, decoding::FrameType::Obc});
    }
    EXPECT_EQ(submission.finish(), c.expectedFinish) << errors.str();

    EXPECT_NE(errors.str().find(c.expectedSummary), std::string::npos) << errors.str();
    // The "could not be submitted" line must appear exactly when expectedUnsentLine is non-empty.
    // When it is empty, the find on the next line always succeeds.
    EXPECT_EQ(errors.str().find("could not be submitted") != std::string::npos,
              !c.expectedUnsentLine.empty())
        << errors.str();
    EXPECT_NE(errors.str().find(c.expectedUnsentLine), std::string::npos) << errors.str();
    EXPECT_EQ(out.str(), "");
    if (c.isServerPresent) {
        // With a server present, the test waits until it has seen one request per frame fed.
        EXPECT_TRUE(http.waitForRequests(static_cast<std::size_t>(c.frames)));
    } else {
        EXPECT_TRUE(http.requests().empty());
    }
}

// Trace of a case with no server, capacity 1 and 3 frames: one frame is queued, two find the queue
// full, and the queued one runs out of time. That gives 3 = 0 + 2 + 1. With capacity 10 and 2
// frames, both are queued and both time out.
INSTANTIATE_TEST_SUITE_P(
    Roads, HeadlessSubmissionRoads,
    testing::Values(
        RoadCase{"FilesWaitForRoomWhileTheServerTakesFrames", Road::Files, true, 1, 5,
                 "Frames submitted: 5\nSubmission failed: 0 (refused by the server 0, queue "
                 "full 0, not sent in time 0)\n",
                 "", true},
        RoadCase{"LiveSendsEveryFrameThatFits", Road::Live, true, 10, 3,
                 "Frames submitted: 3\nSubmission failed: 0 (refused by the server 0, queue "
                 "full 0, not sent in time 0)\n",
                 "", true},
        RoadCase{"LiveDropsWhatFindsTheQueueFull", Road::Live, false, 1, 3,
                 "Frames submitted: 0\nSubmission failed: 3 (refused by the server 0, queue "
                 "full 2, not sent in time 1)\n",
                 "takahe7-decode: 1 frame could not be submitted: ", false},
        RoadCase{"FilesDropOnceTheServerTookNothingForTheirPatience", Road::Files, false, 1, 3,
                 "Frames submitted: 0\nSubmission failed: 3 (refused by the server 0, queue "
                 "full 2, not sent in time 1)\n",
                 "takahe7-decode: 1 frame could not be submitted: ", false},
        RoadCase{"EndOfRunGivesUpOnAnAbsentServer", Road::Files, false, 10, 2,
                 "Frames submitted: 0\nSubmission failed: 2 (refused by the server 0, queue "
                 "full 0, not sent in time 2)\n",
                 "takahe7-decode: 2 frames could not be submitted: ", false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
