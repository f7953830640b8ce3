// The SatNOGS DB runner end to end against an HTTP server that the test plays on the loopback
// interface, pages linked newest first with a server that asks for patience on the way; and
// with a scripted transport, the stops between pages, during a wait and during a transfer.
#include "scripted_transport.h"
#include "support/bounded_wait.h"
#include "support/loopback_http_server.h"
#include "system/hex_text.h"
#include "uplink/satnogs_db_runner.h"

#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono_literals;
using uplink::FetchEnd;
using uplink::SatnogsDbProgress;

constexpr std::string_view Token = "s3cr3t-t0ken-0123456789abcdef";

// Every page, wait and message the runner hands on, as text.
class RecordingReceiver final : public uplink::SatnogsDbReceiver {
public:
    void page(std::string_view pageUrl, const uplink::SatnogsDbPage& page,
              const SatnogsDbProgress& progress) override {
        pageUrls.emplace_back(pageUrl);
        for (const uplink::SatnogsDbFrame& frame : page.frames)
            frames.push_back(system::hexText(frame.ax25) + " " +
                             system::utcText(frame.time, system::UtcShape::RxTimestamp) + " " +
                             frame.observer);
        lastProgress = progress;
    }
    void waiting(std::chrono::milliseconds, std::string_view reason) override {
        waitingReasons.emplace_back(reason);
    }

    std::vector<std::string> pageUrls;
    std::vector<std::string> frames;
    std::vector<std::string> waitingReasons;
    SatnogsDbProgress lastProgress;
};

uplink::SatnogsDbLimits quickLimits() {
    uplink::SatnogsDbLimits limits;
    limits.firstRetryWait = 10ms;
    limits.longestRetryWait = 80ms;
    return limits;
}

std::string frameMember(int number, std::string_view time) {
    return R"({"frame":"C0DB)" + std::to_string(10 + number) + R"(","timestamp":")" +
           std::string(time) + R"(","observer":"ZL1ABC-RF82","satellite":99999})";
}

std::string linkTo(const std::string& url) {
    return "Link: <" + url + R"(>; rel="next", <https://elsewhere.example/>; rel="help")";
}

TEST(SatnogsDbRunner, DeliversEveryFrameOnceAcrossLinkedPagesAndAServerThatAsksForPatience) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::string secondPage = server.url("/api/telemetry/?satellite=99999&cursor=b");
    const std::string thirdPage = server.url("/api/telemetry/?satellite=99999&cursor=c");
    server.queueAnswers({
        {200,
         "OK",
         "[" + frameMember(5, "2026-11-03T14:05:00Z") + "," +
             frameMember(4, "2026-11-03T14:04:00Z") + "]",
         {linkTo(secondPage)}},
        {429, "Too Many Requests", "", {"Retry-After: 1"}},
        {200, "OK", "[" + frameMember(3, "2026-11-03T14:03:00Z") + "]", {linkTo(thirdPage)}},
        {500, "Internal Server Error", "", {}},
        {200,
         "OK",
         "[" + frameMember(2, "2026-11-03T14:02:00Z") + "," +
             frameMember(1, "2026-11-03T14:01:00Z") + "]",
         {}},
    });
    const uplink::SatnogsDbSettings settings{server.url("/api/"), std::string(Token), 99999};
    const uplink::SatnogsDbSpan span{system::UtcTime{2026, 11, 3, 14, 0, 0, 0},
                                     system::UtcTime{2026, 11, 3, 15, 0, 0, 0}};
    RecordingReceiver receiver;
    uplink::SatnogsDbLimits limits = quickLimits();
    limits.longestRetryWait = 2s; // the server's second is waited, not cut to the cap
    uplink::SatnogsDbRunner runner(limits);

    const uplink::SatnogsDbFetchResult result = runner.run(settings, span, receiver);

    EXPECT_EQ(result.end, FetchEnd::Complete) << result.failure;
    EXPECT_EQ(result.progress, (SatnogsDbProgress{3, 5, 0}));
    EXPECT_EQ(receiver.lastProgress, result.progress);
    EXPECT_EQ(receiver.frames,
              (std::vector<std::string>{"C0DB15 2026-11-03 14:05:00.000 UTC ZL1ABC-RF82",
                                        "C0DB14 2026-11-03 14:04:00.000 UTC ZL1ABC-RF82",
                                        "C0DB13 2026-11-03 14:03:00.000 UTC ZL1ABC-RF82",
                                        "C0DB12 2026-11-03 14:02:00.000 UTC ZL1ABC-RF82",
                                        "C0DB11 2026-11-03 14:01:00.000 UTC ZL1ABC-RF82"}));
    const std::string firstPage =
        server.url("/api/telemetry/?satellite=99999&start=2026-11-03T14:00:00Z"
                   "&end=2026-11-03T15:00:00Z&format=json");
    EXPECT_EQ(receiver.pageUrls, (std::vector<std::string>{firstPage, secondPage, thirdPage}));
    EXPECT_EQ(receiver.waitingReasons,
              (std::vector<std::string>{"429 Too Many Requests", "500 Internal Server Error"}));

    const std::vector<HttpRequest> requests = server.requests();
    std::vector<std::string> targets;
    for (const HttpRequest& request : requests) {
        targets.push_back(request.target);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("authorization"), "Token " + std::string(Token));
    }
    const std::string prefix = server.url("");
    const auto targetOf = [&prefix](const std::string& url) { return url.substr(prefix.size()); };
    EXPECT_EQ(targets, (std::vector<std::string>{targetOf(firstPage), targetOf(secondPage),
                                                 targetOf(secondPage), targetOf(thirdPage),
                                                 targetOf(thirdPage)}));
}

