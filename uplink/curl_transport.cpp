// One libcurl easy handle does every exchange, so connections to a server are reused. Peer and
// host verification keep libcurl's defaults (on), and neither a URL nor a redirect may lead
// anywhere but http or https. Neither headers nor bodies are ever logged.
#include "uplink/curl_transport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <curl/curl.h>
#include <string_view>

namespace takahe::uplink {
namespace {

constexpr long MostRedirects = 5;
constexpr std::size_t LongestStatusLineBytes = 4096;
// Enough for any paging a server does; a server sending more cannot make the transport hoard.
constexpr std::size_t MostLinkBytes = 64 * 1024;
constexpr std::string_view RetryAfterName = "Retry-After:";
constexpr std::string_view LinkName = "Link:";

// libcurl wants its global set-up once, before any thread uses it.
void initialiseCurlOnce() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Only the delay in seconds is taken; a date is treated as no advice.
std::optional<std::chrono::seconds> retryAfterOf(std::string_view value) {
    value = trimmed(value);
    if (value.empty() || value.size() >= 9 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long seconds = 0;
    for (const char c : value) seconds = seconds * 10 + (c - '0');
    return std::chrono::seconds(seconds);
}

// "400 Bad Request" from "HTTP/1.1 400 Bad Request"; HTTP/2 has the number only.
std::string statusTextOf(std::string_view statusLine, long status) {
    const std::string_view line = trimmed(statusLine);
    const auto blank = line.find(' ');
    if (line.starts_with("HTTP/") && blank != std::string_view::npos)
        return printableLine(line.substr(blank + 1));
    return std::to_string(status);
}

using HeaderList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// False when libcurl has no memory for it; the list is then as it was.
bool appendHeader(HeaderList& list, const char* line) {
    curl_slist* const head = curl_slist_append(list.get(), line);
    if (head == nullptr) return false;
    (void)list.release();
    list.reset(head);
    return true;
}

} // namespace

class CurlTransport::Handle {
public:
    Handle(TransferTimeouts timeouts, const std::atomic<bool>& isStopped)
        : m_isStopped(isStopped), m_curl(curl_easy_init(), &curl_easy_cleanup) {
        if (!m_curl) return;
        CURL* curl = m_curl.get();
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MostRedirects);
        // A redirected POST stays a POST with its body, as the server asked for it.
        curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "takahe7");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(timeouts.connect.count()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.request.count()));
        // Threads and signals do not mix: libcurl must not use SIGALRM for its timeouts.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_error.data());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Handle::takeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Handle::takeHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Handle::checkStop);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    }

    HttpResponse perform(const HttpRequest& request) {
        m_response = {};
        if (!m_curl) return failed("libcurl could not start a transfer");
        HeaderList headers(nullptr, &curl_slist_free_all);
        bool isListMade = std::all_of(
            request.headerLines.begin(), request.headerLines.end(),
            [&headers](const std::string& line) { return appendHeader(headers, line.c_str()); });
        // A long body would otherwise wait for "100 Continue" first.
        if (request.method == HttpMethod::Post)
            isListMade = isListMade && appendHeader(headers, "Expect:");
        if (!isListMade) return failed("libcurl could not start a transfer");
        m_mostBodyBytes = request.mostBodyBytes;
        m_statusLine.clear();
        m_linkBytes = 0;
        m_error[0] = '\0';

        CURL* curl = m_curl.get();
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.isRedirectFollowed ? 1L : 0L);
        if (request.method == HttpMethod::Post) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        const CURLcode result = curl_easy_perform(curl);
        // The list dies with this call; the handle must not keep pointing at it.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

        if (result == CURLE_ABORTED_BY_CALLBACK || m_isStopped.load()) {
            HttpResponse stopped;
            stopped.outcome = HttpOutcome::Stopped;
            return stopped;
        }
        const bool isCutShort = result == CURLE_WRITE_ERROR && m_response.isBodyCut;
        if (result != CURLE_OK && !isCutShort) {
            const std::string_view detail(m_error.data());
            return failed(detail.empty() ? std::string(curl_easy_strerror(result))
                                         : printableLine(detail));
        }
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_response.status);
        m_response.outcome = HttpOutcome::Answered;
        m_response.statusText = statusTextOf(m_statusLine, m_response.status);
        return std::move(m_response);
    }

private:
    static HttpResponse failed(std::string reason) {
        HttpResponse response;
        response.failure = std::move(reason);
        return response;
    }

    // Past the limit the transfer ends: nothing more of the body is wanted, and a server that
    // never ends it cannot hold the transfer until its timeout.
    static std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& handle = *static_cast<Handle*>(self);
        const std::size_t bytes = size * count;
        const std::size_t room = handle.m_mostBodyBytes - handle.m_response.body.size();
        if (bytes > room) {
            handle.m_response.body.append(data, room);
            handle.m_response.isBodyCut = true;
            return 0;
        }
        handle.m_response.body.append(data, bytes);
        return bytes;
    }

    // Called for every header line of every answer, a redirect's included; what the last
    // status line starts is what counts.
    static std::size_t takeHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& handle = *static_cast<Handle*>(self);
        HttpResponse& response = handle.m_response;
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            handle.m_statusLine.assign(line.substr(0, LongestStatusLineBytes));
            response.retryAfter.reset();
            response.links.clear();
            handle.m_linkBytes = 0;
        } else if (startsWithNoCase(line, RetryAfterName)) {
            response.retryAfter = retryAfterOf(line.substr(RetryAfterName.size()));
        } else if (startsWithNoCase(line, LinkName)) {
            const std::string_view value = trimmed(line.substr(LinkName.size()));
            if (handle.m_linkBytes + value.size() <= MostLinkBytes) {
                handle.m_linkBytes += value.size();
                response.links.emplace_back(value);
            }
        }
        return size * count;
    }

    static int checkStop(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Handle*>(self)->m_isStopped.load() ? 1 : 0;
    }

    const std::atomic<bool>& m_isStopped;
    std::unique_ptr<CURL, void (*)(CURL*)> m_curl;
    std::array<char, CURL_ERROR_SIZE> m_error{};
    // What the exchange on its way collects.
    HttpResponse m_response;
    std::size_t m_mostBodyBytes = 0;
    std::string m_statusLine;
    std::size_t m_linkBytes = 0;
};

CurlTransport::CurlTransport(TransferTimeouts timeouts) {
    initialiseCurlOnce();
    m_handle = std::make_unique<Handle>(timeouts, m_isStopped);
}

CurlTransport::~CurlTransport() = default;

HttpResponse CurlTransport::perform(const HttpRequest& request) {
    if (m_isStopped.load()) {
        HttpResponse stopped;
        stopped.outcome = HttpOutcome::Stopped;
        return stopped;
    }
    return m_handle->perform(request);
}

void CurlTransport::stop() {
    m_isStopped = true;
}

} // namespace takahe::uplink
