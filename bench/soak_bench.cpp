// A long live session in the full window, offscreen, recording on: a loopback KISS server sends
// telemetry at a steady rate (50 frames/s for 10 minutes by default), and the bench reports the
// peak resident memory, its growth per 1,000 frames, the longest event-loop stall and the frames
// lost, then imports the recording to check that it holds every frame. It also times recording
// a frame with and without fdatasync.
//   soak_bench [--seconds S] [--rate FRAMES_PER_SECOND]
// Exit status 1 when a frame was lost or the recording is incomplete.
#include "acquisition/frame_handler.h"
#include "acquisition/kiss_file.h"
#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"
#include "context/config_ini.h"
#include "context/context.h"
#include "decoding/frame_type.h"
#include "decoding/telemetry_sink.h"
#include "event_loop_probe.h"
#include "export/kiss_recording.h"
#include "process_sampling.h"
#include "system/file_reading.h"
#include "tools/pass_model.h"
#include "tools/telemetry_frame_encoder.h"
#include "view/live_reception.h"
#include "view/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using takahe::bench::Clock;
using takahe::bench::Milliseconds;
using takahe::bench::runEventsUntil;
using takahe::bench::StallProbe;
using takahe::decoding::FrameType;

// The limit for each wait in connect, and also the margin added to the run's own length in run.
constexpr int WaitLimitMs = 20000;
// run sends frames[sent % 1000], so the same 1,000 frames repeat through the whole soak.
constexpr std::size_t DistinctFrames = 1000; // sent over and over, so the bench stays small
// With the defaults (600 s at 50 frames/s, 30,000 frames), memory samples are taken only once
// 3,000 frames are recorded.
constexpr double WarmUpFraction = 0.1;       // memory growth is measured after this share
// With 300 timings, the median index in timeRecording is 150 and the p99 index is 300 * 99 / 100 =
// 297.
constexpr int SyncTimingFrames = 300;

struct Settings {
    double seconds = 600;
    double framesPerSecond = 50;
};

// Takes options as name/value pairs. Returns nullopt for a name with no value after it, for an
// unknown name, or for a value that is not positive.
std::optional<Settings> parseSettings(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (i + 1 == argc) return std::nullopt;
        // atof gives 0 for text that is not a number, so such a value fails the next check.
        const double value = std::atof(argv[++i]);
        if (value <= 0) return std::nullopt;
        if (argument == "--seconds") {
            settings.seconds = value;
        } else if (argument == "--rate") {
            settings.framesPerSecond = value;
        } else {
            return std::nullopt;
        }
    }
    return settings;
}

// Plausible telemetry frames in a pass's order, KISS-framed as a server sends them.
std::vector<QByteArray> passFrames() {
    // Frame types cycle in this order, so frame i has type Types[i % 4].
    constexpr std::array Types{FrameType::Eps, FrameType::Obc, FrameType::Comms, FrameType::Adb};
    takahe::tools::PassModel model(11, static_cast<double>(DistinctFrames) * 2);
    std::vector<QByteArray> frames;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < DistinctFrames; ++i) {
        const FrameType type = Types[i % Types.size()];
        bytes.clear();
        // Each frame is encoded from the model's sample at time i * 2, with i as the third
        // argument (below 1,000, so it fits in 16 bits), and is then wrapped in KISS framing.
        takahe::acquisition::appendKissFrame(
            bytes, takahe::tools::encodeTelemetryFrame(
                       type, model.sample(type, static_cast<double>(i) * 2),
                       static_cast<std::uint16_t>(i)));
        frames.emplace_back(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
    }
    return frames;
}

// "VmRSS" or "VmHWM" of this process, in KiB.
long statusKib(std::string_view key) {
    return takahe::bench::procStatusField("self", key);
}

// Counts what an import of the recording finds.
class CountingSink final : public takahe::decoding::TelemetrySink {
public:
    // Only stored data frames and appended records are counted; every other event is ignored.
    void debugLine(std::string_view /*line*/) override {}
    void addressDecoded(std::string_view /*addressLine*/) override {}
    void recordAppended(FrameType /*type*/, std::size_t /*recordNumber*/,
                        const takahe::decoding::TelemetryRecord& /*record*/) override {
        ++decoded;
    }
    void frameNotDecoded(std::uint8_t /*frameTypeByte*/) override {}
    void historyFull(FrameType /*type*/) override {}
    void dataFrameStored(std::size_t /*bytes*/) override { ++dataFrames; }
    [[nodiscard]] bool isDebugLogShown() const override { return false; }

