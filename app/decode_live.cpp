// Reads the socket in fixed blocks, and the de-framer drops a partial frame past its limit, so
// memory stays bounded whatever the server sends. One poll watches the socket and the signals;
// with --reconnect a lost connection is followed by another attempt, the decoder, its counts
// and its outputs carrying on across them.
#include "app/decode_live.h"

#include "acquisition/frame_handler.h"
#include "acquisition/stream_receiver.h"
#include "app/decode_sink.h"
#include "app/decode_submission.h"
#include "context/context.h"
#include "export/kiss_recording.h"
#include "export/type_csv_files.h"
#include "system/stop_signals.h"
#include "system/tcp_connect.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace takahe::app {
namespace {

constexpr std::string_view MessagePrefix = "takahe7-decode: ";
constexpr std::size_t ReadBlockBytes = 4096;
// Long enough for a server across the internet, short enough that a host that silently drops
// the connection request does not leave a script waiting for minutes.
constexpr int ConnectTimeoutMs = 15000;

// The live frames into a KISS file, from the first connection to the end of the run. A write
// that fails is reported once; decoding goes on without the recording.
class HeadlessRecording {
public:
    HeadlessRecording(std::optional<std::string> path, std::ostream& errors)
        : m_path(std::move(path)), m_errors(errors) {}

    // Empty, or "<path>: <reason>" when the file could not be appended to.
    [[nodiscard]] std::string refusal() const {
        return m_path ? exporting::recordingRefusal(*m_path) : std::string();
    }

    [[nodiscard]] bool open() {
        if (!m_path || m_recording.isOpen()) return true;
        if (const std::error_code error = m_recording.open(*m_path)) return fail(error);
        return true;
    }

    void record(std::span<const std::uint8_t> frame,
                std::chrono::system_clock::time_point receivedAt) {
        if (m_recording.isOpen()) stopOnFailure(m_recording.record(frame, receivedAt));
    }

    // The frames of a read are recorded: to the disk with them.
    void endOfRead() {
        if (m_recording.isOpen()) stopOnFailure(m_recording.syncIfDue());
    }

    // Syncs and closes; false when anything of the recording was not written.
    [[nodiscard]] bool close() {
        if (const std::error_code error = m_recording.close()) return fail(error);
        return !m_hasFailed;
    }

private:
    void stopOnFailure(std::error_code error) {
        if (!error) return;
        (void)m_recording.close();
        (void)fail(error);
        m_errors << MessagePrefix << "decoding goes on without the recording\n";
    }

    bool fail(std::error_code error) {
        m_errors << MessagePrefix << exporting::pathError(*m_path, error) << '\n';
        m_hasFailed = true;
        return false;
    }

