// Reads the socket in fixed blocks, and the de-framer drops a partial frame past its limit, so
// memory stays bounded whatever the server sends.
#include "app/live_loop.h"

#include "app/decode_options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace takahe::app {
namespace {

constexpr std::size_t ReadBlockBytes = 4096;

// What one poll of the run saw besides the ticks it kept, the card it read and the news it
// showed.
struct Woken {
    std::optional<std::string> signalName;
    bool isOwnReady = false; // the descriptor the caller waits on
    int pollError = 0;       // poll failed, other than by a signal's interruption
};

// One poll of everything a live run watches: the signals, ownFd (-1: none), the submitter's
// news (a refusal, shown when it comes, not at the next frame) and the sound card, read here
// whatever the caller waits for, so that no wait of the run leaves it to overrun.
Woken pollOnce(const LiveLoop& loop, int ownFd, int timeoutMs) {
    std::vector<pollfd> watched = {
        {loop.stopSignals.fd(), POLLIN, 0},
        {ownFd, POLLIN, 0},
        {loop.submission != nullptr ? loop.submission->changeFd() : -1, POLLIN, 0}};
    constexpr std::size_t FirstCardDescriptor = 3;
    if (loop.soundCard != nullptr) {
        const std::vector<pollfd> card = loop.soundCard->pollDescriptors();
        watched.insert(watched.end(), card.begin(), card.end());
    }
    const int polled = ::poll(watched.data(), watched.size(), timeoutMs);
    const int pollError = errno;
    tickIfDue(loop.ticker);
    Woken woken;
    if (polled < 0) {
        if (pollError != EINTR) woken.pollError = pollError;
        return woken;
    }
    // A stop request wins over data waiting: what has been decoded is already written.
    if ((watched[0].revents & POLLIN) != 0) {
        woken.signalName = loop.stopSignals.takeSignalName();
        if (woken.signalName) return woken;
    }
    if ((watched[2].revents & POLLIN) != 0) loop.submission->showNews();
    if (std::any_of(watched.begin() + FirstCardDescriptor, watched.end(),
                    [](const pollfd& descriptor) { return descriptor.revents != 0; }))
        loop.soundCard->read();
    woken.isOwnReady = watched[1].revents != 0;
    return woken;
}

} // namespace

StreamOutcome receiveUntilEnd(int socketFd, const LiveLoop& loop, std::uint64_t& bytesReceived) {
    std::array<std::uint8_t, ReadBlockBytes> block{};
    for (;;) {
        const Woken woken = pollOnce(loop, socketFd, pollTimeoutMs(loop.ticker));
        if (woken.signalName) return {StreamEnd::Signal, std::move(*woken.signalName)};
        if (woken.pollError != 0) return {StreamEnd::ReadFailed, std::strerror(woken.pollError)};
        if (!loop.sink.isCsvWritten()) return {StreamEnd::OutputFailed, {}};
        if (!woken.isOwnReady) continue;

        const ssize_t got = ::read(socketFd, block.data(), block.size());
        if (got == 0) return {StreamEnd::PeerClosed, {}};
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            // A server killed or restarted resets the connection instead of closing it; for
            // the station that is the same end.
            if (errno == ECONNRESET) return {StreamEnd::PeerReset, {}};
            return {StreamEnd::ReadFailed, std::strerror(errno)};
        }
        bytesReceived += static_cast<std::uint64_t>(got);
        loop.pipeline.receiveChunk(std::span(block.data(), static_cast<std::size_t>(got)));
        if (!loop.sink.isCsvWritten()) return {StreamEnd::OutputFailed, {}};
    }
}

std::optional<StreamOutcome>
listenUntil(const LiveLoop& loop, std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        const Woken woken = pollOnce(loop, -1, pollTimeoutMs(loop.ticker, deadline));
        if (woken.signalName) return StreamOutcome{StreamEnd::Signal, std::move(*woken.signalName)};
        if (woken.pollError != 0)
            return StreamOutcome{StreamEnd::ReadFailed, std::strerror(woken.pollError)};
        if (!loop.sink.isCsvWritten()) return StreamOutcome{StreamEnd::OutputFailed, {}};
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return std::nullopt;
    }
}

std::string endText(const StreamOutcome& outcome, const std::string& endpoint) {
    switch (outcome.end) {
    case StreamEnd::PeerClosed:
        return "Connection closed by " + endpoint;
    case StreamEnd::PeerReset:
        return "Connection reset by " + endpoint;
    case StreamEnd::Signal:
        return "Stopped by " + outcome.detail;
    case StreamEnd::ReadFailed:
        if (endpoint.empty())
            return std::string(DecodeMessagePrefix) + "waiting failed: " + outcome.detail;
        return std::string(DecodeMessagePrefix) + "connection to " + endpoint +
               " failed: " + outcome.detail;
    case StreamEnd::OutputFailed:
        break;
    }
    return {};
}

bool isConnectionLost(StreamEnd end) {
    return end == StreamEnd::PeerClosed || end == StreamEnd::PeerReset ||
           end == StreamEnd::ReadFailed;
}

std::string lostText(const StreamOutcome& outcome) {
    switch (outcome.end) {
    case StreamEnd::PeerClosed:
        return "closed by the server";
    case StreamEnd::PeerReset:
        return "reset by the server";
    default:
        return outcome.detail;
    }
}

} // namespace takahe::app
