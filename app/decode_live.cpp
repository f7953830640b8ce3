// Reads the socket in fixed blocks, and the de-framer drops a partial frame past its limit, so
// memory stays bounded whatever the server sends. One poll watches the socket and the signals.
#include "app/decode_live.h"

#include "acquisition/frame_handler.h"
#include "acquisition/stream_receiver.h"
#include "app/decode_sink.h"
#include "app/posix_stop_signals.h"
#include "app/posix_tcp_connect.h"
#include "context/context.h"
#include "export/type_csv_files.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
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

enum class StreamEnd : std::uint8_t { PeerClosed, Signal, ReadFailed, OutputFailed };

struct StreamOutcome {
    StreamEnd end = StreamEnd::PeerClosed;
    std::string detail; // the signal's name or the OS reason
};

StreamOutcome receiveUntilEnd(int socketFd, StopSignals& stopSignals,
                              acquisition::StreamReceiver& receiver, DecodeSink& sink) {
    std::array<std::uint8_t, ReadBlockBytes> block{};
    for (;;) {
        pollfd watched[2] = {{stopSignals.fd(), POLLIN, 0}, {socketFd, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return {StreamEnd::ReadFailed, std::strerror(errno)};
        }
        // A stop request wins over data waiting: what has been decoded is already written.
        if ((watched[0].revents & POLLIN) != 0) {
            if (auto signalName = stopSignals.takeSignalName())
                return {StreamEnd::Signal, std::move(*signalName)};
        }
        if (watched[1].revents == 0) continue;

        const ssize_t got = ::read(socketFd, block.data(), block.size());
        if (got == 0) return {StreamEnd::PeerClosed, {}};
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return {StreamEnd::ReadFailed, std::strerror(errno)};
        }
        receiver.handleStreamChunk(std::span(block.data(), static_cast<std::size_t>(got)));
        if (!sink.isCsvWritten()) return {StreamEnd::OutputFailed, {}};
    }
}

std::string endLine(const StreamOutcome& outcome, const std::string& endpoint) {
    switch (outcome.end) {
    case StreamEnd::PeerClosed:
        return "Connection closed by " + endpoint + "\n";
    case StreamEnd::Signal:
        return "Stopped by " + outcome.detail + "\n";
    case StreamEnd::ReadFailed:
    case StreamEnd::OutputFailed:
        break;
    }
    return {};
}

} // namespace

int runLiveDecode(const DecodeOptions& options, std::ostream& log, std::ostream& errors) {
    const TcpEndpoint& endpoint = *options.connect;
    const std::string endpointText = tcpEndpointText(endpoint);

    // Refuse a folder of another layout before the server is even asked.
    std::unique_ptr<exporting::TypeCsvFiles> csvFiles;
    if (options.outDir) {
        csvFiles = std::make_unique<exporting::TypeCsvFiles>();
        if (!csvFiles->canAppend(*options.outDir)) {
            errors << MessagePrefix << csvFiles->error() << '\n';
            return 1;
        }
    }

    StopSignals stopSignals;
    if (stopSignals.fd() < 0) {
        errors << MessagePrefix << "cannot watch for SIGINT and SIGTERM: " << stopSignals.error()
               << '\n';
        return 1;
    }
    const TcpConnectResult connection =
        connectTcp(endpoint.host, endpoint.port, stopSignals.fd(), ConnectTimeoutMs);
    if (connection.isStopped) {
        errors << "Stopped by " << stopSignals.takeSignalName().value_or("a signal")
               << " while connecting to " << endpointText << '\n';
        return 0;
    }
    if (!connection.socket.isOpen()) {
        errors << MessagePrefix << "cannot connect to " << endpointText << ": " << connection.error
               << '\n';
        return 1;
    }

    // Opened only once connected, so a failed connect leaves no empty files behind; the
    // header lines of new files go out at once for whoever follows them.
    if (csvFiles && !(csvFiles->openAppending(*options.outDir) && csvFiles->flush())) {
        errors << MessagePrefix << csvFiles->error() << '\n';
        return 1;
    }

    context::Context decoderContext(decoding::Retention::LatestOnly);
    DecodeSink sink(csvFiles.get(), options.isLogWanted ? &log : nullptr);
    sink.flushEveryFrame();
    acquisition::FrameHandler handler(decoderContext, sink);
    acquisition::StreamReceiver receiver(handler);

    const StreamOutcome outcome =
        receiveUntilEnd(connection.socket.get(), stopSignals, receiver, sink);
    sink.countFramesTooLong(receiver.deframer().droppedFrames());

    bool isEverythingWritten = true;
    if (outcome.end == StreamEnd::ReadFailed) {
        errors << MessagePrefix << "connection to " << endpointText << " failed: " << outcome.detail
               << '\n';
    }
    log.flush();
    if (options.isLogWanted && !log) {
        errors << MessagePrefix << "standard output: write failed\n";
        isEverythingWritten = false;
    }
    if (csvFiles && (!sink.isCsvWritten() || !csvFiles->commit())) {
        errors << MessagePrefix << csvFiles->error() << '\n';
        isEverythingWritten = false;
    }
    errors << endLine(outcome, endpointText) << "Data frames: " << sink.counts().dataFrames << '\n'
           << decodedFramesText(sink.counts());
    const bool isCleanEnd =
        outcome.end == StreamEnd::PeerClosed || outcome.end == StreamEnd::Signal;
    return isCleanEnd && isEverythingWritten ? 0 : 1;
}

} // namespace takahe::app
