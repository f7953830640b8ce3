// What becomes of the form bodies a station queues for a SiDS server, answer by answer: the
// bounded queue, the counts, the waits while the server is away, the refusals reported. No
// thread, no clock and no network: whoever drives it says what came back and when.
#pragma once

#include "system/backoff.h"
#include "uplink/http_transport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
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

enum class DeliveryStep : std::uint8_t {
    SendHead,      // the first queued body goes (again) now
    WaitForRetry,  // the first queued body waits until retryAt
    WaitForFrames, // nothing is queued
    Stopped,       // nothing more is sent
};

struct NextDelivery {
    DeliveryStep step = DeliveryStep::WaitForFrames;
    SteadyTime retryAt{};

    friend bool operator==(const NextDelivery&, const NextDelivery&) = default;
};

class SidsDelivery {
public:
    SidsDelivery(std::string url, const SidsLimits& limits);

    // Queues one form body; false, and counted, when the queue is full or delivery stopped.
    bool offer(std::string formBody);
    [[nodiscard]] bool hasRoom() const noexcept;

    [[nodiscard]] NextDelivery next(SteadyTime now) const noexcept;
    // The POST of the first queued body; only while one is queued.
    [[nodiscard]] HttpRequest headRequest() const;
    // What the answer to headRequest() means, received at now. A stopped exchange changes
    // nothing: the body keeps its place.
    void answered(const HttpResponse& response, SteadyTime now);
    // Cuts a wait for the next retry short.
    void retryNow() noexcept;
    // Nothing more is taken or sent; what is queued is abandoned.
    void stop();

    [[nodiscard]] bool isStopped() const noexcept { return m_isStopped; }
    // Every body queued has been answered: none waits, and a stop abandoned none.
    [[nodiscard]] bool isDrained() const noexcept;
    [[nodiscard]] SidsCounts counts() const noexcept;
    // The reports made since the last call, oldest first: "server refused a frame: 400 Bad
    // Request: invalid frame".
    [[nodiscard]] std::vector<std::string> takeReports();
    // Why the first queued body waits for a retry ("503 Service Unavailable", libcurl's
    // reason for a failed connection); empty when it does not.
    [[nodiscard]] const std::string& waitingReason() const noexcept { return m_waitingReason; }

private:
    void report(const std::string& refusal);

    std::string m_url;
    std::size_t m_queueCapacity;
    system::Backoff m_backoff;
    std::deque<std::string> m_queue; // the first one is on its way or waiting for a retry
    SidsCounts m_counts;
    std::optional<SteadyTime> m_retryAt;
    std::string m_waitingReason;
    std::vector<std::string> m_reports;
    std::set<std::string> m_refusalsReported;
    bool m_isStopped = false;
    bool m_hasAbandonedQueued = false;
};

} // namespace takahe::uplink
