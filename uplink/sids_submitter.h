// Form bodies to a SiDS telemetry server from a worker thread of its own: a bounded queue,
// retries with backoff while the server is away, counts and reports for the front-end, and a
// drain with a deadline. Whoever submits never waits on the network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace takahe::uplink {

struct SidsLimits {
    // A few hours of passes: what a station away from the network for a while keeps.
    std::size_t queueCapacity = 10000;
    std::chrono::milliseconds firstRetryWait{1000};
    std::chrono::milliseconds longestRetryWait{60000};
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds requestTimeout{30000};
};

struct SidsCounts {
    std::uint64_t sent = 0;      // answered with success
    std::uint64_t refused = 0;   // answered 4xx (or no success the server wants repeated): dropped
    std::uint64_t queueFull = 0; // dropped because the queue was full
    std::uint64_t abandoned = 0; // still queued when the submitter stopped
    std::uint64_t queued = 0;    // waiting, or on their way

    [[nodiscard]] std::uint64_t failed() const noexcept { return refused + queueFull + abandoned; }
    friend bool operator==(const SidsCounts&, const SidsCounts&) = default;
};

// Each distinct refusal is reported once; past this many, refusals are only counted, so a
// server that names every frame in its answer cannot flood the front-end.
inline constexpr std::size_t MostRefusalReports = 20;

class SidsSubmitter {
public:
    using ChangeHandler = std::function<void()>;

    // Starts the worker. onChange, which may be empty, is called on the worker thread after
    // every answer or failed attempt; it must be quick and must outlive the submitter. The
    // worker takes no signals: they stay with the threads that wait for them.
    explicit SidsSubmitter(std::string url, SidsLimits limits = {}, ChangeHandler onChange = {});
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
    // submitter stops; true when the queue is empty.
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
    void report(const std::string& refusal);

    const std::string m_url;
    const SidsLimits m_limits;
    const ChangeHandler m_onChange;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // the worker: a frame queued, a retry asked, a stop
    std::condition_variable m_changed; // drain(): a frame answered, a stop
    std::deque<std::string> m_queue;   // the first one is on its way or waiting for a retry
    SidsCounts m_counts;
    std::vector<std::string> m_reports;
    std::set<std::string> m_refusalsReported;
    std::string m_waitingReason;
    bool m_isRetryNowAsked = false;
    bool m_isStopped = false;
    std::atomic<bool> m_isStopping = false; // read by libcurl's progress callback, unlocked

    std::thread m_worker; // last: started once everything above exists
};

} // namespace takahe::uplink
