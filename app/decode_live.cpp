// The live run: a KISS server, a sound card or both through one station and its outputs, all
// waits in the one poll loop of app/live_loop.h; with --reconnect a lost connection is followed
// by another attempt, the decoder, its counts and its outputs carrying on across them.
#include "app/decode_live.h"

#include "app/decode_archive.h"
#include "app/decode_sink.h"
#include "app/decode_sound_card.h"
#include "app/decode_submission.h"
#include "app/decode_team_push.h"
#include "app/live_loop.h"
#include "context/context.h"
#include "export/file_writing.h"
#include "export/type_csv_files.h"
#include "station/station.h"
#include "system/stop_signals.h"
#include "system/tcp_connect.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace takahe::app {
namespace {

// Long enough for a server across the internet, short enough that a host that silently drops
// the connection request does not leave a script waiting for minutes. It is also the longest
// a station's keep-alive can be held up, well inside any watchdog.
constexpr int ConnectTimeoutMs = 15000;

} // namespace

void reportRecordingTrouble(const station::RecordingTrouble& trouble, std::ostream& errors) {
    using Kind = station::RecordingTrouble::Kind;
    if (trouble.kind == Kind::WritesResumed) {
        errors << DecodeMessagePrefix << "recording to " << trouble.path.string() << " again"
               << std::endl;
        return;
    }
    errors << DecodeMessagePrefix << exporting::pathError(trouble.path, trouble.error) << '\n';
    if (trouble.kind == Kind::WriteFailed)
        errors << DecodeMessagePrefix << "decoding goes on without the recording\n";
    if (trouble.kind == Kind::WritesFailing)
        errors << DecodeMessagePrefix << "frames are not recorded until it can be written again\n";
    errors.flush();
}

namespace {

// Everything a live run is made of, prepared before the server is asked.
struct LiveRun {
    LiveRun(const DecodeOptions& runOptions, std::ostream& runLog, std::ostream& runErrors,
            LiveHooks* runHooks)
        : options(runOptions), log(runLog), errors(runErrors), hooks(runHooks),
          endpointText(runOptions.connect ? tcpEndpointText(*runOptions.connect) : std::string()) {}

