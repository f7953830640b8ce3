// Reads the socket in fixed blocks, and the de-framer drops a partial frame past its limit, so
// memory stays bounded whatever the server sends. One poll watches the socket and the signals;
// with --reconnect a lost connection is followed by another attempt, the decoder, its counts
// and its outputs carrying on across them.
#include "app/decode_live.h"

#include "app/decode_sink.h"
#include "app/decode_submission.h"
#include "context/context.h"
#include "export/file_writing.h"
#include "export/type_csv_files.h"
#include "station/reception_pipeline.h"
#include "station/recording_tap.h"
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

// The recording's troubles on standard error; decoding goes on without it.
void reportRecordingTrouble(const station::RecordingTrouble& trouble, std::ostream& errors) {
    errors << MessagePrefix << exporting::pathError(trouble.path, trouble.error) << '\n';
    if (trouble.kind == station::RecordingTrouble::Kind::WriteFailed)
        errors << MessagePrefix << "decoding goes on without the recording\n";
}

enum class StreamEnd : std::uint8_t { PeerClosed, PeerReset, Signal, ReadFailed, OutputFailed };

struct StreamOutcome {
    StreamEnd end = StreamEnd::PeerClosed;
    std::string detail; // the signal's name or the OS reason
};

StreamOutcome receiveUntilEnd(int socketFd, system::StopSignals& stopSignals,
                              station::ReceptionPipeline& pipeline, DecodeSink& sink,
                              HeadlessSubmission* submission, std::uint64_t& bytesReceived) {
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
        pipeline.receiveChunk(std::span(block.data(), static_cast<std::size_t>(got)));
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
    std::unique_ptr<station::RecordingTap> recording;
    if (options.recordFile) {
        recording = std::make_unique<station::RecordingTap>(
            *options.recordFile, [&errors](const station::RecordingTrouble& trouble) {
                reportRecordingTrouble(trouble, errors);
            });
        if (const std::string refusal = recording->refusal(); !refusal.empty()) {
            errors << MessagePrefix << refusal << '\n';
            return 1;
        }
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
    station::ReceptionPipeline pipeline(decoderContext, sink);
    if (recording) pipeline.addTap(*recording);
    std::unique_ptr<HeadlessSubmission> submission;
    if (options.sids) {
        submission = std::make_unique<HeadlessSubmission>(options, HeadlessSubmission::Road::Live,
                                                          &stopSignals, log, errors);
        if (!submission->error().empty()) {
            errors << MessagePrefix << submission->error() << '\n';
            return 1;
        }
        pipeline.addTap(submission->tap());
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
            if (recording && recording->open()) {
                errors << MessagePrefix << recording->openError() << '\n';
                return 1;
            }
            hasConnected = true;
        }
        if (options.isReconnecting) errors << "Connected to " << endpointText << std::endl;

        pipeline.connectionOpened(endpointText);
        std::uint64_t bytesReceived = 0;
        outcome = receiveUntilEnd(connection.socket.get(), stopSignals, pipeline, sink,
                                  submission.get(), bytesReceived);
        pipeline.connectionEnded();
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
    sink.countFramesTooLong(pipeline.deframer().droppedFrames());

    if (recording) (void)recording->finish();
    bool isEverythingWritten = !recording || !recording->hasFailed();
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
