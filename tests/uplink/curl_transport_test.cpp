// The libcurl transport against an HTTP server that the test plays on the loopback interface:
// what goes out, what of the answer comes back, redirects, failures, limits and the stop.
#include "support/bounded_wait.h"
#include "support/loopback_http_server.h"
#include "uplink/curl_transport.h"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono_literals;
using uplink::CurlTransport;
using uplink::HttpMethod;
using uplink::HttpOutcome;
using uplink::HttpResponse;

uplink::HttpRequest getOf(std::string url) {
    uplink::HttpRequest request;
    request.method = HttpMethod::Get;
    request.url = std::move(url);
    return request;
}

bool isOnePrintableLine(std::string_view text) {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < ' ' || c == 0x7F;
    });
}

TEST(CurlTransport, PostsTheBodyWithItsHeaderLines) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    CurlTransport transport;
    uplink::HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = server.url("/api/telemetry/");
    request.headerLines = {"Content-Type: application/x-www-form-urlencoded"};
    request.body = "noradID=1&frame=AB";
    const HttpResponse response = transport.perform(request);

    EXPECT_EQ(response.outcome, HttpOutcome::Answered);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.statusText, "200 OK");
    const std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/telemetry/");
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("expect"), "");
    EXPECT_EQ(requests[0].body, "noradID=1&frame=AB");
}

// One handle serves a GET after a POST: the method and the header lines are each request's own.
TEST(CurlTransport, GetsWithItsOwnHeaderLinesAfterAPost) {
    LoopbackHttpServer server;
    CurlTransport transport;
    uplink::HttpRequest post;
    post.method = HttpMethod::Post;
    post.url = server.url("/form/");
    post.headerLines = {"Content-Type: application/x-www-form-urlencoded"};
    post.body = "a=1";
    ASSERT_EQ(transport.perform(post).outcome, HttpOutcome::Answered);
    uplink::HttpRequest get = getOf(server.url("/api/telemetry/?satellite=99999&format=json"));
    get.headerLines = {"Authorization: Token 0123abcd"};
    ASSERT_EQ(transport.perform(get).outcome, HttpOutcome::Answered);

    const std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/api/telemetry/?satellite=99999&format=json");
    EXPECT_EQ(requests[1].header("authorization"), "Token 0123abcd");
    EXPECT_EQ(requests[1].header("content-type"), "");
    EXPECT_EQ(requests[1].body, "");
}

struct AnswerCase {
    std::string_view name;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
    HttpAnswer served;
    std::size_t mostBodyBytes;
    std::string statusText;
    std::string body;
    bool isBodyCut;
    std::optional<std::chrono::seconds> retryAfter;
    std::vector<std::string> links;
};

class CurlTransportAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(CurlTransportAnswers, BringBackWhatTheServerSaid) {
    const AnswerCase& c = GetParam();
    LoopbackHttpServer server;
    server.queueAnswers({c.served});
    CurlTransport transport;
    uplink::HttpRequest request = getOf(server.url());
    request.mostBodyBytes = c.mostBodyBytes;
    const HttpResponse response = transport.perform(request);
    ASSERT_EQ(response.outcome, HttpOutcome::Answered) << response.failure;
    EXPECT_EQ(response.status, c.served.status);
    EXPECT_EQ(response.statusText, c.statusText);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.isBodyCut, c.isBodyCut);
    EXPECT_EQ(response.retryAfter, c.retryAfter);
    EXPECT_EQ(response.links, c.links);
}