    const DecodeOptions& options;
    std::ostream& log;
    std::ostream& errors;
    LiveHooks* hooks;
    std::string endpointText;
    std::unique_ptr<exporting::TypeCsvFiles> csvFiles;
    std::unique_ptr<station::RecordingTap> recording;
    bool isRecordingPerConnection = false;
    std::unique_ptr<HeadlessArchive> archive;
    system::StopSignals stopSignals;
    context::Context decoderContext{decoding::Retention::LatestOnly};
    std::unique_ptr<DecodeSink> sink;
    std::unique_ptr<station::Station> station;
    std::unique_ptr<HeadlessSubmission> submission;
    std::unique_ptr<HeadlessSoundCard> soundCard;
    std::unique_ptr<HeadlessTeamPush> teamPush;
    LoopTickers tickers;
};

// Refuses a folder of another layout, a recording that cannot be written or an archive that
// cannot be opened before the server is even asked (a station waits for its archive), then
// wires the pipeline. False, said on errors, when the run cannot start.
bool prepareLiveRun(LiveRun& run) {
    const DecodeOptions& options = run.options;
    std::ostream& errors = run.errors;
    if (options.outDir) {
        run.csvFiles = std::make_unique<exporting::TypeCsvFiles>();
        if (!run.csvFiles->canAppend(*options.outDir)) {
            errors << DecodeMessagePrefix << run.csvFiles->error() << '\n';
            return false;
        }
    }
    const auto onRecordingTrouble = [&errors](const station::RecordingTrouble& trouble) {
        reportRecordingTrouble(trouble, errors);
    };
    run.isRecordingPerConnection = options.recordings && !options.recordFile;
    if (options.recordFile) {
        run.recording =
            std::make_unique<station::RecordingTap>(*options.recordFile, onRecordingTrouble);
        if (const std::string refusal = run.recording->refusal(); !refusal.empty()) {
            errors << DecodeMessagePrefix << refusal << '\n';
            return false;
        }
    } else if (run.isRecordingPerConnection) {
        run.recording = std::make_unique<station::RecordingTap>(
            *options.recordings, onRecordingTrouble, exporting::DefaultRecordingSync,
            station::WriteFailure::KeepTrying);
    }
    if (options.archive) {
        run.archive = std::make_unique<HeadlessArchive>(
            *options.archive, errors,
            options.isArchiveAwaited ? ArchiveOpening::KeepTrying : ArchiveOpening::Refuse);
        if (!run.archive->error().empty()) {
            errors << DecodeMessagePrefix << run.archive->error() << '\n';
            return false;
        }
    }
    if (run.stopSignals.fd() < 0) {
        errors << DecodeMessagePrefix
               << "cannot watch for SIGINT and SIGTERM: " << run.stopSignals.error() << '\n';
        return false;
    }

    run.sink =
        std::make_unique<DecodeSink>(run.csvFiles.get(), options.isLogWanted ? &run.log : nullptr);
    run.sink->flushEveryFrame();
    run.station = std::make_unique<station::Station>(run.decoderContext, *run.sink);
    run.station->setRecording(run.recording.get());
    run.station->setArchive(run.archive.get());
    if (options.sids) {
        run.submission = std::make_unique<HeadlessSubmission>(
            options, HeadlessSubmission::Road::Live, &run.stopSignals, run.log, errors);
        if (!run.submission->error().empty()) {
            errors << DecodeMessagePrefix << run.submission->error() << '\n';
            return false;
        }
        run.submission->setTicker(run.hooks);
        run.station->setSubmission(&run.submission->tap());
    }
    if (options.soundCard) {
        // Without a server the card's captures are the connections a station records by.
        run.soundCard = std::make_unique<HeadlessSoundCard>(
            run.station->pipeline(), *options.soundCard,
            options.audioMode.value_or(demodulation::Mode::G3ruh9600), !options.connect, errors);
        if (run.hooks)
            run.soundCard->setOnChange([hooks = run.hooks] { hooks->soundCardChanged(); });
    }
    if (run.hooks) run.tickers.add(*run.hooks);
    if (run.archive && !run.archive->isOpen()) run.tickers.add(*run.archive);
    if (run.soundCard) run.tickers.add(*run.soundCard);
    // The team's archive takes what the station's own archive holds.
    if (options.isTeamPushWanted && options.archive) {
        run.teamPush =
            std::make_unique<HeadlessTeamPush>(*options.archive, options.settings, errors);
        run.tickers.add(*run.teamPush);
    }
    if (run.hooks) {
        run.station->addWatcher(*run.hooks);
        run.hooks->started({run.recording.get(), run.archive.get(), run.submission.get(),
                            run.soundCard.get(), run.teamPush.get()});
    }
    return true;
}

// How the connections ended; an exit status instead when the run ends with nothing to sum up.
struct ConnectionsEnd {
    StreamOutcome outcome;
    std::optional<int> exitCode;
};

// The CSV files and the one recording, opened once there is something to write: a failed
// connect leaves no empty files behind; the header lines of new files go out at once for
// whoever follows them. False, said on errors, when they cannot be.
bool openOutputs(LiveRun& run) {
    if (run.csvFiles &&
        !(run.csvFiles->openAppending(*run.options.outDir) && run.csvFiles->flush())) {
        run.errors << DecodeMessagePrefix << run.csvFiles->error() << '\n';
        return false;
    }
    if (run.recording && run.recording->open()) {
        run.errors << DecodeMessagePrefix << run.recording->openError() << '\n';
        return false;
    }
    return true;
}

// Only the sound card: it is opened and read by the waits' ticks and polls until a signal or a
// failure ends the run.
ConnectionsEnd listenToSoundCard(LiveRun& run, const LiveLoop& loop) {
    if (!openOutputs(run)) return {{}, 1};
    std::optional<StreamOutcome> outcome = listenUntil(loop, std::nullopt);
    return {outcome.value_or(StreamOutcome{}), std::nullopt};
}

// Connects, receives until the connection ends and, when asked to, connects again, until a
// signal or a failure ends the run; the sound card, when there is one, is read all along.
ConnectionsEnd receiveConnections(LiveRun& run) {
    const DecodeOptions& options = run.options;
    std::ostream& errors = run.errors;
    LiveHooks* const hooks = run.hooks;
    LoopTicker* const ticker = run.tickers.orNull();
    const LiveLoop loop{run.stopSignals,      run.station->pipeline(), *run.sink,
                        run.submission.get(), run.soundCard.get(),     ticker};
    if (!options.connect) return listenToSoundCard(run, loop);
    const TcpEndpoint& endpoint = *options.connect;

    system::Backoff backoff = reconnectBackoff();
    bool hasConnected = false;
    for (;;) {
        if (hooks) hooks->connectionChanged(LiveConnection::Connecting, {});
        const system::TcpConnectResult connection = system::connectTcp(
            endpoint.host, endpoint.port, run.stopSignals.fd(), ConnectTimeoutMs);
        tickIfDue(ticker);
        std::optional<std::string> stopSignal;
        if (connection.isStopped)
            stopSignal = run.stopSignals.takeSignalName().value_or("a signal");
        if (!stopSignal && !connection.socket.isOpen()) {
            errors << DecodeMessagePrefix << "cannot connect to " << run.endpointText << ": "
                   << connection.error;
            if (!options.isReconnecting) { // then this was the first and only attempt
                errors << '\n';
                return {{}, 1};
            }
            if (hooks) hooks->connectionChanged(LiveConnection::Lost, connection.error);
            const auto wait = std::chrono::duration_cast<std::chrono::seconds>(backoff.next());
            errors << "; trying again in " << wait.count() << " s" << std::endl;
            std::optional<StreamOutcome> cut =
                listenUntil(loop, std::chrono::steady_clock::now() + wait);
            if (!cut) continue;
            if (cut->end != StreamEnd::Signal) return {std::move(*cut), std::nullopt};
            stopSignal = std::move(cut->detail);
        }
        if (stopSignal) {
            const StreamOutcome stopped{StreamEnd::Signal, std::move(*stopSignal)};
            if (!hasConnected && !hooks) {
                errors << "Stopped by " << stopped.detail << " while connecting to "
                       << run.endpointText << '\n';
                return {stopped, 0};
            }
            return {stopped, std::nullopt};
        }

        if (!hasConnected) {
            if (!openOutputs(run)) return {{}, 1};
            hasConnected = true;
        }
        if (options.isReconnecting) errors << "Connected to " << run.endpointText << std::endl;

        run.station->pipeline().connectionOpened(run.endpointText);
        if (run.isRecordingPerConnection && !run.recording->openError().empty())
            errors << DecodeMessagePrefix << "not recording: " << run.recording->openError()
                   << std::endl;
        if (hooks) hooks->connectionChanged(LiveConnection::Connected, {});
        std::uint64_t bytesReceived = 0;
        StreamOutcome outcome = receiveUntilEnd(connection.socket.get(), loop, bytesReceived);
        run.station->pipeline().connectionEnded();
        if (!options.isReconnecting || !isConnectionLost(outcome.end)) return {outcome, {}};

        if (hooks) hooks->connectionChanged(LiveConnection::Lost, lostText(outcome));
        if (bytesReceived > 0) backoff.reset();
        const auto wait = std::chrono::duration_cast<std::chrono::seconds>(backoff.next());
        errors << endText(outcome, run.endpointText) << "; trying again in " << wait.count() << " s"
               << std::endl;
        if (std::optional<StreamOutcome> cut =
                listenUntil(loop, std::chrono::steady_clock::now() + wait))
            return {std::move(*cut), std::nullopt};
    }
}

// Closes the outputs, writes the summary and drains the SiDS queue; the run's exit status.
int finishLiveRun(LiveRun& run, const StreamOutcome& outcome) {
    const DecodeOptions& options = run.options;
    std::ostream& errors = run.errors;
    DecodeSink& sink = *run.sink;
    station::RecordingTap* const recording = run.recording.get();
    if (run.hooks)
        run.hooks->stopping(outcome.end == StreamEnd::Signal ? outcome.detail : "a failure");
    if (run.soundCard) run.soundCard->finish();
    sink.countFramesTooLong(run.station->pipeline().deframer().droppedFrames());

    if (recording) (void)recording->finish();
    bool isEverythingWritten =
        !recording || (!recording->hasFailed() && recording->framesNotRecorded() == 0);
    run.log.flush();
    if (options.isLogWanted && !run.log) {
        errors << DecodeMessagePrefix << "standard output: write failed\n";
        isEverythingWritten = false;
    }
    if (run.csvFiles && (!sink.isCsvWritten() || !run.csvFiles->commit())) {
        errors << DecodeMessagePrefix << run.csvFiles->error() << '\n';
        isEverythingWritten = false;
    }
    if (const std::string end = endText(outcome, run.endpointText); !end.empty())
        errors << end << '\n';
    errors << "Data frames: " << sink.counts().dataFrames << '\n'
           << decodedFramesText(sink.counts());
    if (run.soundCard) errors << run.soundCard->summaryText();
    if (recording && recording->framesNotRecorded() > 0)
        errors << "Frames not recorded: " << recording->framesNotRecorded() << '\n';
    const bool isEverythingArchived = !run.archive || run.archive->finish();
    const bool isEverythingSubmitted = !run.submission || run.submission->finish();
    if (run.hooks) run.hooks->ended();
    const bool isCleanEnd =
        outcome.end != StreamEnd::ReadFailed && outcome.end != StreamEnd::OutputFailed;
    return isCleanEnd && isEverythingWritten && isEverythingArchived && isEverythingSubmitted ? 0
                                                                                              : 1;
}

} // namespace

int runLiveDecode(const DecodeOptions& options, std::ostream& log, std::ostream& errors,
                  LiveHooks* hooks) {
    LiveRun run(options, log, errors, hooks);
    if (!prepareLiveRun(run)) return 1;
    const ConnectionsEnd end = receiveConnections(run);
    if (end.exitCode) return *end.exitCode;
    return finishLiveRun(run, end.outcome);
}

} // namespace takahe::app
