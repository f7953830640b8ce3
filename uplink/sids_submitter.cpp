// One libcurl easy handle, owned by the worker, does every POST, so connections to the server
// are reused. Peer and host verification keep libcurl's defaults (on), and neither the URL nor a
// redirect may lead anywhere but http or https.
#include "uplink/sids_submitter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <curl/curl.h>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string_view>
#include <utility>

namespace takahe::uplink {
namespace {

// Enough for a status line's reason and the first line of an error page.
constexpr std::size_t KeptAnswerBytes = 4096;
constexpr std::size_t LongestReasonCharacters = 120;
constexpr long MostRedirects = 5;

// libcurl wants its global set-up once, before any thread uses it.
void initialiseCurlOnce() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

// The worker is started with every signal blocked, so a SIGINT meant for the thread that waits
// for it on a signalfd cannot land in the worker and end the program.
class SignalsBlockedWhileAlive {
public:
    SignalsBlockedWhileAlive() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &m_previous);
    }
    ~SignalsBlockedWhileAlive() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsBlockedWhileAlive(const SignalsBlockedWhileAlive&) = delete;
    SignalsBlockedWhileAlive& operator=(const SignalsBlockedWhileAlive&) = delete;

private:
    sigset_t m_previous{};
};

enum class Outcome : std::uint8_t { Sent, Refused, Retry, Stopped };

struct Answer {
    Outcome outcome = Outcome::Retry;
    std::string reason; // refused: status and first line of the body; retry: why
    std::optional<std::chrono::seconds> retryAfter;
};

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One printable line, never longer than LongestReasonCharacters.
std::string shortLine(std::string_view text) {
    text = trimmed(text);
    text = trimmed(text.substr(0, text.find_first_of("\r\n")));
    std::string line;
    for (const char c : text.substr(0, LongestReasonCharacters)) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte < ' ' || byte == 0x7F ? ' ' : c;
    }
    if (text.size() > LongestReasonCharacters) line += "...";
    return line;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Servers that ask for patience say so with these; every other 4xx is about the frame itself.
bool isWorthRetrying(long status) {
    return status == 408 || status == 425 || status == 429 || status >= 500;
}

// The easy handle with the options every POST shares, and what one answer brought.
class Transfer {
public:
    Transfer(const std::string& url, const SidsLimits& limits, const std::atomic<bool>& isStopping)
        : m_isStopping(isStopping), m_curl(curl_easy_init(), &curl_easy_cleanup),
          m_headers(nullptr, &curl_slist_free_all) {
        if (!m_curl) return;
        curl_slist* headers =
            curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        // A long frame's body would otherwise wait for "100 Continue" first.
        if (headers != nullptr) headers = curl_slist_append(headers, "Expect:");
        m_headers.reset(headers);

        CURL* curl = m_curl.get();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MostRedirects);
        // A redirected POST stays a POST with its body, as the server asked for the frame.
        curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers.get());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "takahe7");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(limits.connectTimeout.count()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(limits.requestTimeout.count()));
        // Threads and signals do not mix: libcurl must not use SIGALRM for its timeouts.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_error.data());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::takeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::takeHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::checkStop);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    }

    Answer post(const std::string& body) {
        if (!m_curl) return {Outcome::Retry, "libcurl could not start a transfer", {}};
        m_body.clear();
        m_statusLine.clear();
        m_retryAfter.reset();
        m_error[0] = '\0';
        CURL* curl = m_curl.get();
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        const CURLcode result = curl_easy_perform(curl);
        if (result == CURLE_ABORTED_BY_CALLBACK) return {Outcome::Stopped, {}, {}};
        if (result != CURLE_OK) {
            const std::string_view detail(m_error.data());
            return {Outcome::Retry,
                    detail.empty() ? std::string(curl_easy_strerror(result)) : shortLine(detail),
                    {}};
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300) return {Outcome::Sent, {}, {}};
        std::string reason = statusText(status);
        if (isWorthRetrying(status)) return {Outcome::Retry, std::move(reason), m_retryAfter};
        if (const std::string line = shortLine(m_body); !line.empty()) reason += ": " + line;
        return {Outcome::Refused, std::move(reason), {}};
    }

