// Plain POSIX sockets and one poll loop; every answer closes its connection, so a client never
// has to guess whether a kept connection is still there after the server came back.
#include "support/loopback_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace takahe::test {
namespace {

// A connection whose buffered bytes pass 1 MiB is closed without an answer and without its request
// being recorded.
constexpr std::size_t LongestRequestBytes = 1 << 20;

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The request line and headers of a complete head; false when the request line is no request.
bool parseHead(std::string_view head, HttpRequest& request) {
    const auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const auto firstBlank = requestLine.find(' ');
    const auto secondBlank = requestLine.find(' ', firstBlank + 1);
    // The request line needs two spaces: the method comes before the first and the target lies
    // between them, and the version is never read.
    if (firstBlank == std::string_view::npos || secondBlank == std::string_view::npos) return false;
    request.method = std::string(requestLine.substr(0, firstBlank));
    request.target = std::string(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1));
    std::string_view rest = lineEnd == std::string_view::npos ? "" : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        const auto colon = line.find(':');
        // Lines without a colon are skipped; names are lower-cased, values trimmed, and repeated
        // headers kept in their order.
        if (colon != std::string_view::npos)
            request.headers.emplace_back(lowerCase(trimmed(line.substr(0, colon))),
                                         std::string(trimmed(line.substr(colon + 1))));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    return true;
}

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        // The socket is non-blocking, so a full buffer waits up to EventWait for room; a timeout
        // or a hard error gives up and leaves the answer cut short.
        pollfd watched{fd, POLLOUT, 0};
        if (::poll(&watched, 1, static_cast<int>(std::chrono::milliseconds(EventWait).count())) !=
            1)
            return;
    }
}

std::string answerText(const HttpAnswer& answer) {
    // Every answer carries Connection: close, and the extra lines follow the fixed headers
    // verbatim, each given its CR LF.
    std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
    text += "Content-Type: text/plain\r\n";
    text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    text += "Connection: close\r\n";
    for (const std::string& line : answer.extraHeaderLines) text += line + "\r\n";
    text += "\r\n";
    return text + answer.body;
}

} // namespace

std::string HttpRequest::header(std::string_view lowerCaseName) const {
    // The first header of that name wins; a missing header and an empty value both give "".
    for (const auto& [name, value] : headers)
        if (name == lowerCaseName) return value;
    return {};
}

LoopbackHttpServer::LoopbackHttpServer() {
    // The thread starts only when listen succeeded, so a failed start leaves no thread to join.
    if (listen()) m_thread = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop();
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void LoopbackHttpServer::queueAnswers(std::vector<HttpAnswer> answers) {
    const std::lock_guard lock(m_mutex);
    for (HttpAnswer& answer : answers) m_answers.push_back(std::move(answer));
}

void LoopbackHttpServer::setDefaultAnswer(HttpAnswer answer) {
    const std::lock_guard lock(m_mutex);
    m_defaultAnswer = std::move(answer);
}

void LoopbackHttpServer::stop() {
    if (m_thread.joinable()) {
        // The eventfd wakes serve's poll, which then returns; joining before the descriptors are
        // reset keeps the thread from polling closed ones. A second stop finds no joinable thread.
        const std::uint64_t one = 1;
        (void)!::write(m_stopEvent.get(), &one, sizeof one);
        m_thread.join();
    }
    m_listener.reset();
    m_stopEvent.reset();
}

bool LoopbackHttpServer::restart() {
    // listen binds m_port again, the port of the first start, so clients keep their URL; it fails
    // if another socket has taken that port in the meantime.
    stop();
    if (!listen()) return false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

std::vector<HttpRequest> LoopbackHttpServer::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

bool LoopbackHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds wait) const {
    std::unique_lock lock(m_mutex);
    // Requests recorded before the call count too; the predicate also covers spurious wake-ups,
    // and false means the wait ran out first.
    return m_requestRecorded.wait_for(lock, wait, [&] { return m_requests.size() >= count; });
}

// The port chosen the first time is asked for again after a stop.
bool LoopbackHttpServer::listen() {
    m_listener = system::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    m_stopEvent = system::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const int enabled = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A port of 0 lets the kernel choose one; getsockname then reads it back into m_port for url
    // and for later restarts.
    address.sin_port = htons(m_port);
    // SO_REUSEADDR lets a restart bind the port while connections from the last run linger in
    // TIME_WAIT.
    if (!m_listener.isOpen() || !m_stopEvent.isOpen() ||
        ::setsockopt(m_listener.get(), SOL_SOCKET, SO_REUSEADDR, &enabled, sizeof enabled) != 0 ||
        ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.get(), 16) != 0) {
        m_listener.reset();
        return false;
    }
    socklen_t size = sizeof address;
    ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    return true;
}