    std::size_t dataFrames = 0;
    std::size_t decoded = 0;
};

struct RecordingCheck {
    std::size_t dataFrames = 0;
    std::size_t decoded = 0;
    std::size_t timestampFrames = 0;
};

// Reads the recording twice. A raw pass over its KISS parts counts timestamp frames. An import
// through a FrameHandler into a fresh Context then counts data frames and decoded records.
RecordingCheck checkRecording(const std::filesystem::path& path) {
    const takahe::system::FileBytes file = takahe::system::readWholeFile(path);
    RecordingCheck check;
    takahe::acquisition::forEachKissFilePart(file.bytes, [&check](auto part) {
        const std::vector<std::uint8_t> frame = takahe::acquisition::kissUnescape(part);
        // A part counts as a timestamp frame only when it unescapes to exactly nine bytes led by
        // TimestampCommand.
        if (frame.size() == 9 && frame.front() == takahe::acquisition::TimestampCommand)
            ++check.timestampFrames;
    });
    // A Context of its own keeps this import apart from the live window's context.
    takahe::context::Context context(takahe::decoding::Retention::LatestOnly);
    CountingSink sink;
    takahe::acquisition::FrameHandler handler(context, sink);
    takahe::acquisition::importKissBytes(file.bytes, handler);
    check.dataFrames = sink.dataFrames;
    check.decoded = sink.decoded;
    return check;
}

// Median, 99th percentile and largest time to record one frame, in milliseconds.
struct RecordCost {
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

// Times KissRecording::record plus syncIfDue for 300 frames in a new recording under the given
// sync mode. A truthy result from openNew, record or syncIfDue returns a cost of all zeros.
RecordCost timeRecording(takahe::exporting::RecordingSync sync, const QString& folder,
                         const std::vector<QByteArray>& frames) {
    takahe::exporting::KissRecording recording(sync);
    if (recording.openNew(folder.toStdString(), std::chrono::system_clock::now())) return {};
    std::vector<double> ms;
    for (int i = 0; i < SyncTimingFrames; ++i) {
        const QByteArray& frame = frames[static_cast<std::size_t>(i) % frames.size()];
        // The live road hands frames on without their FENDs, un-escaped.
        const std::vector<std::uint8_t> inner = takahe::acquisition::kissUnescape(
            std::span(reinterpret_cast<const std::uint8_t*>(frame.constData()) + 1,
                      static_cast<std::size_t>(frame.size()) - 2));
        // The clock starts after unescaping, so only recording and syncing are timed.
        const Clock::time_point start = Clock::now();
        // The first unescaped byte goes to record on its own, and the rest goes as the frame's
        // body.
        if (recording.record(inner.front(), std::span(inner).subspan(1),
                             std::chrono::system_clock::now()))
            return {};
        if (recording.syncIfDue()) return {};
        ms.push_back(Milliseconds(Clock::now() - start).count());
    }
    (void)recording.close();
    // Sorted so that the median, the 99th percentile and the maximum can be read by index.
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back()};
}

struct SoakResult {
    int framesSent = 0;
    std::uint64_t bytesWritten = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t framesRecorded = 0;
    double longestStallMs = 0;
    long peakRssKib = 0;
    long startRssKib = 0;
    long endRssKib = 0;
    double growthKibPerThousand = 0;
    std::filesystem::path recordingPath;
};

// Owns one live session: the temporary recordings folder, a loopback server, and the main window
// with its context. m_window is built from m_context, so m_context must stay declared before it.
// Members are destroyed in reverse order, so the window goes before the server, the context and
// the folder.
class Soak {
public:
    explicit Soak(const Settings& settings) : m_settings(settings) {}

