// Form bodies to a SiDS telemetry server from a worker thread of its own: it drives a
// SidsDelivery with a transport and the steady clock, and drains with a deadline. Whoever
// submits never waits on the network.
#pragma once

#include "uplink/http_transport.h"
#include "uplink/sids_delivery.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace takahe::uplink {

class SidsSubmitter {
public:
    using ChangeHandler = std::function<void()>;

    // Starts the worker. onChange, which may be empty, is called on the worker thread after
    // every answer or failed attempt; it must be quick and must outlive the submitter. The
    // worker takes no signals: they stay with the threads that wait for them. Without a
    // transport, a CurlTransport with the limits' timeouts does the POSTs.
    explicit SidsSubmitter(std::string url, SidsLimits limits = {}, ChangeHandler onChange = {},
                           std::unique_ptr<HttpTransport> transport = {});
    // stop(): what is still queued is abandoned.
    ~SidsSubmitter();
    SidsSubmitter(const SidsSubmitter&) = delete;
    SidsSubmitter& operator=(const SidsSubmitter&) = delete;

    // Queues one form body; false, and counted, when the queue is full or the submitter stopped.
    bool submit(std::string formBody);
    [[nodiscard]] bool hasRoom() const;

    // Cuts a wait for the next retry short: a drain begins.
    void retryNow();
    // Waits until every queued frame has been answered, the deadline has passed or the
    // submitter stops; true when the queue is empty and a stop abandoned nothing.
    bool drain(std::chrono::steady_clock::time_point deadline);
    // Ends the worker: a request on its way is aborted, and what is queued is abandoned.
    void stop();

    [[nodiscard]] SidsCounts counts() const;
    // The reports made since the last call, oldest first: "server refused a frame: 400 Bad
    // Request: invalid frame".
    [[nodiscard]] std::vector<std::string> takeReports();
    // Why the first queued frame waits for a retry ("503 Service Unavailable", libcurl's
    // reason for a failed connection); empty when it does not.
    [[nodiscard]] std::string waitingReason() const;

private:
    void run();

    const ChangeHandler m_onChange;
    const std::unique_ptr<HttpTransport> m_transport;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // the worker: a frame queued, a retry asked, a stop
    std::condition_variable m_changed; // drain(): a frame answered, a stop
    SidsDelivery m_delivery;

    std::thread m_worker; // last: started once everything above exists
};

} // namespace takahe::uplink
