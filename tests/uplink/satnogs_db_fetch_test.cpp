// The SatNOGS DB fetch driven answer by answer with a scripted transport and a clock that jumps
// to each retry: which pages are asked for, how long each retry waits, when and why it gives
// up, and that no message ever holds the token. No server, no thread, no real wait.
#include "scripted_transport.h"
#include "uplink/satnogs_db_fetch.h"

#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono_literals;
using uplink::FetchStep;
using uplink::HttpResponse;
using uplink::SatnogsDbProgress;
using uplink::SteadyTime;

constexpr std::string_view Token = "s3cr3t-t0ken-0123456789abcdef";
const std::string FirstPage = "https://db.example.org/api/telemetry/?satellite=99999&format=json";
const std::string SecondPage = FirstPage + "&cursor=2";
const std::string ThirdPage = FirstPage + "&cursor=3";
const SteadyTime Start = SteadyTime{} + 1h;

uplink::SatnogsDbSettings settings() {
    return {"https://db.example.org/api/", std::string(Token), 99999};
}

// A page of count good frames, and a Link to next when there is one.
HttpResponse page(int count, std::string_view next = {}) {
    std::string body = "[42"; // a member that is no frame first
    for (int i = 0; i < count; ++i)
        body += R"(,{"frame":"C0DB0)" + std::to_string(i) +
                R"(","timestamp":"2026-11-03T14:02:17Z","observer":"ZL1ABC-RF82"})";
    body += "]";
    std::vector<std::string> links{
        R"(<https://db.example.org/api/telemetry/?cursor=1>; rel="prev")"};
    if (!next.empty()) links.push_back("<" + std::string(next) + R"(>; rel="next")");
    return answer(200, "200 OK", body, {}, links);
}

struct FetchRun {
    std::vector<std::string> asked;  // the URL of every request, in order
    std::vector<long long> waitsMs;  // each wait before asking again
    std::vector<std::size_t> frames; // the frames of each page handed on
    FetchStep end = FetchStep::Request;
    std::string failure;
    std::vector<std::string> waitingReasons;
    SatnogsDbProgress progress;
};

FetchRun fetchAll(std::vector<HttpResponse> script, const uplink::SatnogsDbLimits& limits = {}) {
    uplink::SatnogsDbFetch fetch(settings(), {}, limits);
    ScriptedTransport transport(std::move(script), failure("script ran out"));
    FetchRun run;
    SteadyTime now = Start;
    for (int step = 0; step < 1000; ++step) {
        const uplink::NextFetch next = fetch.next(now);
        if (next.step == FetchStep::Complete || next.step == FetchStep::Failed) {
            run.end = next.step;
            break;
        }
        if (next.step == FetchStep::Wait) {
            run.waitsMs.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(next.retryAt - now).count());
            run.waitingReasons.push_back(fetch.waitingReason());
            now = next.retryAt;
            continue;
        }
        const uplink::HttpRequest request = fetch.request();
        EXPECT_EQ(request.url, fetch.pageUrl());
        if (const auto answered = fetch.answered(transport.perform(request), now))
            run.frames.push_back(answered->frames.size());
    }
    for (const uplink::HttpRequest& request : transport.requests())
        run.asked.push_back(request.url);
    run.failure = fetch.failure();
    run.progress = fetch.progress();
    return run;
}

struct FetchCase {
    std::string_view name;
    friend void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }
    std::vector<HttpResponse> script;
    std::vector<std::string> asked;
    std::vector<long long> waitsMs;
    std::vector<std::size_t> frames;
    FetchStep end;
    std::string failure;
};

class SatnogsDbFetchAnswers : public testing::TestWithParam<FetchCase> {};

TEST_P(SatnogsDbFetchAnswers, DecideTheNextPageTheWaitOrTheEnd) {
    const FetchCase& c = GetParam();
    const FetchRun run = fetchAll(c.script);
    EXPECT_EQ(run.asked, c.asked);
    EXPECT_EQ(run.waitsMs, c.waitsMs);
    EXPECT_EQ(run.frames, c.frames);
    EXPECT_EQ(run.end, c.end);
    EXPECT_EQ(run.failure, c.failure);
    EXPECT_EQ(run.progress.pages, c.frames.size());
    EXPECT_EQ(run.progress.skippedMembers, c.frames.size());
    for (const std::string& text : run.waitingReasons)
        EXPECT_EQ(text.find(Token), std::string::npos);
    EXPECT_EQ(run.failure.find(Token), std::string::npos);
}

const HttpResponse Unavailable = answer(503, "503 Service Unavailable");

