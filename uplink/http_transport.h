// One HTTP exchange behind a small interface: the policies of the uplink say what to send and
// read what came back, and never touch the network library; their tests hand in a fake.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::uplink {

// The time the policies that drive a transport are told: the steady clock's, or a test's.
using SteadyTime = std::chrono::steady_clock::time_point;

enum class HttpMethod : std::uint8_t { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    // "Content-Type: ...", "Authorization: Token ...": may hold a secret, so never logged.
    std::vector<std::string> headerLines;
    std::string body; // sent with a POST
    bool isRedirectFollowed = false;
    // Past this many body bytes the transfer ends; the answer says it was cut.
    std::size_t mostBodyBytes = 4096;
};

enum class HttpOutcome : std::uint8_t {
    Answered, // a status came back
    Failed,   // no answer: no connection, a timeout, a refused redirect, ...
    Stopped,  // the transport was stopped on the way
};

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::Failed;
    long status = 0;
    std::string statusText; // "400 Bad Request"; the number alone when no reason came (HTTP/2)
    std::string body;       // at most the request's mostBodyBytes
    bool isBodyCut = false;
    std::optional<std::chrono::seconds> retryAfter; // a Retry-After in seconds; a date is none
    std::vector<std::string> links;                 // the value of each Link header
    std::string failure;                            // why there was no answer, one printable line
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Blocks until the exchange is over; one at a time.
    [[nodiscard]] virtual HttpResponse perform(const HttpRequest& request) = 0;
    // From any thread: the exchange on its way ends Stopped, and so does every later one.
    virtual void stop() = 0;
};

// One printable line for a message: the first non-empty line, trimmed, control characters
// turned into blanks, at most 120 characters ("..." marks a cut).
[[nodiscard]] std::string printableLine(std::string_view text);

} // namespace takahe::uplink
