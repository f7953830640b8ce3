// An HTTP/1.1 server that the test plays on the loopback interface, in a thread of its own: it
// records every request and answers each as the test says, and it can go away and come back on
// the same port. Enough HTTP for libcurl: request line, headers, a Content-Length body.
#pragma once

#include "support/bounded_wait.h"
#include "system/unique_fd.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace takahe::test {

struct HttpRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;

    // The value of the first header of that name (lower case), or "" when there is none.
    [[nodiscard]] std::string header(std::string_view lowerCaseName) const;
};

struct HttpAnswer {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    std::vector<std::string> extraHeaderLines; // "Retry-After: 1", without CR LF
    // Records the request and never answers: the connection stays open until the client gives
    // up or the server stops, as with a server that hangs.
    bool isWithheld = false;
};

class LoopbackHttpServer {
public:
    // Listens on a free port of 127.0.0.1 and serves at once; no port when that fails.
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    [[nodiscard]] bool isListening() const noexcept { return m_port != 0; }
    [[nodiscard]] std::uint16_t port() const noexcept { return m_port; }
    // "http://127.0.0.1:PORT" followed by path.
    [[nodiscard]] std::string url(std::string_view path = "/api/telemetry/") const;

    // The next requests get these, in order; after them every request gets the default (200).
    void queueAnswers(std::vector<HttpAnswer> answers);
    void setDefaultAnswer(HttpAnswer answer);

    // Goes away: the listener and every connection are closed, so the port refuses.
    void stop();
    // Comes back on the same port; false when the port cannot be had again.
    [[nodiscard]] bool restart();

    [[nodiscard]] std::vector<HttpRequest> requests() const;
    // Waits until count requests have been recorded in all.
    [[nodiscard]] bool waitForRequests(std::size_t count,
                                       std::chrono::milliseconds wait = EventWait) const;

private:
    struct Connection {
        system::UniqueFd fd;
        std::string received;
        bool isWithheld = false; // its request is recorded; what else comes is ignored
    };

    bool listen();
    void serve();
    // True when the connection is done with (answered or broken).
    bool readFrom(Connection& connection);
    HttpAnswer nextAnswer();

    std::uint16_t m_port = 0;
    system::UniqueFd m_listener;
    system::UniqueFd m_stopEvent; // an eventfd that ends serve()
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_requestRecorded;
    std::vector<HttpRequest> m_requests;
    std::deque<HttpAnswer> m_answers;
    HttpAnswer m_defaultAnswer;
};

} // namespace takahe::test