TEST(SatnogsDbRunner, RefusedTokenStopsNamingItsKeyButNeverTheToken) {
    LoopbackHttpServer server;
    // A server that echoes the token must not make a message show it.
    server.setDefaultAnswer(
        {401, "Unauthorized " + std::string(Token), R"({"detail":"Invalid token."})", {}});
    RecordingReceiver receiver;
    uplink::SatnogsDbRunner runner(quickLimits());
    const uplink::SatnogsDbFetchResult result =
        runner.run({server.url("/api/"), std::string(Token), 99999}, {}, receiver);

    EXPECT_EQ(result.end, FetchEnd::Failed);
    EXPECT_NE(result.failure.find("SATNOGS_DB_TOKEN"), std::string::npos) << result.failure;
    EXPECT_NE(result.failure.find("401"), std::string::npos) << result.failure;
    EXPECT_EQ(result.failure.find(Token), std::string::npos) << result.failure;
    EXPECT_EQ(server.requests().size(), 1U);
    EXPECT_TRUE(receiver.pageUrls.empty());
}

// Owns the scripted transport the runner is handed, for the test to look at.
struct ScriptedRunner {
    explicit ScriptedRunner(std::vector<uplink::HttpResponse> script,
                            const uplink::SatnogsDbLimits& limits = quickLimits()) {
        auto owned = std::make_unique<ScriptedTransport>(std::move(script));
        transport = owned.get();
        runner = std::make_unique<uplink::SatnogsDbRunner>(limits, std::move(owned));
    }

    std::future<uplink::SatnogsDbFetchResult> runAway(RecordingReceiver& receiver) {
        return std::async(std::launch::async, [this, &receiver] {
            return runner->run({"https://db.example.org/api/", std::string(Token), 99999}, {},
                               receiver);
        });
    }

    ScriptedTransport* transport = nullptr; // owned by the runner
    std::unique_ptr<uplink::SatnogsDbRunner> runner;
};

uplink::HttpResponse linkedPage(std::string_view next) {
    return answer(200, "200 OK", "[" + frameMember(1, "2026-11-03T14:01:00Z") + "]", {},
                  {"<" + std::string(next) + R"(>; rel="next")"});
}

TEST(SatnogsDbRunner, StopEndsATransferOnItsWay) {
    ScriptedRunner rig(
        {linkedPage("https://db.example.org/api/telemetry/?cursor=2"), heldUntilStopped()});
    RecordingReceiver receiver;
    auto running = rig.runAway(receiver);
    ASSERT_TRUE(rig.transport->waitForRequests(2));
    rig.runner->stop();
    ASSERT_EQ(running.wait_for(EventWait), std::future_status::ready);
    const uplink::SatnogsDbFetchResult result = running.get();
    EXPECT_EQ(result.end, FetchEnd::Stopped);
    EXPECT_EQ(result.progress, (SatnogsDbProgress{1, 1, 0}));
    EXPECT_EQ(receiver.frames.size(), 1U);
}

TEST(SatnogsDbRunner, StopEndsAWaitTheServerAskedFor) {
    uplink::SatnogsDbLimits limits = quickLimits();
    limits.longestRetryWait = 1h; // a wait no test can sit out
    ScriptedRunner rig({answer(429, "429 Too Many Requests", "", 3600s)}, limits);
    RecordingReceiver receiver;
    auto running = rig.runAway(receiver);
    ASSERT_TRUE(rig.transport->waitForRequests(1));
    rig.runner->stop();
    ASSERT_EQ(running.wait_for(EventWait), std::future_status::ready);
    EXPECT_EQ(running.get().end, FetchEnd::Stopped);
    EXPECT_EQ(rig.transport->requests().size(), 1U);
}

TEST(SatnogsDbRunner, StoppedRunnerAsksForNothing) {
    ScriptedRunner rig({});
    rig.runner->stop();
    RecordingReceiver receiver;
    EXPECT_EQ(rig.runAway(receiver).get().end, FetchEnd::Stopped);
    EXPECT_TRUE(rig.transport->requests().empty());
}

} // namespace
} // namespace takahe::test
