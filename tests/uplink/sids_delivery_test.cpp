// The delivery policy driven answer by answer with a scripted transport and a clock that jumps
// to each retry: what is sent in which order, how long each retry waits, what is counted,
// dropped and reported. No server, no thread, no real wait.
#include "scripted_transport.h"
#include "uplink/sids_delivery.h"

#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono_literals;
using uplink::DeliveryStep;
using uplink::HttpResponse;
using uplink::SidsCounts;
using uplink::SidsDelivery;
using uplink::SidsLimits;
using uplink::SteadyTime;

// Every delivery in these tests is built for this URL, and the head request is expected to carry
// it unchanged.
constexpr std::string_view ServerUrl = "https://sids.example.org/api/telemetry/";
// Each run's clock starts one hour past the steady clock's zero, so a wait is the exact difference
// between a retry time and this point.
const SteadyTime Start = SteadyTime{} + 1h;

// The bodies are numbered from zero, so the order and repetition of attempts can be read straight
// off the sent list.
std::vector<std::string> numberedBodies(int count) {
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) bodies.push_back("frame=" + std::to_string(i));
    return bodies;
}

// What one scripted run produced, kept so that a case can compare every part of it at once.
struct DeliveryRun {
    std::vector<std::string> sent;  // the body of every attempt, in order
    std::vector<long long> waitsMs; // each wait before a retry
    SidsCounts counts;
    // The reports are taken once at the end of the run, so they hold every report the whole run
    // raised.
    std::vector<std::string> reports;
};

// Sends until nothing is queued, jumping the clock to each retry.
DeliveryRun deliverAll(const std::vector<std::string>& bodies, std::vector<HttpResponse> script,
                       const SidsLimits& limits = {}) {
    SidsDelivery delivery(std::string(ServerUrl), limits);
    for (const std::string& body : bodies) EXPECT_TRUE(delivery.offer(body));
    ScriptedTransport transport(std::move(script));
    DeliveryRun run;
    SteadyTime now = Start;
    // The bound of 1000 steps makes a policy that never reaches WaitForFrames end the test with a
    // mismatch instead of hanging it.
    for (int step = 0; step < 1000; ++step) {
        const uplink::NextDelivery next = delivery.next(now);
        if (next.step == DeliveryStep::WaitForFrames) break;
        // A retry is never slept out: its wait is recorded in milliseconds and the clock jumps
        // straight to the retry time, so the next call to next() finds the head due.
        if (next.step == DeliveryStep::WaitForRetry) {
            run.waitsMs.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(next.retryAt - now).count());
            now = next.retryAt;
            continue;
        }
        // The head goes to the transport, and its answer is handed back stamped with the same
        // time, because no time passes during an exchange here.
        delivery.answered(transport.perform(delivery.headRequest()), now);
    }
    run.sent = transport.bodies();
    run.counts = delivery.counts();
    run.reports = delivery.takeReports();
    return run;
}

// One scripted run and everything it must produce. The field order matters because each case below
// fills the fields by position, from name to reports.
struct DeliveryCase {
    std::string_view name;
    // PrintTo lets the test framework print a case by its name alone.
    friend void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }
    int bodies;
    // Once this script is used up, the scripted transport answers 200 OK to every further attempt.
    std::vector<HttpResponse> script; // then 200 OK
    std::vector<std::string> sent;
    std::vector<long long> waitsMs;
    SidsCounts counts;
    std::vector<std::string> reports;
};

class SidsDeliveryAnswers : public testing::TestWithParam<DeliveryCase> {};

TEST_P(SidsDeliveryAnswers, DecideWhatIsSentNextAndAfterWhichWait) {
    const DeliveryCase& c = GetParam();
    const DeliveryRun run = deliverAll(numberedBodies(c.bodies), c.script);
    EXPECT_EQ(run.sent, c.sent);
    EXPECT_EQ(run.waitsMs, c.waitsMs);
    EXPECT_EQ(run.counts, c.counts);
    EXPECT_EQ(run.reports, c.reports);
}

// A 503 without Retry-After, so the policy's own backoff decides the wait.
const HttpResponse Unavailable = answer(503, "503 Service Unavailable");
// A transport failure with no HTTP answer at all, which is retried like a server error and whose
// text becomes the waiting reason.
const HttpResponse NoConnection = failure("Failed to connect to sids.example.org port 443");