INSTANTIATE_TEST_SUITE_P(
    Served, CurlTransportAnswers,
    testing::Values(
        AnswerCase{"StatusTextAndBody",
                   {400, "Bad Request", "frame: not hex\nsecond line", {}},
                   4096,
                   "400 Bad Request",
                   "frame: not hex\nsecond line",
                   false,
                   {},
                   {}},
        AnswerCase{"RetryAfterInSeconds",
                   {429, "Too Many Requests", "", {"Retry-After: 7"}},
                   4096,
                   "429 Too Many Requests",
                   "",
                   false,
                   7s,
                   {}},
        AnswerCase{"RetryAfterNameInAnyCase",
                   {503, "Service Unavailable", "", {"retry-AFTER:   120  "}},
                   4096,
                   "503 Service Unavailable",
                   "",
                   false,
                   120s,
                   {}},
        AnswerCase{"RetryAfterAsADateIsNoAdvice",
                   {503, "Service Unavailable", "", {"Retry-After: Wed, 21 Oct 2026 07:28:00 GMT"}},
                   4096,
                   "503 Service Unavailable",
                   "",
                   false,
                   {},
                   {}},
        AnswerCase{"EveryLinkHeaderKept",
                   {200,
                    "OK",
                    "[]",
                    {"Link: <https://db.example.org/api/telemetry/?cursor=b>; rel=\"next\"",
                     "link: <https://db.example.org/api/telemetry/?cursor=a>; rel=\"prev\""}},
                   4096,
                   "200 OK",
                   "[]",
                   false,
                   {},
                   {"<https://db.example.org/api/telemetry/?cursor=b>; rel=\"next\"",
                    "<https://db.example.org/api/telemetry/?cursor=a>; rel=\"prev\""}},
        AnswerCase{
            "BodyAtTheLimitIsWhole", {200, "OK", "0123", {}}, 4, "200 OK", "0123", false, {}, {}},
        AnswerCase{"BodyPastTheLimitIsCut",
                   {200, "OK", std::string(100000, 'x'), {}},
                   4,
                   "200 OK",
                   "xxxx",
                   true,
                   {},
                   {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(CurlTransport, RefusedConnectionFailsWithOnePrintableLine) {
    LoopbackHttpServer server;
    server.stop();
    CurlTransport transport;
    const HttpResponse response = transport.perform(getOf(server.url()));
    EXPECT_EQ(response.outcome, HttpOutcome::Failed);
    EXPECT_TRUE(isOnePrintableLine(response.failure)) << response.failure;
}

TEST(CurlTransport, RedirectToAnotherSchemeIsNotFollowed) {
    LoopbackHttpServer server;
    server.setDefaultAnswer({307, "Temporary Redirect", "", {"Location: ftp://127.0.0.1/x"}});
    CurlTransport transport;
    uplink::HttpRequest request = getOf(server.url());
    request.isRedirectFollowed = true;
    const HttpResponse response = transport.perform(request);
    EXPECT_EQ(response.outcome, HttpOutcome::Failed);
    EXPECT_NE(response.failure.find("ftp"), std::string::npos) << response.failure;
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST(CurlTransport, RedirectedPostStaysAPostWithItsBody) {
    LoopbackHttpServer server;
    server.queueAnswers({{308, "Permanent Redirect", "", {"Location: " + server.url("/new/")}},
                         {201, "Created", "", {}}});
    CurlTransport transport;
    uplink::HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = server.url("/old/");
    request.body = "frame=AB";
    request.isRedirectFollowed = true;
    const HttpResponse response = transport.perform(request);
    EXPECT_EQ(response.statusText, "201 Created");
    const std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/new/");
    EXPECT_EQ(requests[1].body, "frame=AB");
}

TEST(CurlTransport, RedirectIsTheAnswerWhenNotToBeFollowed) {
    LoopbackHttpServer server;
    server.setDefaultAnswer({302, "Found", "", {"Location: /elsewhere/"}});
    CurlTransport transport;
    const HttpResponse response = transport.perform(getOf(server.url()));
    EXPECT_EQ(response.outcome, HttpOutcome::Answered);
    EXPECT_EQ(response.statusText, "302 Found");
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST(CurlTransport, FollowsAtMostFiveRedirects) {
    LoopbackHttpServer server;
    server.setDefaultAnswer({302, "Found", "", {"Location: /again/"}});
    CurlTransport transport;
    uplink::HttpRequest request = getOf(server.url());
    request.isRedirectFollowed = true;
    const HttpResponse response = transport.perform(request);
    EXPECT_EQ(response.outcome, HttpOutcome::Failed);
    EXPECT_TRUE(isOnePrintableLine(response.failure)) << response.failure;
    EXPECT_EQ(server.requests().size(), 6U);
}

TEST(CurlTransport, RequestTimeoutEndsAnAnswerThatNeverComes) {
    LoopbackHttpServer server;
    server.setDefaultAnswer({200, "OK", "", {}, true});
    CurlTransport transport({.connect = 10s, .request = 200ms});
    const HttpResponse response = transport.perform(getOf(server.url()));
    EXPECT_EQ(response.outcome, HttpOutcome::Failed);
    EXPECT_TRUE(isOnePrintableLine(response.failure)) << response.failure;
}

TEST(CurlTransport, StopEndsTheExchangeOnItsWayAndEveryLaterOne) {
    LoopbackHttpServer server;
    server.setDefaultAnswer({200, "OK", "", {}, true});
    CurlTransport transport;
    auto exchange = std::async(std::launch::async, [&transport, &server] {
        return transport.perform(getOf(server.url()));
    });
    ASSERT_TRUE(server.waitForRequests(1));
    transport.stop();
    ASSERT_EQ(exchange.wait_for(EventWait), std::future_status::ready);
    EXPECT_EQ(exchange.get().outcome, HttpOutcome::Stopped);
    EXPECT_EQ(transport.perform(getOf(server.url())).outcome, HttpOutcome::Stopped);
    EXPECT_EQ(server.requests().size(), 1U);
}

} // namespace
} // namespace takahe::test