    // Returns true once the window's TCP client has connected to the server and its live reception
    // is recording. Returns false when either wait runs out after 20 s.
    bool connect() {
        // Listens on any free loopback port, which the configuration then names.
        m_server.listen(QHostAddress::LocalHost);
        takahe::context::ConfigIni config;
        config.tcpServer = "127.0.0.1";
        config.tcpPort = m_server.serverPort();
        config.recordPath = m_recordings.path().toStdString();
        m_window.applyConfiguration(config);
        m_reception = &m_window.startLiveReception();
        m_window.show();
        // Ticks the box named Check5, which starts the client; run clicks it again to untick it.
        m_window.findChild<QCheckBox*>(QStringLiteral("Check5"))->click();
        if (!runEventsUntil([this] { return m_server.hasPendingConnections(); }, WaitLimitMs))
            return false;
        m_peer = m_server.nextPendingConnection();
        return runEventsUntil([this] { return m_reception->isRecording(); }, WaitLimitMs);
    }

    // Sends seconds * rate frames (30,000 by default), paced by elapsed time, and samples the
    // process each second. It waits until every frame is sent and recorded, or until the run's
    // length plus 20 s has passed.
    SoakResult run(const std::vector<QByteArray>& frames) {
        const int totalFrames = static_cast<int>(m_settings.seconds * m_settings.framesPerSecond);
        SoakResult result;
        result.framesSent = totalFrames;
        result.startRssKib = statusKib("VmRSS");
        std::vector<takahe::bench::ProcessSample> samples;

        QTimer writer;
        writer.setTimerType(Qt::PreciseTimer);
        // Ticks at half the frame period, at least 1 ms: 10 ms at 50 frames/s, and 1 ms from 500
        // frames/s up.
        writer.setInterval(std::max(1, static_cast<int>(500 / m_settings.framesPerSecond)));
        int sent = 0;
        const Clock::time_point start = Clock::now();
        QObject::connect(&writer, &QTimer::timeout, [&] {
            const double elapsedSeconds =
                std::chrono::duration<double>(Clock::now() - start).count();
            // The frames due come from elapsed time, so a late tick sends every frame it missed.
            // At 2.5 s and 50 frames/s, 125 frames are due in all.
            const int due = std::min(totalFrames,
                                     static_cast<int>(elapsedSeconds * m_settings.framesPerSecond));
            for (; sent < due; ++sent) {
                const QByteArray& frame = frames[static_cast<std::size_t>(sent) % frames.size()];
                m_peer->write(frame);
                result.bytesWritten += static_cast<std::uint64_t>(frame.size());
            }
            m_peer->flush();
            // The timer stops once every frame is written, so no later tick writes more.
            if (sent == totalFrames) writer.stop();
        });

        QTimer sampler;
        sampler.setInterval(1000);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            // Samples are keyed on frames recorded, not frames sent, and are taken only after the
            // warm-up share.
            const auto recorded = static_cast<double>(framesRecorded());
            if (recorded >= WarmUpFraction * totalFrames)
                samples.push_back(takahe::bench::sampleProcess("self", recorded));
        });

        // The stall probe runs from just before sending starts until the wait ends.
        StallProbe probe;
        probe.start();
        writer.start();
        sampler.start();
        // Returns when both counts reach the total, or at the limit (620,000 ms for 600 s). The
        // result is not checked, so a timeout still yields a result, with fewer frames recorded.
        runEventsUntil(
            [&] {
                return sent == totalFrames &&
                       framesRecorded() >= static_cast<std::uint64_t>(totalFrames);
            },
            static_cast<qint64>(m_settings.seconds * 1000) + WaitLimitMs);
        probe.stop();
        sampler.stop();
        result.longestStallMs = probe.longestGapMs();
        result.framesRecorded = framesRecorded();
        result.bytesReceived = m_reception->client().bytesReceived();
        result.endRssKib = statusKib("VmRSS");
        // VmHWM is the process's peak over its whole life, window setup included.
        result.peakRssKib = statusKib("VmHWM");
        // The slope of resident memory over frames recorded, per 1,000 frames: a gain of 300 KiB
        // over 30,000 frames gives 10. It is 0 with fewer than two samples.
        result.growthKibPerThousand = takahe::bench::slopePer(
            samples, [](const takahe::bench::ProcessSample& s) { return s.rssKib; }, 1000);
        // Read while the box is still ticked, before unticking closes the recording.
        result.recordingPath = m_reception->recording().recording().path();

        // Unticking ends the connection and closes the recording.
        m_window.findChild<QCheckBox*>(QStringLiteral("Check5"))->click();
        return result;
    }

    // timeRecording writes its own recordings into this same folder.
    [[nodiscard]] const QTemporaryDir& recordings() const { return m_recordings; }