// With the default limits, the first retry waits 1000 ms and each wait doubles up to 60000 ms. A
// success or a refusal starts the waits again at 1000 ms. A Retry-After replaces one wait and is
// capped at the longest wait, so 3600 s becomes 60000 ms. A Retry-After of zero records no wait at
// all, since the head is due again at once. Any answer that is neither a success nor a retryable
// status is a refusal. A refusal drops the body, counts it, and reports it once for each distinct
// trimmed first line of the answer body.
INSTANTIATE_TEST_SUITE_P(
    Script, SidsDeliveryAnswers,
    testing::Values(
        DeliveryCase{
            "EachBodyOnceInOrder", 3, {}, {"frame=0", "frame=1", "frame=2"}, {}, {.sent = 3}, {}},
        DeliveryCase{"ServiceUnavailableRetriesTheSameBody",
                     2,
                     {Unavailable},
                     {"frame=0", "frame=0", "frame=1"},
                     {1000},
                     {.sent = 2},
                     {}},
        DeliveryCase{"ServerErrorsBackOffDoubling",
                     1,
                     {answer(500, "500 Internal Server Error"), answer(502, "502 Bad Gateway")},
                     {"frame=0", "frame=0", "frame=0"},
                     {1000, 2000},
                     {.sent = 1},
                     {}},
        DeliveryCase{"RequestTimeoutRetried",
                     1,
                     {answer(408, "408 Request Timeout")},
                     {"frame=0", "frame=0"},
                     {1000},
                     {.sent = 1},
                     {}},
        DeliveryCase{"TooEarlyRetried",
                     1,
                     {answer(425, "425 Too Early")},
                     {"frame=0", "frame=0"},
                     {1000},
                     {.sent = 1},
                     {}},
        DeliveryCase{"RetryAfterDecidesTheWait",
                     1,
                     {answer(429, "429 Too Many Requests", "slow down", 7s)},
                     {"frame=0", "frame=0"},
                     {7000},
                     {.sent = 1},
                     {}},
        DeliveryCase{"RetryAfterZeroRetriesAtOnce",
                     1,
                     {answer(429, "429 Too Many Requests", "", 0s)},
                     {"frame=0", "frame=0"},
                     {},
                     {.sent = 1},
                     {}},
        DeliveryCase{"RetryAfterCappedAtTheLongestWait",
                     1,
                     {answer(503, "503 Service Unavailable", "", 3600s)},
                     {"frame=0", "frame=0"},
                     {60000},
                     {.sent = 1},
                     {}},
        // The server's advice replaces one step of the backoff; the next failure without
        // advice waits the step after it.
        DeliveryCase{"RetryAfterStillMovesTheBackoffOn",
                     1,
                     {answer(503, "503 Service Unavailable", "", 5s), Unavailable},
                     {"frame=0", "frame=0", "frame=0"},
                     {5000, 2000},
                     {.sent = 1},
                     {}},
        DeliveryCase{"WaitsStopGrowingAtTheirCap",
                     1,
                     std::vector<HttpResponse>(9, NoConnection),
                     std::vector<std::string>(10, "frame=0"),
                     {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000},
                     {.sent = 1},
                     {}},
        DeliveryCase{"SuccessStartsTheWaitsAgain",
                     2,
                     {NoConnection, NoConnection, answer(201, "201 Created"), NoConnection},
                     {"frame=0", "frame=0", "frame=0", "frame=1", "frame=1"},
                     {1000, 2000, 1000},
                     {.sent = 2},
                     {}},
        DeliveryCase{"RefusalStartsTheWaitsAgain",
                     2,
                     {NoConnection, NoConnection, answer(400, "400 Bad Request"), NoConnection},
                     {"frame=0", "frame=0", "frame=0", "frame=1", "frame=1"},
                     {1000, 2000, 1000},
                     {.sent = 1, .refused = 1},
                     {"server refused a frame: 400 Bad Request"}},
        // Each body once: a refusal is not retried, the next body still goes, and a reason
        // already reported (the first line of the answer decides) is only counted.
        DeliveryCase{
            "RefusalsDropTheBodyAndAreReportedOncePerReason",
            5,
            {answer(400, "400 Bad Request", "frame: not hex\nsecond line"), answer(200, "200 OK"),
             answer(400, "400 Bad Request", "\r\n  frame: not hex  \nother"),
             answer(422, "422 Unprocessable Entity"), answer(404, "404")},
            numberedBodies(5),
            {},
            {.sent = 1, .refused = 4},
            {"server refused a frame: 400 Bad Request: frame: not hex",
             "server refused a frame: 422 Unprocessable Entity", "server refused a frame: 404"}},
        DeliveryCase{"AnswerNeitherSuccessNorRetryIsARefusal",
                     1,
                     {answer(301, "301 Moved Permanently")},
                     {"frame=0"},
                     {},
                     {.refused = 1},
                     {"server refused a frame: 301 Moved Permanently"}},
        DeliveryCase{"ControlCharactersOfAnAnswerNeverReachAReport",
                     1,
                     {answer(400, "400 Bad Request", "bad\x1b[31m frame\tnow")},
                     {"frame=0"},
                     {},
                     {.refused = 1},
                     {"server refused a frame: 400 Bad Request: bad [31m frame now"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The run has MostRefusalReports plus five refusals, each with a different reason. All of them are
// counted, but only the first MostRefusalReports are reported. The last expected report, reason
// 19, ties that cap to twenty.
TEST(SidsDelivery, ReportsOnlySoManyDistinctRefusals) {
    std::vector<HttpResponse> script;
    for (std::size_t i = 0; i < uplink::MostRefusalReports + 5; ++i)
        script.push_back(answer(400, "400 Bad Request", "reason " + std::to_string(i)));
    const DeliveryRun run = deliverAll(numberedBodies(static_cast<int>(script.size())), script);
    EXPECT_EQ(run.counts.refused, script.size());
    ASSERT_EQ(run.reports.size(), uplink::MostRefusalReports);
    EXPECT_EQ(run.reports.back(), "server refused a frame: 400 Bad Request: reason 19");
}

// The head request is a form POST of the oldest queued body, which stays queued after
// headRequest(). Redirects are followed, and the request carries 4096 in mostBodyBytes.
TEST(SidsDelivery, HeadIsAFormPostThatMayBeRedirected) {
    SidsDelivery delivery(std::string(ServerUrl), {});
    ASSERT_TRUE(delivery.offer("noradID=1&frame=AB"));
    ASSERT_TRUE(delivery.offer("noradID=1&frame=CD"));
    const uplink::HttpRequest request = delivery.headRequest();
    EXPECT_EQ(request.method, uplink::HttpMethod::Post);
    EXPECT_EQ(request.url, ServerUrl);
    EXPECT_EQ(request.headerLines,
              std::vector<std::string>{"Content-Type: application/x-www-form-urlencoded"});
    EXPECT_EQ(request.body, "noradID=1&frame=AB");
    EXPECT_TRUE(request.isRedirectFollowed);
    EXPECT_EQ(request.mostBodyBytes, 4096U);
}

// Why the head waits is shown while it waits, and only then.
TEST(SidsDelivery, WaitingReasonNamesWhyTheHeadWaits) {
    // The reason follows the latest answer. A transport failure gives its failure text, a
    // retryable HTTP answer gives its status text, and a success clears the reason.
    SidsDelivery delivery(std::string(ServerUrl), {});
    ASSERT_TRUE(delivery.offer("frame=0"));
    delivery.answered(NoConnection, Start);
    EXPECT_EQ(delivery.waitingReason(), "Failed to connect to sids.example.org port 443");
    // The answers are stamped at the retry times the backoff gives, first Start plus 1 s and then
    // Start plus 3 s, after waits of 1 s and 2 s.
    delivery.answered(Unavailable, Start + 1s);
    EXPECT_EQ(delivery.waitingReason(), "503 Service Unavailable");
    delivery.answered(answer(200, "200 OK"), Start + 3s);
    EXPECT_EQ(delivery.waitingReason(), "");
}

// next() gives WaitForFrames while the queue is empty, and SendHead as soon as a body is queued.
TEST(SidsDelivery, RetryNowCutsAWaitButNotTheWaitOfALaterFailure) {
    SidsDelivery delivery(std::string(ServerUrl), {});
    EXPECT_EQ(delivery.next(Start).step, DeliveryStep::WaitForFrames);
    ASSERT_TRUE(delivery.offer("frame=0"));
    EXPECT_EQ(delivery.next(Start).step, DeliveryStep::SendHead);

    delivery.answered(NoConnection, Start);
    // The first failure puts the head off by the first wait, 1 s.
    EXPECT_EQ(delivery.next(Start), (uplink::NextDelivery{DeliveryStep::WaitForRetry, Start + 1s}));
    // retryNow() makes the head due at once, at the same clock time.
    delivery.retryNow();
    EXPECT_EQ(delivery.next(Start).step, DeliveryStep::SendHead);

    // Asked for while the attempt was on its way: the failure's wait still holds.
    delivery.retryNow();
    // The earlier retryNow() came before this failure, so it does not cut the new wait. That wait
    // is 2 s, because the cut retry still moved the backoff on by a step.
    delivery.answered(NoConnection, Start);
    EXPECT_EQ(delivery.next(Start), (uplink::NextDelivery{DeliveryStep::WaitForRetry, Start + 2s}));
    EXPECT_EQ(delivery.next(Start + 2s).step, DeliveryStep::SendHead);
}

// A Stopped outcome is neither a success nor a failure. The head stays queued, nothing is counted,
// no wait is set, and no reason is shown.
TEST(SidsDelivery, StoppedExchangeLeavesTheHeadInPlace) {
    SidsDelivery delivery(std::string(ServerUrl), {});
    ASSERT_TRUE(delivery.offer("frame=0"));
    delivery.answered(heldUntilStopped(), Start);
    EXPECT_EQ(delivery.counts(), (SidsCounts{.queued = 1}));
    EXPECT_EQ(delivery.next(Start).step, DeliveryStep::SendHead);
    EXPECT_EQ(delivery.waitingReason(), "");
}

// With room for three bodies, the fourth and fifth offers are refused and counted as queueFull.
TEST(SidsDelivery, FullQueueDropsAndCountsTheBodiesBeyondItAndAStopAbandonsTheRest) {
    SidsLimits limits;
    limits.queueCapacity = 3;
    SidsDelivery delivery(std::string(ServerUrl), limits);
    int accepted = 0;
    for (const std::string& body : numberedBodies(5)) accepted += delivery.offer(body) ? 1 : 0;
    EXPECT_EQ(accepted, 3);
    EXPECT_FALSE(delivery.hasRoom());
    EXPECT_EQ(delivery.counts(), (SidsCounts{.queueFull = 2, .queued = 3}));

    // A success frees a place in the queue, but two bodies are still queued, so the delivery is
    // not drained.
    delivery.answered(answer(200, "200 OK"), Start);
    EXPECT_TRUE(delivery.hasRoom());
    EXPECT_FALSE(delivery.isDrained());

    // stop() turns the two queued bodies into abandoned ones. Here failed() totals 4: the two
    // dropped for lack of room plus the two abandoned.
    delivery.stop();
    EXPECT_EQ(delivery.counts(), (SidsCounts{.sent = 1, .queueFull = 2, .abandoned = 2}));
    EXPECT_EQ(delivery.counts().failed(), 4U);
    // After stop() the policy only answers Stopped, has no room, and never counts as drained, even
    // though its queue is empty.
    EXPECT_EQ(delivery.next(Start).step, DeliveryStep::Stopped);
    EXPECT_FALSE(delivery.hasRoom());
    EXPECT_FALSE(delivery.isDrained());
    // An offer after stop() is refused and counted as one more abandoned body.
    EXPECT_FALSE(delivery.offer("after the end"));
    EXPECT_EQ(delivery.counts().abandoned, 3U);
}

// With the queue already empty, stop() leaves the delivery drained and its counts unchanged.
TEST(SidsDelivery, StopWithNothingQueuedAbandonsNothing) {
    SidsDelivery delivery(std::string(ServerUrl), {});
    ASSERT_TRUE(delivery.offer("frame=0"));
    delivery.answered(answer(200, "200 OK"), Start);
    EXPECT_TRUE(delivery.isDrained());
    delivery.stop();
    EXPECT_TRUE(delivery.isDrained());
    EXPECT_EQ(delivery.counts(), (SidsCounts{.sent = 1}));
}

} // namespace
} // namespace takahe::test