    std::optional<std::string> m_path;
    std::ostream& m_errors;
    exporting::KissRecording m_recording;
    bool m_hasFailed = false;
};

enum class StreamEnd : std::uint8_t { PeerClosed, PeerReset, Signal, ReadFailed, OutputFailed };

struct StreamOutcome {
    StreamEnd end = StreamEnd::PeerClosed;
    std::string detail; // the signal's name or the OS reason
};

StreamOutcome receiveUntilEnd(int socketFd, system::StopSignals& stopSignals,
                              acquisition::StreamReceiver& receiver, DecodeSink& sink,
                              HeadlessRecording& recording, HeadlessSubmission* submission,
                              std::uint64_t& bytesReceived) {
    std::array<std::uint8_t, ReadBlockBytes> block{};
    for (;;) {
        // The submitter's news (a refusal) is shown when it comes, not at the next frame.
        pollfd watched[3] = {{stopSignals.fd(), POLLIN, 0},
                             {socketFd, POLLIN, 0},
                             {submission != nullptr ? submission->changeFd() : -1, POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return {StreamEnd::ReadFailed, std::strerror(errno)};
        }
        // A stop request wins over data waiting: what has been decoded is already written.
        if ((watched[0].revents & POLLIN) != 0) {
            if (auto signalName = stopSignals.takeSignalName())
                return {StreamEnd::Signal, std::move(*signalName)};
        }
        if ((watched[2].revents & POLLIN) != 0) submission->showNews();
        if (watched[1].revents == 0) continue;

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
        receiver.handleStreamChunk(std::span(block.data(), static_cast<std::size_t>(got)));
        recording.endOfRead();
        if (!sink.isCsvWritten()) return {StreamEnd::OutputFailed, {}};
    }
}

// How a connection ended, as the start of a line of standard error.
std::string endText(const StreamOutcome& outcome, const std::string& endpoint) {
    switch (outcome.end) {
    case StreamEnd::PeerClosed:
        return "Connection closed by " + endpoint;
    case StreamEnd::PeerReset:
        return "Connection reset by " + endpoint;
    case StreamEnd::Signal:
        return "Stopped by " + outcome.detail;
    case StreamEnd::ReadFailed:
        return std::string(MessagePrefix) + "connection to " + endpoint +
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

} // namespace

int runLiveDecode(const DecodeOptions& options, std::ostream& log, std::ostream& errors) {
    const TcpEndpoint& endpoint = *options.connect;
    const std::string endpointText = tcpEndpointText(endpoint);

    // Refuse a folder of another layout, or a recording that cannot be written, before the
    // server is even asked.
    std::unique_ptr<exporting::TypeCsvFiles> csvFiles;
    if (options.outDir) {
        csvFiles = std::make_unique<exporting::TypeCsvFiles>();
        if (!csvFiles->canAppend(*options.outDir)) {
            errors << MessagePrefix << csvFiles->error() << '\n';
            return 1;
        }
    }
    HeadlessRecording recording(options.recordFile, errors);
    if (const std::string refusal = recording.refusal(); !refusal.empty()) {
        errors << MessagePrefix << refusal << '\n';
        return 1;
    }

    system::StopSignals stopSignals;
    if (stopSignals.fd() < 0) {
        errors << MessagePrefix << "cannot watch for SIGINT and SIGTERM: " << stopSignals.error()
               << '\n';
        return 1;
    }

    context::Context decoderContext(decoding::Retention::LatestOnly);
    DecodeSink sink(csvFiles.get(), options.isLogWanted ? &log : nullptr);
    sink.flushEveryFrame();
    acquisition::FrameHandler handler(decoderContext, sink);
    acquisition::StreamReceiver receiver(handler);
    receiver.setFrameObserver(
        [&recording](std::span<const std::uint8_t> frame,
                     std::chrono::system_clock::time_point at) { recording.record(frame, at); });
    std::unique_ptr<HeadlessSubmission> submission;
    if (options.sids) {
        submission = std::make_unique<HeadlessSubmission>(options, HeadlessSubmission::Road::Live,
                                                          &stopSignals, log, errors);
        if (!submission->error().empty()) {
            errors << MessagePrefix << submission->error() << '\n';
            return 1;
        }
        sink.submitFramesTo(submission.get());
    }

    system::Backoff backoff = reconnectBackoff();
    bool hasConnected = false;
    StreamOutcome outcome;
    for (;;) {
        const system::TcpConnectResult connection =
            system::connectTcp(endpoint.host, endpoint.port, stopSignals.fd(), ConnectTimeoutMs);
        std::optional<std::string> stopSignal;
        if (connection.isStopped) stopSignal = stopSignals.takeSignalName().value_or("a signal");
        if (!stopSignal && !connection.socket.isOpen()) {
            errors << MessagePrefix << "cannot connect to " << endpointText << ": "
                   << connection.error;
            if (!options.isReconnecting) { // then this was the first and only attempt
                errors << '\n';
                return 1;
            }
            const auto wait = std::chrono::duration_cast<std::chrono::seconds>(backoff.next());
            errors << "; trying again in " << wait.count() << " s" << std::endl;
            stopSignal = stopSignals.waitForSignal(wait);
            if (!stopSignal) continue;
        }
        if (stopSignal) {
            if (!hasConnected) {
                errors << "Stopped by " << *stopSignal << " while connecting to " << endpointText
                       << '\n';
                return 0;
            }
            outcome = {StreamEnd::Signal, std::move(*stopSignal)};
            break;
        }

        // Opened only once connected, so a failed connect leaves no empty files behind; the
        // header lines of new files go out at once for whoever follows them.
        if (!hasConnected) {
            if (csvFiles && !(csvFiles->openAppending(*options.outDir) && csvFiles->flush())) {
                errors << MessagePrefix << csvFiles->error() << '\n';
                return 1;
            }
            if (!recording.open()) return 1;
            hasConnected = true;
        }
        if (options.isReconnecting) errors << "Connected to " << endpointText << std::endl;

        // A frame cut off by the last connection's end must not join the new stream's first.
        receiver.reset();
        std::uint64_t bytesReceived = 0;
        outcome = receiveUntilEnd(connection.socket.get(), stopSignals, receiver, sink, recording,
                                  submission.get(), bytesReceived);
        if (!options.isReconnecting || !isConnectionLost(outcome.end)) break;

        if (bytesReceived > 0) backoff.reset();
        const auto wait = std::chrono::duration_cast<std::chrono::seconds>(backoff.next());
        errors << endText(outcome, endpointText) << "; trying again in " << wait.count() << " s"
               << std::endl;
        if (std::optional<std::string> signalName = stopSignals.waitForSignal(wait)) {
            outcome = {StreamEnd::Signal, std::move(*signalName)};
            break;
        }
    }
    sink.countFramesTooLong(receiver.deframer().droppedFrames());

    bool isEverythingWritten = recording.close();
    log.flush();
    if (options.isLogWanted && !log) {
        errors << MessagePrefix << "standard output: write failed\n";
        isEverythingWritten = false;
    }
    if (csvFiles && (!sink.isCsvWritten() || !csvFiles->commit())) {
        errors << MessagePrefix << csvFiles->error() << '\n';
        isEverythingWritten = false;
    }
    if (const std::string end = endText(outcome, endpointText); !end.empty()) errors << end << '\n';
    errors << "Data frames: " << sink.counts().dataFrames << '\n'
           << decodedFramesText(sink.counts());
    const bool isEverythingSubmitted = !submission || submission->finish();
    const bool isCleanEnd =
        outcome.end != StreamEnd::ReadFailed && outcome.end != StreamEnd::OutputFailed;
    return isCleanEnd && isEverythingWritten && isEverythingSubmitted ? 0 : 1;
}

} // namespace takahe::app
