// Every message names the page by its URL, which holds no secret: the token travels in a header
// line only. A server may still echo the token back in what it says, so every message is
// cleared of it before anyone sees it.
#include "uplink/satnogs_db_fetch.h"

#include "uplink/link_header.h"

#include <algorithm>
#include <utility>

namespace takahe::uplink {
namespace {

constexpr std::size_t BytesPerMebibyte = 1024 * 1024;
constexpr std::string_view HiddenToken = "[SATNOGS_DB_TOKEN]";

// A size is shown in MiB only when it is a whole number of them: 33554432 gives "32 MiB", 1572864
// gives "1572864 bytes".
std::string sizeText(std::size_t bytes) {
    if (bytes >= BytesPerMebibyte && bytes % BytesPerMebibyte == 0)
        return std::to_string(bytes / BytesPerMebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// The search resumes after the inserted HiddenToken, so it never rescans it. With secret "abc", "t
// abc abc" becomes "t [SATNOGS_DB_TOKEN] [SATNOGS_DB_TOKEN]", and an empty secret leaves the text
// as it is.
std::string withoutSecret(std::string text, std::string_view secret) {
    if (secret.empty()) return text;
    for (auto at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + HiddenToken.size()))
        text.replace(at, secret.size(), HiddenToken);
    return text;
}

} // namespace

// A mostAttempts of 0 becomes 1, so a page is tried at least once. When the first page's URL
// cannot be read, the fetch starts Failed and next() never asks for a request.
SatnogsDbFetch::SatnogsDbFetch(SatnogsDbSettings settings, const SatnogsDbSpan& span,
                               const SatnogsDbLimits& limits)
    : m_settings(std::move(settings)), m_mostPageBytes(limits.mostPageBytes),
      m_mostAttempts(std::max(limits.mostAttempts, 1U)),
      m_backoff(limits.firstRetryWait, limits.longestRetryWait),
      m_pageUrl(telemetryPageUrl(m_settings, span)) {
    m_origin = parseHttpUrl(m_pageUrl);
    if (!m_origin) fail("SATNOGS_DB_URL: not an http:// or https:// URL");
}

// Failure is checked before completion. A Request comes once no retry time is set or it has
// passed.
NextFetch SatnogsDbFetch::next(SteadyTime now) const noexcept {
    if (!m_failure.empty()) return {FetchStep::Failed, {}};
    if (m_isComplete) return {FetchStep::Complete, {}};
    if (m_retryAt && *m_retryAt > now) return {FetchStep::Wait, *m_retryAt};
    return {FetchStep::Request, {}};
}

HttpRequest SatnogsDbFetch::request() const {
    return satnogsDbPageRequest(m_pageUrl, m_settings.token, m_mostPageBytes);
}

std::optional<SatnogsDbPage> SatnogsDbFetch::answered(const HttpResponse& response,
                                                      SteadyTime now) {
    // An answer after the end, or of a stopped exchange, leaves every counter and the page as they
    // were.
    if (!m_failure.empty() || m_isComplete || response.outcome == HttpOutcome::Stopped)
        return std::nullopt;
    if (response.outcome == HttpOutcome::Failed) {
        retry(response.failure, std::nullopt, now);
        return std::nullopt;
    }

    const long status = response.status;
    // Only 429 hands its Retry-After on, so a 5xx waits by the backoff alone.
    if (status == 429 || status >= 500) {
        retry(response.statusText, status == 429 ? response.retryAfter : std::nullopt, now);
        return std::nullopt;
    }
    if (status == 401 || status == 403) {
        fail("SatNOGS DB refused the token of SATNOGS_DB_TOKEN (" + response.statusText + ") for " +
             m_pageUrl);
        return std::nullopt;
    }
    // Every other status ends the fetch, including a redirect, since the request does not follow
    // one.
    if (status != 200) {
        fail("SatNOGS DB answered " + response.statusText + " for " + m_pageUrl);
        return std::nullopt;
    }
    // A body cut at mostPageBytes is refused as a whole, so no part of it is returned.
    if (response.isBodyCut) {
        fail("SatNOGS DB page " + m_pageUrl + " is larger than " + sizeText(m_mostPageBytes));
        return std::nullopt;
    }

    SatnogsDbPage page = parseSatnogsDbPage(response.body);
    if (!page.failure.empty()) {
        fail("SatNOGS DB page " + m_pageUrl + " is no telemetry page: " + page.failure);
        return std::nullopt;
    }
    // A good page resets the attempt count and the backoff, so the next page gets the full number
    // of attempts.
    ++m_progress.pages;
    m_progress.frames += page.frames.size();
    m_progress.skippedMembers += page.skipped.size();
    m_fetched.insert(m_pageUrl);
    m_failedAttempts = 0;
    m_retryAt.reset();
    m_waitingReason.clear();
    m_backoff.reset();
    // The page is returned even when its link then ends the fetch as complete or failed.
    followLink(nextPageLink(response.links));
    return page;
}

// No link means the last page has come. A link must parse, share the first page's scheme, host and
// port, and differ as text from this page and from every page fetched, which stops a loop of
// pages. On any failure m_pageUrl stays on the page that linked.
void SatnogsDbFetch::followLink(const std::optional<std::string>& link) {
    if (!link) {
        m_isComplete = true;
        return;
    }
    const std::string shownLink = printableLine(*link);
    const std::optional<HttpUrl> next = parseHttpUrl(*link);
    if (!next) {
        fail("SatNOGS DB page " + m_pageUrl + " links to no http:// or https:// URL: " + shownLink);
    } else if (!isSameOrigin(*next, *m_origin)) {
        fail("SatNOGS DB page " + m_pageUrl +
             " links to another server, not followed: " + shownLink);
    } else if (*link == m_pageUrl) {
        fail("SatNOGS DB page " + m_pageUrl + " links to itself");
    } else if (m_fetched.contains(*link)) {
        fail("SatNOGS DB page " + m_pageUrl + " links to a page already fetched: " + shownLink);
    } else {
        m_pageUrl = *link;
    }
}

void SatnogsDbFetch::retry(const std::string& reason,
                           std::optional<std::chrono::seconds> retryAfter, SteadyTime now) {
    // With mostAttempts 5, failures 1 to 4 wait and the fifth gives up. The count is of the
    // current page only.
    if (++m_failedAttempts >= m_mostAttempts) {
        fail("SatNOGS DB gave no page for " + m_pageUrl + " in " +
             std::to_string(m_failedAttempts) + " attempts: " + reason);
        return;
    }
    m_waitingReason = withoutSecret(reason, m_settings.token);
    std::chrono::milliseconds wait = m_backoff.next();
    // Retry-After replaces the backoff's wait, but both are capped at longest: a 300 s Retry-After
    // with a 60 s longest waits 60 s.
    if (retryAfter) wait = *retryAfter;
    m_retryAt = now + std::min(wait, m_backoff.longest());
}

// Clearing the retry time and the reason leaves next() to report Failed and waitingReason() empty.
void SatnogsDbFetch::fail(const std::string& message) {
    m_failure = withoutSecret(message, m_settings.token);
    m_retryAt.reset();
    m_waitingReason.clear();
}

} // namespace takahe::uplink
