// The submitter against an HTTP server that the test plays on the loopback interface: what
// arrives, in which order, what is retried, dropped, reported and abandoned.
#include "support/bounded_wait.h"
#include "support/loopback_http_server.h"
#include "uplink/sids_submitter.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

using uplink::SidsCounts;
using uplink::SidsLimits;
using uplink::SidsSubmitter;

// Short waits between retries, so that a test sees several attempts quickly.
SidsLimits quickLimits(std::size_t queueCapacity = 100) {
    SidsLimits limits;
    limits.queueCapacity = queueCapacity;
    limits.firstRetryWait = std::chrono::milliseconds(10);
    limits.longestRetryWait = std::chrono::milliseconds(80);
    return limits;
}

std::vector<std::string> bodiesOf(const std::vector<HttpRequest>& requests) {
    std::vector<std::string> bodies;
    for (const HttpRequest& request : requests) bodies.push_back(request.body);
    return bodies;
}

std::vector<std::string> numberedBodies(int count) {
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) bodies.push_back("noradID=1&frame=" + std::to_string(i));
    return bodies;
}

TEST(SidsSubmitter, PostsEachBodyOnceInOrderAsAForm) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    SidsSubmitter submitter(server.url("/api/telemetry/"), quickLimits());
    const std::vector<std::string> bodies = numberedBodies(5);
    for (const std::string& body : bodies) EXPECT_TRUE(submitter.submit(body));

    ASSERT_TRUE(submitter.drain(std::chrono::steady_clock::now() + EventWait));
    const std::vector<HttpRequest> requests = server.requests();
    EXPECT_EQ(bodiesOf(requests), bodies);
    for (const HttpRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/telemetry/");
        EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    }
    EXPECT_EQ(submitter.counts(), (SidsCounts{.sent = 5}));
    EXPECT_TRUE(submitter.takeReports().empty());
}

struct RetryCase {
    std::string_view name;
    friend void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }
    std::vector<HttpAnswer> firstAnswers;
};

class SidsSubmitterRetry : public testing::TestWithParam<RetryCase> {};

