// The submitter's worker: once end to end against an HTTP server that the test plays on the
// loopback interface and that goes away and comes back, and otherwise with a scripted
// transport: drains, stops, retries asked for and the change handler.
#include "scripted_transport.h"
#include "support/bounded_wait.h"
#include "support/loopback_http_server.h"
#include "uplink/sids_submitter.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

using uplink::SidsCounts;
using uplink::SidsLimits;
using uplink::SidsSubmitter;

constexpr std::string_view ServerUrl = "https://sids.example.org/api/telemetry/";

// Short waits between retries, so that a test sees several attempts quickly.
SidsLimits quickLimits() {
    SidsLimits limits;
    limits.queueCapacity = 100;
    limits.firstRetryWait = std::chrono::milliseconds(10);
    limits.longestRetryWait = std::chrono::milliseconds(80);
    return limits;
}

std::vector<std::string> numberedBodies(int count) {
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) bodies.push_back("noradID=1&frame=" + std::to_string(i));
    return bodies;
}

std::chrono::steady_clock::time_point eventDeadline() {
    return std::chrono::steady_clock::now() + EventWait;
}

// Frames queued while the server is away wait at the head of the queue and reach it once each,
// in order, when it is back on its port.
TEST(SidsSubmitter, PostsEveryFrameOnceInOrderAlsoAcrossAServerThatGoesAwayAndComesBack) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    SidsSubmitter submitter(server.url("/api/telemetry/"), quickLimits());
    ASSERT_TRUE(submitter.submit("before"));
    ASSERT_TRUE(submitter.drain(eventDeadline()));

    server.stop();
    const std::vector<std::string> bodies = numberedBodies(6);
    for (const std::string& body : bodies) ASSERT_TRUE(submitter.submit(body));
    // At least one attempt has failed: the first frame waits for a retry.
    ASSERT_TRUE(waitUntil([&] { return !submitter.waitingReason().empty(); }));
    EXPECT_EQ(submitter.counts(), (SidsCounts{.sent = 1, .queued = 6}));
    EXPECT_FALSE(submitter.drain(std::chrono::steady_clock::now()));

    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(submitter.drain(eventDeadline()));
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), bodies.begin(), bodies.end());
    const std::vector<HttpRequest> requests = server.requests();
    std::vector<std::string> received;
    for (const HttpRequest& request : requests) {
        received.push_back(request.body);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/telemetry/");
        EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    }
    EXPECT_EQ(received, expected);
    EXPECT_EQ(submitter.counts(), (SidsCounts{.sent = 7}));
    EXPECT_EQ(submitter.waitingReason(), "");
    EXPECT_TRUE(submitter.takeReports().empty());
}

// Owns the scripted transport the submitter is handed, for the test to look at.
struct ScriptedSubmitter {
    explicit ScriptedSubmitter(std::vector<uplink::HttpResponse> script,
                               uplink::HttpResponse otherwise = answer(200, "200 OK"),
                               SidsLimits limits = quickLimits(),
                               SidsSubmitter::ChangeHandler onChange = {}) {
        auto owned = std::make_unique<ScriptedTransport>(std::move(script), std::move(otherwise));
        transport = owned.get();
        submitter = std::make_unique<SidsSubmitter>(std::string(ServerUrl), limits,
                                                    std::move(onChange), std::move(owned));
    }

    ScriptedTransport* transport = nullptr; // owned by the submitter
    std::unique_ptr<SidsSubmitter> submitter;
};

// A drain that ignored its deadline would hold the end of a run: it must come back while the
// server stays away, with the frame still queued.
TEST(SidsSubmitter, DrainEndsAtItsDeadlineWhileTheServerIsAway) {
    ScriptedSubmitter rig({}, failure("Failed to connect"));
    SidsSubmitter& submitter = *rig.submitter;
    ASSERT_TRUE(submitter.submit("frame"));
    auto drained = std::async(std::launch::async, [&submitter] {
        return submitter.drain(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    });
    const bool hasReturned = drained.wait_for(EventWait) == std::future_status::ready;
    submitter.stop(); // frees a drain that did not come back
    ASSERT_TRUE(hasReturned);
    EXPECT_FALSE(drained.get());
    EXPECT_EQ(submitter.counts(), (SidsCounts{.abandoned = 1}));
    EXPECT_FALSE(submitter.drain(eventDeadline()));
}

TEST(SidsSubmitter, RetryNowCutsALongWaitShort) {
    SidsLimits limits = quickLimits();
    // Without retryNow() the second attempt would come after a wait no test can sit out.
    limits.firstRetryWait = std::chrono::hours(1);
    limits.longestRetryWait = std::chrono::hours(1);
    ScriptedSubmitter rig({failure("Failed to connect")}, answer(200, "200 OK"), limits);
    ASSERT_TRUE(rig.submitter->submit("frame"));
    ASSERT_TRUE(waitUntil([&] { return !rig.submitter->waitingReason().empty(); }));
    rig.submitter->retryNow();
    EXPECT_TRUE(rig.submitter->drain(eventDeadline()));
    EXPECT_EQ(rig.transport->bodies(), (std::vector<std::string>{"frame", "frame"}));
}

TEST(SidsSubmitter, ChangeHandlerHearsOfEveryAnswer) {
    std::atomic<int> changes = 0;
    {
        ScriptedSubmitter rig({answer(503, "503 Service Unavailable")}, answer(200, "200 OK"),
                              quickLimits(), [&changes] { ++changes; });
        ASSERT_TRUE(rig.submitter->submit("frame"));
        ASSERT_TRUE(rig.submitter->drain(eventDeadline()));
    }
    EXPECT_EQ(changes.load(), 2); // the refusal to take it yet, then the success
}

// A server that never answers must not hold the end of a run: the stop aborts the request on
// its way, and the frame is counted as abandoned, not sent.
TEST(SidsSubmitter, StopAbortsTheRequestOnItsWay) {
    std::atomic<int> changes = 0;
    ScriptedSubmitter rig({heldUntilStopped()}, answer(200, "200 OK"), quickLimits(),
                          [&changes] { ++changes; });
    ASSERT_TRUE(rig.submitter->submit("frame"));
    ASSERT_TRUE(rig.transport->waitForRequests(1));
    rig.submitter->stop();
    EXPECT_EQ(rig.submitter->counts(), (SidsCounts{.abandoned = 1}));
    EXPECT_EQ(changes.load(), 0);
    EXPECT_FALSE(rig.submitter->submit("after the end"));
    EXPECT_FALSE(rig.submitter->hasRoom());
    EXPECT_EQ(rig.submitter->counts().abandoned, 2U);
}

} // namespace
} // namespace takahe::test