private:
    // Frames written to the current recording by the window's live reception.
    [[nodiscard]] std::uint64_t framesRecorded() const {
        return m_reception->recording().recording().framesRecorded();
    }

    Settings m_settings;
    QTemporaryDir m_recordings;
    takahe::context::Context m_context;
    QTcpServer m_server;
    takahe::view::MainWindow m_window{m_context};
    takahe::view::LiveReception* m_reception = nullptr; // owned by the window
    QTcpSocket* m_peer = nullptr;                       // owned by the server
};

void printCost(const char* what, const RecordCost& cost) {
    std::printf("  %-28s median %7.3f ms   p99 %7.3f ms   max %7.3f ms\n", what, cost.medianMs,
                cost.p99Ms, cost.maxMs);
}

} // namespace

// Exits with 2 on bad arguments. Exits with 1 when no loopback connection with a recording comes
// up, when a frame was lost, or when the recording is incomplete.
int main(int argc, char** argv) {
    // Offscreen, unless the environment already chooses a platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Parsed before QApplication is built, so bad arguments end with status 2 before Qt starts.
    const std::optional<Settings> settings = parseSettings(argc, argv);
    if (!settings) {
        std::fprintf(stderr, "usage: soak_bench [--seconds S] [--rate FRAMES_PER_SECOND]\n");
        return 2;
    }
    const QApplication app(argc, argv);
    const std::vector<QByteArray> frames = passFrames();

    Soak soak(*settings);
    if (!soak.connect()) {
        std::fprintf(stderr, "soak_bench: no loopback connection with a recording\n");
        return 1;
    }
    const SoakResult result = soak.run(frames);
    const RecordingCheck check = checkRecording(result.recordingPath);

    // Guarded so that recording more frames than were sent gives 0 lost instead of an unsigned
    // wrap.
    const std::uint64_t lost = result.framesRecorded < static_cast<std::uint64_t>(result.framesSent)
                                   ? result.framesSent - result.framesRecorded
                                   : 0;
    // Complete means the file holds one data frame per frame sent, one timestamp frame per data
    // frame, and every data frame decoded on import.
    const bool isRecordingComplete =
        check.dataFrames == static_cast<std::size_t>(result.framesSent) &&
        check.timestampFrames == check.dataFrames && check.decoded == check.dataFrames;
    std::printf("soak: full window, offscreen, %.0f frames/s for %.0f s (%d frames), recording on "
                "(%s)\n",
                settings->framesPerSecond, settings->seconds, result.framesSent,
                takahe::exporting::DefaultRecordingSync ==
                        takahe::exporting::RecordingSync::WriteAndSync
                    ? "write per frame, fdatasync per read"
                    : "write per frame");
    std::printf("  peak resident memory %ld KiB (%ld KiB after connecting, %ld KiB at the end)\n",
                result.peakRssKib, result.startRssKib, result.endRssKib);
    std::printf("  growth after the first %.0f%% of frames: %.1f KiB per 1,000 frames\n",
                WarmUpFraction * 100, result.growthKibPerThousand);
    std::printf("  longest event-loop stall %.2f ms\n", result.longestStallMs);
    std::printf("  frames lost %llu (sent %d, recorded %llu; bytes received %llu of %llu)\n",
                static_cast<unsigned long long>(lost), result.framesSent,
                static_cast<unsigned long long>(result.framesRecorded),
                static_cast<unsigned long long>(result.bytesReceived),
                static_cast<unsigned long long>(result.bytesWritten));
    std::printf("  recording %s: %zu data frames, %zu timestamp frames, %zu decoded on import\n",
                isRecordingComplete ? "complete" : "INCOMPLETE", check.dataFrames,
                check.timestampFrames, check.decoded);

    // Both timings run after the soak's recording has been closed, in the same temporary folder.
    std::printf("recording one frame per read, %d frames back to back, in the same folder\n",
                SyncTimingFrames);
    printCost("write only:", timeRecording(takahe::exporting::RecordingSync::WriteOnly,
                                           soak.recordings().path(), frames));
    printCost("write and fdatasync:", timeRecording(takahe::exporting::RecordingSync::WriteAndSync,
                                                    soak.recordings().path(), frames));
    return lost == 0 && isRecordingComplete ? 0 : 1;
}
