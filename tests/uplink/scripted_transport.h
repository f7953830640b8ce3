// A transport that plays the answers a test scripts and keeps every request it was given, so a
// policy or a worker can be driven without a server. Safe to use from a worker thread.
#pragma once

#include "support/bounded_wait.h"
#include "uplink/http_transport.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace takahe::test {

inline uplink::HttpResponse answer(long status, std::string statusText, std::string body = {},
                                   std::optional<std::chrono::seconds> retryAfter = {},
                                   std::vector<std::string> links = {}) {
    uplink::HttpResponse response;
    response.outcome = uplink::HttpOutcome::Answered;
    response.status = status;
    response.statusText = std::move(statusText);
    response.body = std::move(body);
    response.retryAfter = retryAfter;
    response.links = std::move(links);
    return response;
}

inline uplink::HttpResponse failure(std::string reason) {
    uplink::HttpResponse response;
    response.outcome = uplink::HttpOutcome::Failed;
    response.failure = std::move(reason);
    return response;
}

// In a script: the exchange hangs until stop(), as one on its way to a silent server.
inline uplink::HttpResponse heldUntilStopped() {
    uplink::HttpResponse response;
    response.outcome = uplink::HttpOutcome::Stopped;
    return response;
}

class ScriptedTransport final : public uplink::HttpTransport {
public:
    // The answers in order; after them every exchange gets otherwise.
    explicit ScriptedTransport(std::vector<uplink::HttpResponse> script = {},
                               uplink::HttpResponse otherwise = answer(200, "200 OK"))
        : m_script(script.begin(), script.end()), m_otherwise(std::move(otherwise)) {}

    [[nodiscard]] uplink::HttpResponse perform(const uplink::HttpRequest& request) override {
        std::unique_lock lock(m_mutex);
        m_requests.push_back(request);
        m_performed.notify_all();
        if (m_isStopped) return heldUntilStopped();
        uplink::HttpResponse response = m_otherwise;
        if (!m_script.empty()) {
            response = std::move(m_script.front());
            m_script.pop_front();
        }
        if (response.outcome == uplink::HttpOutcome::Stopped)
            m_performed.wait(lock, [this] { return m_isStopped; });
        return response;
    }

    void stop() override {
        {
            const std::lock_guard lock(m_mutex);
            m_isStopped = true;
        }
        m_performed.notify_all();
    }

    [[nodiscard]] std::vector<uplink::HttpRequest> requests() const {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // The bodies of the requests so far, in order.
    [[nodiscard]] std::vector<std::string> bodies() const {
        std::vector<std::string> bodies;
        for (const uplink::HttpRequest& request : requests()) bodies.push_back(request.body);
        return bodies;
    }

    [[nodiscard]] bool waitForRequests(std::size_t count) const {
        std::unique_lock lock(m_mutex);
        return m_performed.wait_for(lock, EventWait, [&] { return m_requests.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_performed; // a request came, or a stop
    std::deque<uplink::HttpResponse> m_script;
    uplink::HttpResponse m_otherwise;
    std::vector<uplink::HttpRequest> m_requests;
    bool m_isStopped = false;
};

} // namespace takahe::test