INSTANTIATE_TEST_SUITE_P(
    Script, SatnogsDbFetchAnswers,
    testing::Values(
        FetchCase{"OnePage", {page(2)}, {FirstPage}, {}, {2}, FetchStep::Complete, ""},
        FetchCase{"NextLinksToTheLastPage",
                  {page(3, SecondPage), page(0, ThirdPage), page(1)},
                  {FirstPage, SecondPage, ThirdPage},
                  {},
                  {3, 0, 1},
                  FetchStep::Complete,
                  ""},
        FetchCase{"LinkWithTheDefaultPortWrittenIsTheSameServer",
                  {page(1, "https://DB.example.org:443/api/telemetry/?cursor=2"), page(1)},
                  {FirstPage, "https://DB.example.org:443/api/telemetry/?cursor=2"},
                  {},
                  {1, 1},
                  FetchStep::Complete,
                  ""},
        FetchCase{"TooManyRequestsWaitsAsTold",
                  {answer(429, "429 Too Many Requests", "", 3s), page(1)},
                  {FirstPage, FirstPage},
                  {3000},
                  {1},
                  FetchStep::Complete,
                  ""},
        FetchCase{"TooManyRequestsWithoutAdviceBacksOff",
                  {answer(429, "429 Too Many Requests"), page(1)},
                  {FirstPage, FirstPage},
                  {1000},
                  {1},
                  FetchStep::Complete,
                  ""},
        FetchCase{"RetryAfterCappedAtTheLongestWait",
                  {answer(429, "429 Too Many Requests", "", 86400s), page(1)},
                  {FirstPage, FirstPage},
                  {60000},
                  {1},
                  FetchStep::Complete,
                  ""},
        FetchCase{"ServerErrorsAndFailedConnectionsBackOffDoubling",
                  {answer(500, "500 Internal Server Error"), failure("Connection refused"),
                   Unavailable, page(1)},
                  {FirstPage, FirstPage, FirstPage, FirstPage},
                  {1000, 2000, 4000},
                  {1},
                  FetchStep::Complete,
                  ""},
        FetchCase{"GivesUpAfterFiveAttemptsOfAPage",
                  {Unavailable, Unavailable, Unavailable, Unavailable, Unavailable, page(1)},
                  std::vector<std::string>(5, FirstPage),
                  {1000, 2000, 4000, 8000},
                  {},
                  FetchStep::Failed,
                  "SatNOGS DB gave no page for " + FirstPage +
                      " in 5 attempts: 503 Service Unavailable"},
        // Each page has its attempts, and a page that comes starts the waits again.
        FetchCase{"AttemptsAndWaitsStartAgainWithEachPage",
                  {Unavailable, Unavailable, Unavailable, Unavailable, page(1, SecondPage),
                   Unavailable, Unavailable, Unavailable, Unavailable, page(2)},
                  {FirstPage, FirstPage, FirstPage, FirstPage, FirstPage, SecondPage, SecondPage,
                   SecondPage, SecondPage, SecondPage},
                  {1000, 2000, 4000, 8000, 1000, 2000, 4000, 8000},
                  {1, 2},
                  FetchStep::Complete,
                  ""},
        FetchCase{"TokenRefused",
                  {answer(401, "401 Unauthorized", R"({"detail":"Invalid token."})")},
                  {FirstPage},
                  {},
                  {},
                  FetchStep::Failed,
                  "SatNOGS DB refused the token of SATNOGS_DB_TOKEN (401 Unauthorized) for " +
                      FirstPage},
        FetchCase{"TokenForbidden",
                  {page(1, SecondPage), answer(403, "403 Forbidden")},
                  {FirstPage, SecondPage},
                  {},
                  {1},
                  FetchStep::Failed,
                  "SatNOGS DB refused the token of SATNOGS_DB_TOKEN (403 Forbidden) for " +
                      SecondPage},
        FetchCase{"TokenEchoedByTheServerIsHidden",
                  {answer(401, "401 Token " + std::string(Token) + " unknown")},
                  {FirstPage},
                  {},
                  {},
                  FetchStep::Failed,
                  "SatNOGS DB refused the token of SATNOGS_DB_TOKEN (401 Token [SATNOGS_DB_TOKEN] "
                  "unknown) for " +
                      FirstPage},
        FetchCase{"OtherStatusStops",
                  {answer(404, "404 Not Found")},
                  {FirstPage},
                  {},
                  {},
                  FetchStep::Failed,
                  "SatNOGS DB answered 404 Not Found for " + FirstPage},
        FetchCase{"RedirectStops",
                  {answer(301, "301 Moved Permanently")},
                  {FirstPage},
                  {},
                  {},
                  FetchStep::Failed,
                  "SatNOGS DB answered 301 Moved Permanently for " + FirstPage},
        FetchCase{"LinkToItselfStops",
                  {page(2, FirstPage)},
                  {FirstPage},
                  {},
                  {2},
                  FetchStep::Failed,
                  "SatNOGS DB page " + FirstPage + " links to itself"},
        FetchCase{"LinkToAnEarlierPageStops",
                  {page(2, SecondPage), page(1, FirstPage)},
                  {FirstPage, SecondPage},
                  {},
                  {2, 1},
                  FetchStep::Failed,
                  "SatNOGS DB page " + SecondPage +
                      " links to a page already fetched: " + FirstPage},
        FetchCase{"LinkToAnotherHostStops",
                  {page(1, "https://db.example.org.evil/api/telemetry/?cursor=2")},
                  {FirstPage},
                  {},
                  {1},
                  FetchStep::Failed,
                  "SatNOGS DB page " + FirstPage +
                      " links to another server, not followed: "
                      "https://db.example.org.evil/api/telemetry/?cursor=2"},
        FetchCase{"LinkToAnotherPortStops",
                  {page(1, "https://db.example.org:8443/api/telemetry/?cursor=2")},
                  {FirstPage},
                  {},
                  {1},
                  FetchStep::Failed,
                  "SatNOGS DB page " + FirstPage +
                      " links to another server, not followed: "
                      "https://db.example.org:8443/api/telemetry/?cursor=2"},
        FetchCase{"LinkToPlainHttpStops",
                  {page(1, "http://db.example.org/api/telemetry/?cursor=2")},
                  {FirstPage},
                  {},
                  {1},
                  FetchStep::Failed,
                  "SatNOGS DB page " + FirstPage +
                      " links to another server, not followed: "
                      "http://db.example.org/api/telemetry/?cursor=2"},
        FetchCase{"LinkThatIsNoUrlStops",
                  {page(1, "/api/telemetry/?cursor=2")},
                  {FirstPage},
                  {},
                  {1},
                  FetchStep::Failed,
                  "SatNOGS DB page " + FirstPage +
                      " links to no http:// or https:// URL: /api/telemetry/?cursor=2"},
        FetchCase{"PageTooLargeStops",
                  {[] {
                      HttpResponse cut = page(1);
                      cut.isBodyCut = true;
                      return cut;
                  }()},
                  {FirstPage},
                  {},
                  {},
                  FetchStep::Failed,
                  "SatNOGS DB page " + FirstPage + " is larger than 32 MiB"},
        FetchCase{"PageThatIsNoJsonStops",
                  {answer(200, "200 OK", "<html>maintenance</html>")},
                  {FirstPage},
                  {},
                  {},
                  FetchStep::Failed,
                  "SatNOGS DB page " + FirstPage + " is no telemetry page: not JSON"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(SatnogsDbFetch, EveryRequestCarriesTheTokenInItsHeaderOnlyAndKeepsThePageLimit) {
    uplink::SatnogsDbLimits limits;
    limits.mostPageBytes = 1000;
    const FetchRun run = fetchAll({page(1, SecondPage), page(1)}, limits);
    ASSERT_EQ(run.end, FetchStep::Complete);
    uplink::SatnogsDbFetch fetch(settings(), {}, limits);
    const uplink::HttpRequest request = fetch.request();
    EXPECT_EQ(request.headerLines.front(), "Authorization: Token " + std::string(Token));
    EXPECT_EQ(request.url.find(Token), std::string::npos);
    EXPECT_EQ(request.mostBodyBytes, 1000U);
    EXPECT_FALSE(request.isRedirectFollowed);
}

TEST(SatnogsDbFetch, PageLimitIsNamedInBytesWhenNoWholeMebibyte) {
    uplink::SatnogsDbLimits limits;
    limits.mostPageBytes = 1000;
    HttpResponse cut = page(1);
    cut.isBodyCut = true;
    const FetchRun run = fetchAll({cut}, limits);
    EXPECT_EQ(run.failure, "SatNOGS DB page " + FirstPage + " is larger than 1000 bytes");
}

TEST(SatnogsDbFetch, WaitingReasonNamesWhyThePageWaitsAndAStoppedExchangeChangesNothing) {
    uplink::SatnogsDbFetch fetch(settings(), {}, {});
    EXPECT_FALSE(fetch.answered(heldUntilStopped(), Start));
    EXPECT_EQ(fetch.next(Start).step, FetchStep::Request);
    EXPECT_FALSE(fetch.answered(Unavailable, Start));
    EXPECT_EQ(fetch.next(Start), (uplink::NextFetch{FetchStep::Wait, Start + 1s}));
    EXPECT_EQ(fetch.waitingReason(), "503 Service Unavailable");
    ASSERT_TRUE(fetch.answered(page(1), Start + 1s));
    EXPECT_EQ(fetch.waitingReason(), "");
    EXPECT_EQ(fetch.next(Start + 1s).step, FetchStep::Complete);
    EXPECT_EQ(fetch.progress(), (SatnogsDbProgress{1, 1, 1}));
}

} // namespace
} // namespace takahe::test
