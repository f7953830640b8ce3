// Fetching a satellite's frames from the SatNOGS DB API page by page, as a state machine driven
// by the answers: which page to ask for next, how long to wait first, and when to give up and
// why. No thread, no clock and no network: whoever drives it says what came back and when.
#pragma once

#include "system/backoff.h"
#include "uplink/http_transport.h"
#include "uplink/http_url.h"
#include "uplink/satnogs_db_page.h"
#include "uplink/satnogs_db_query.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace takahe::uplink {

struct SatnogsDbLimits {
    std::size_t mostPageBytes = 32 * 1024 * 1024;
    unsigned mostAttempts = 5; // of one page, when the server keeps failing or asks to wait
    std::chrono::milliseconds firstRetryWait{1000};
    std::chrono::milliseconds longestRetryWait{60000};
    std::chrono::milliseconds connectTimeout{10000};
    // A whole page of the largest size over a slow line.
    std::chrono::milliseconds requestTimeout{120000};
};

struct SatnogsDbProgress {
    std::uint64_t pages = 0;
    std::uint64_t frames = 0;
    std::uint64_t skippedMembers = 0;

    friend bool operator==(const SatnogsDbProgress&, const SatnogsDbProgress&) = default;
};

enum class FetchStep : std::uint8_t {
    Request,  // ask for request() now
    Wait,     // ask again at retryAt
    Complete, // the last page has come
    Failed,   // given up: failure() says why
};

struct NextFetch {
    FetchStep step = FetchStep::Request;
    SteadyTime retryAt{};

    friend bool operator==(const NextFetch&, const NextFetch&) = default;
};

class SatnogsDbFetch {
public:
    SatnogsDbFetch(SatnogsDbSettings settings, const SatnogsDbSpan& span,
                   const SatnogsDbLimits& limits);

    [[nodiscard]] NextFetch next(SteadyTime now) const noexcept;
    // The GET of the page asked for, the token in its header.
    [[nodiscard]] HttpRequest request() const;
    // The URL of the page asked for.
    [[nodiscard]] const std::string& pageUrl() const noexcept { return m_pageUrl; }
    // What the answer to request() means, received at now: the page when it brought one (its
    // frames are good also when its link then ends the fetch). A stopped exchange changes
    // nothing.
    [[nodiscard]] std::optional<SatnogsDbPage> answered(const HttpResponse& response,
                                                        SteadyTime now);

    [[nodiscard]] const SatnogsDbProgress& progress() const noexcept { return m_progress; }
    // Why the page waits ("429 Too Many Requests"); empty when it does not.
    [[nodiscard]] const std::string& waitingReason() const noexcept { return m_waitingReason; }
    // Why the fetch gave up, naming the page's URL, never the token.
    [[nodiscard]] const std::string& failure() const noexcept { return m_failure; }

private:
    void retry(const std::string& reason, std::optional<std::chrono::seconds> retryAfter,
               SteadyTime now);
    void fail(const std::string& message);
    void followLink(const std::optional<std::string>& link);

    SatnogsDbSettings m_settings;
    std::size_t m_mostPageBytes;
    unsigned m_mostAttempts;
    system::Backoff m_backoff;
    std::optional<HttpUrl> m_origin; // of the first page: no link may lead elsewhere
    std::string m_pageUrl;
    std::set<std::string> m_fetched;
    unsigned m_failedAttempts = 0; // of the page asked for
    std::optional<SteadyTime> m_retryAt;
    std::string m_waitingReason;
    SatnogsDbProgress m_progress;
    bool m_isComplete = false;
    std::string m_failure;
};

} // namespace takahe::uplink