private:
    // "400 Bad Request" from "HTTP/1.1 400 Bad Request"; HTTP/2 has the number only.
    [[nodiscard]] std::string statusText(long status) const {
        const std::string_view line = trimmed(m_statusLine);
        const auto blank = line.find(' ');
        if (line.starts_with("HTTP/") && blank != std::string_view::npos)
            return shortLine(line.substr(blank + 1));
        return std::to_string(status);
    }

    static std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        const std::size_t kept = std::min(bytes, KeptAnswerBytes - transfer.m_body.size());
        transfer.m_body.append(data, kept);
        return bytes;
    }

    // Called for every header line of every answer, a redirect's included; the last status
    // line wins.
    static std::size_t takeHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            transfer.m_statusLine.assign(line.substr(0, KeptAnswerBytes));
            transfer.m_retryAfter.reset();
        } else if (startsWithNoCase(line, "Retry-After:")) {
            // Only the delay in seconds is taken; a date is treated as no advice.
            const std::string_view value = trimmed(line.substr(12));
            if (!value.empty() && value.size() < 9 &&
                std::all_of(value.begin(), value.end(),
                            [](char c) { return c >= '0' && c <= '9'; }))
                transfer.m_retryAfter = std::chrono::seconds(std::stol(std::string(value)));
        }
        return size * count;
    }

    static int checkStop(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(self)->m_isStopping.load() ? 1 : 0;
    }

    const std::atomic<bool>& m_isStopping;
    std::unique_ptr<CURL, void (*)(CURL*)> m_curl;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> m_headers;
    std::array<char, CURL_ERROR_SIZE> m_error{};
    std::string m_body;
    std::string m_statusLine;
    std::optional<std::chrono::seconds> m_retryAfter;
};

} // namespace

SidsSubmitter::SidsSubmitter(std::string url, SidsLimits limits, ChangeHandler onChange)
    : m_url(std::move(url)), m_limits(limits), m_onChange(std::move(onChange)) {
    initialiseCurlOnce();
    const SignalsBlockedWhileAlive blocked;
    m_worker = std::thread([this] { run(); });
}

SidsSubmitter::~SidsSubmitter() {
    stop();
}

bool SidsSubmitter::submit(std::string formBody) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_isStopped) {
            ++m_counts.abandoned;
            return false;
        }
        if (m_queue.size() >= m_limits.queueCapacity) {
            ++m_counts.queueFull;
            return false;
        }
        m_queue.push_back(std::move(formBody));
        m_counts.queued = m_queue.size();
    }
    m_wake.notify_one();
    return true;
}

bool SidsSubmitter::hasRoom() const {
    const std::lock_guard lock(m_mutex);
    return !m_isStopped && m_queue.size() < m_limits.queueCapacity;
}

void SidsSubmitter::retryNow() {
    {
        const std::lock_guard lock(m_mutex);
        m_isRetryNowAsked = true;
    }
    m_wake.notify_one();
}

bool SidsSubmitter::drain(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_until(lock, deadline, [this] {
        return m_queue.empty() || m_isStopped;
    }) && m_queue.empty();
}

void SidsSubmitter::stop() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_isStopped) return;
        m_isStopped = true;
        m_isStopping = true;
    }
    m_wake.notify_all();
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
    const std::lock_guard lock(m_mutex);
    m_counts.abandoned += m_queue.size();
    m_queue.clear();
    m_counts.queued = 0;
}

SidsCounts SidsSubmitter::counts() const {
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

std::vector<std::string> SidsSubmitter::takeReports() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_reports, {});
}

std::string SidsSubmitter::waitingReason() const {
    const std::lock_guard lock(m_mutex);
    return m_waitingReason;
}

// Under the lock.
void SidsSubmitter::report(const std::string& refusal) {
    if (m_refusalsReported.size() >= MostRefusalReports) return;
    if (m_refusalsReported.insert(refusal).second)
        m_reports.push_back("server refused a frame: " + refusal);
}

// The first frame stays in the queue while it is on its way, so the count of queued frames
// includes it and a frame that must be retried keeps its place.
void SidsSubmitter::run() {
    Transfer transfer(m_url, m_limits, m_isStopping);
    std::chrono::milliseconds nextRetryWait = m_limits.firstRetryWait;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_isStopping || !m_queue.empty(); });
        if (m_isStopping) return;
        const std::string body = m_queue.front();
        lock.unlock();
        const Answer answer = transfer.post(body);
        lock.lock();
        if (m_isStopping || answer.outcome == Outcome::Stopped) return;

        std::optional<std::chrono::milliseconds> retryWait;
        switch (answer.outcome) {
        case Outcome::Sent:
        case Outcome::Refused:
            m_queue.pop_front();
            m_counts.queued = m_queue.size();
            if (answer.outcome == Outcome::Sent) {
                ++m_counts.sent;
            } else {
                ++m_counts.refused;
                report(answer.reason);
            }
            m_waitingReason.clear();
            nextRetryWait = m_limits.firstRetryWait;
            break;
        case Outcome::Retry:
            m_waitingReason = answer.reason;
            retryWait =
                answer.retryAfter ? std::chrono::milliseconds(*answer.retryAfter) : nextRetryWait;
            retryWait = std::min(*retryWait, m_limits.longestRetryWait);
            nextRetryWait = std::min(nextRetryWait * 2, m_limits.longestRetryWait);
            break;
        case Outcome::Stopped:
            break;
        }

        lock.unlock();
        m_changed.notify_all();
        if (m_onChange) m_onChange();
        lock.lock();
        if (retryWait) {
            // A retry asked for before this attempt failed must not cut its wait.
            m_isRetryNowAsked = false;
            m_wake.wait_for(lock, *retryWait, [this] { return m_isStopping || m_isRetryNowAsked; });
            m_isRetryNowAsked = false;
        }
    }
}

} // namespace takahe::uplink