void LoopbackHttpServer::serve() {
    std::vector<Connection> connections;
    for (;;) {
        // The list is rebuilt every round: slot 0 is the stop event, slot 1 the listener, and slot
        // i + 2 connection i.
        std::vector<pollfd> watched{{m_stopEvent.get(), POLLIN, 0}, {m_listener.get(), POLLIN, 0}};
        for (const Connection& connection : connections)
            watched.push_back({connection.fd.get(), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[0].revents != 0) return; // the connections close with the vector
        if ((watched[1].revents & POLLIN) != 0) {
            system::UniqueFd client(
                ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (client.isOpen()) connections.push_back({std::move(client), {}, false});
        }
        std::vector<Connection> kept;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            // A connection accepted in this round has no poll slot yet, so it is kept unread until
            // the next round.
            const bool isReady = i + 2 < watched.size() && watched[i + 2].revents != 0;
            // True from readFrom drops the connection, and its descriptor closes with it.
            if (isReady && readFrom(connections[i])) continue;
            kept.push_back(std::move(connections[i]));
        }
        connections = std::move(kept);
    }
}

bool LoopbackHttpServer::readFrom(Connection& connection) {
    char block[4096];
    // True tells serve to close: the peer closed, a hard error, an oversize buffer or a request
    // line that is no request. False keeps waiting.
    const ssize_t got = ::recv(connection.fd.get(), block, sizeof block, 0);
    if (got == 0) return true;
    if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    // A withheld connection's later bytes are read and discarded, so it stays open and silent
    // until the peer closes.
    if (connection.isWithheld) return false;
    connection.received.append(block, static_cast<std::size_t>(got));
    if (connection.received.size() > LongestRequestBytes) return true;

    const auto headEnd = connection.received.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    HttpRequest request;
    if (!parseHead(std::string_view(connection.received).substr(0, headEnd), request)) return true;
    const std::string length = request.header("content-length");
    const std::size_t bodyBytes = length.empty() ? 0 : std::stoul(length);
    // The whole body must be buffered first: a head ending at 40 with Content-Length 5 needs 49
    // bytes, and with no Content-Length the body is empty. Bytes past the body are ignored, since
    // the connection closes.
    if (connection.received.size() < headEnd + 4 + bodyBytes) return false;
    request.body = connection.received.substr(headEnd + 4, bodyBytes);

    const HttpAnswer answer = nextAnswer();
    {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    // Recorded before the answer leaves, so a test that has seen the client's reaction has
    // seen the request too.
    m_requestRecorded.notify_all();
    if (answer.isWithheld) {
        // The request stays recorded, but no answer is sent and the connection stays open, so the
        // client sees a server that never replies.
        connection.isWithheld = true;
        return false;
    }
    sendAll(connection.fd.get(), answerText(answer));
    return true;
}

HttpAnswer LoopbackHttpServer::nextAnswer() {
    const std::lock_guard lock(m_mutex);
    // Queued answers go out first, in order; once the queue is empty, each request gets a copy of
    // the default.
    if (m_answers.empty()) return m_defaultAnswer;
    HttpAnswer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

} // namespace takahe::test