// Answers that ask for patience keep the frame at the head of the queue until it is taken.
TEST_P(SidsSubmitterRetry, RetriesTheSameFrameUntilItIsTaken) {
    LoopbackHttpServer server;
    server.queueAnswers(GetParam().firstAnswers);
    SidsSubmitter submitter(server.url(), quickLimits());
    ASSERT_TRUE(submitter.submit("first"));
    ASSERT_TRUE(submitter.submit("second"));
    ASSERT_TRUE(server.waitForRequests(GetParam().firstAnswers.size()));
    ASSERT_TRUE(submitter.drain(std::chrono::steady_clock::now() + EventWait));

    std::vector<std::string> expected(GetParam().firstAnswers.size() + 1, "first");
    expected.emplace_back("second");
    EXPECT_EQ(bodiesOf(server.requests()), expected);
    EXPECT_EQ(submitter.counts(), (SidsCounts{.sent = 2}));
    EXPECT_TRUE(submitter.takeReports().empty());
    EXPECT_EQ(submitter.waitingReason(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SidsSubmitterRetry,
    testing::Values(RetryCase{"ServiceUnavailable", {{503, "Service Unavailable", "", {}}}},
                    RetryCase{
                        "InternalErrorTwice",
                        {{500, "Internal Server Error", "", {}}, {502, "Bad Gateway", "", {}}}},
                    RetryCase{"TooManyRequestsWithRetryAfter",
                              {{429, "Too Many Requests", "slow down", {"Retry-After: 0"}}}},
                    RetryCase{"RequestTimeout", {{408, "Request Timeout", "", {}}}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(SidsSubmitter, RefusedFrameIsDroppedAndEachReasonReportedOnce) {
    LoopbackHttpServer server;
    server.queueAnswers({{400, "Bad Request", "frame: not hex\nsecond line", {}},
                         {200, "OK", "", {}},
                         {400, "Bad Request", "frame: not hex\nother", {}},
                         {422, "Unprocessable Entity", "", {}}});
    SidsSubmitter submitter(server.url(), quickLimits());
    for (const std::string& body : numberedBodies(5)) ASSERT_TRUE(submitter.submit(body));
    ASSERT_TRUE(submitter.drain(std::chrono::steady_clock::now() + EventWait));

    // Each frame once: a refusal is not retried, and the next frame still goes.
    EXPECT_EQ(bodiesOf(server.requests()), numberedBodies(5));
    EXPECT_EQ(submitter.counts(), (SidsCounts{.sent = 2, .refused = 3}));
    EXPECT_EQ(submitter.takeReports(),
              (std::vector<std::string>{"server refused a frame: 400 Bad Request: frame: not hex",
                                        "server refused a frame: 422 Unprocessable Entity"}));
    EXPECT_TRUE(submitter.takeReports().empty());
}

TEST(SidsSubmitter, ReportsOnlySoManyDistinctRefusals) {
    LoopbackHttpServer server;
    server.setDefaultAnswer({400, "Bad Request", "", {}});
    std::vector<HttpAnswer> answers;
    for (std::size_t i = 0; i < uplink::MostRefusalReports + 5; ++i)
        answers.push_back({400, "Bad Request", "reason " + std::to_string(i), {}});
    server.queueAnswers(answers);
    SidsSubmitter submitter(server.url(), quickLimits());
    for (std::size_t i = 0; i < answers.size(); ++i) ASSERT_TRUE(submitter.submit("frame"));
    ASSERT_TRUE(submitter.drain(std::chrono::steady_clock::now() + EventWait));
    EXPECT_EQ(submitter.counts().refused, answers.size());
    EXPECT_EQ(submitter.takeReports().size(), uplink::MostRefusalReports);
}

TEST(SidsSubmitter, FramesQueuedWhileTheServerIsAwayArriveOnceInOrderWhenItComesBack) {
    LoopbackHttpServer server;
    SidsSubmitter submitter(server.url(), quickLimits());
    ASSERT_TRUE(submitter.submit("before"));
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(submitter.drain(std::chrono::steady_clock::now() + EventWait));

    server.stop();
    const std::vector<std::string> bodies = numberedBodies(6);
    for (const std::string& body : bodies) ASSERT_TRUE(submitter.submit(body));
    // At least one attempt has failed: the first frame waits for a retry.
    ASSERT_TRUE(waitUntil([&] { return !submitter.waitingReason().empty(); }));
    EXPECT_EQ(submitter.counts(), (SidsCounts{.sent = 1, .queued = 6}));
    EXPECT_FALSE(submitter.drain(std::chrono::steady_clock::now()));

    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(submitter.drain(std::chrono::steady_clock::now() + EventWait));
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), bodies.begin(), bodies.end());
    EXPECT_EQ(bodiesOf(server.requests()), expected);
    EXPECT_EQ(submitter.counts(), (SidsCounts{.sent = 7}));
    EXPECT_EQ(submitter.waitingReason(), "");
}

TEST(SidsSubmitter, FullQueueDropsAndCountsTheFramesBeyondIt) {
    LoopbackHttpServer server;
    server.stop();
    SidsSubmitter submitter(server.url(), quickLimits(3));
    int accepted = 0;
    for (const std::string& body : numberedBodies(5)) accepted += submitter.submit(body) ? 1 : 0;
    EXPECT_EQ(accepted, 3);
    EXPECT_FALSE(submitter.hasRoom());
    EXPECT_EQ(submitter.counts(), (SidsCounts{.queueFull = 2, .queued = 3}));

    submitter.stop();
    EXPECT_EQ(submitter.counts(), (SidsCounts{.queueFull = 2, .abandoned = 3}));
    EXPECT_EQ(submitter.counts().failed(), 5U);
    EXPECT_FALSE(submitter.submit("after the end"));
    EXPECT_EQ(submitter.counts().abandoned, 4U);
}

// A drain that ignored its deadline would hold the end of a run: it must come back while the
// server stays away, with the frame still queued.
TEST(SidsSubmitter, DrainEndsAtItsDeadlineWhileTheServerIsAway) {
    LoopbackHttpServer server;
    server.stop();
    SidsSubmitter submitter(server.url(), quickLimits());
    ASSERT_TRUE(submitter.submit("frame"));
    auto drained = std::async(std::launch::async, [&submitter] {
        return submitter.drain(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    });
    const bool hasReturned = drained.wait_for(EventWait) == std::future_status::ready;
    submitter.stop(); // frees a drain that did not come back
    ASSERT_TRUE(hasReturned);
    EXPECT_FALSE(drained.get());
    EXPECT_EQ(submitter.counts(), (SidsCounts{.abandoned = 1}));
}

TEST(SidsSubmitter, RetryNowCutsALongWaitShort) {
    LoopbackHttpServer server;
    server.stop();
    SidsLimits limits = quickLimits();
    // Without retryNow() the second attempt would come after a wait no test can sit out.
    limits.firstRetryWait = std::chrono::hours(1);
    limits.longestRetryWait = std::chrono::hours(1);
    SidsSubmitter submitter(server.url(), limits);
    ASSERT_TRUE(submitter.submit("frame"));
    ASSERT_TRUE(waitUntil([&] { return !submitter.waitingReason().empty(); }));
    ASSERT_TRUE(server.restart());
    submitter.retryNow();
    EXPECT_TRUE(submitter.drain(std::chrono::steady_clock::now() + EventWait));
    EXPECT_EQ(bodiesOf(server.requests()), std::vector<std::string>{"frame"});
}

TEST(SidsSubmitter, ChangeHandlerHearsOfEveryAnswer) {
    LoopbackHttpServer server;
    server.queueAnswers({{503, "Service Unavailable", "", {}}});
    std::atomic<int> changes = 0;
    {
        SidsSubmitter submitter(server.url(), quickLimits(), [&changes] { ++changes; });
        ASSERT_TRUE(submitter.submit("frame"));
        ASSERT_TRUE(submitter.drain(std::chrono::steady_clock::now() + EventWait));
    }
    EXPECT_EQ(changes.load(), 2); // the refusal to take it yet, then the success
}

TEST(SidsSubmitter, RedirectToAnotherSchemeIsNotFollowed) {
    LoopbackHttpServer server;
    server.setDefaultAnswer({307, "Temporary Redirect", "", {"Location: ftp://127.0.0.1/x"}});
    SidsSubmitter submitter(server.url(), quickLimits());
    ASSERT_TRUE(submitter.submit("frame"));
    ASSERT_TRUE(waitUntil([&] { return !submitter.waitingReason().empty(); }));
    EXPECT_EQ(submitter.counts().sent, 0U);
    EXPECT_NE(submitter.waitingReason().find("ftp"), std::string::npos)
        << submitter.waitingReason();
}

TEST(SidsSubmitter, RedirectedPostKeepsItsBody) {
    LoopbackHttpServer server;
    server.queueAnswers({{308, "Permanent Redirect", "", {"Location: " + server.url("/new/")}}});
    SidsSubmitter submitter(server.url("/old/"), quickLimits());
    ASSERT_TRUE(submitter.submit("frame=AB"));
    ASSERT_TRUE(submitter.drain(std::chrono::steady_clock::now() + EventWait));
    const std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/new/");
    EXPECT_EQ(requests[1].body, "frame=AB");
}

} // namespace
} // namespace takahe::test
