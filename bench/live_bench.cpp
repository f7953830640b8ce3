// Times live reception in the full window, offscreen, over a real loopback socket, with every
// history full (1000 records per type) and an EPS channel's chart on show:
//   1. one frame at a time: from the server's write until the window has repainted, per frame;
//   2. a replay at 500 frames per second for 10 seconds: the longest event-loop stall, and
//      whether every frame arrived and was handled.
#include "acquisition/kiss_unescape.h"
#include "acquisition/stream_receiver.h"
#include "context/config_ini.h"
#include "context/context.h"
#include "decoding/frame_type.h"
#include "event_loop_probe.h"
#include "tools/pass_model.h"
#include "tools/telemetry_frame_encoder.h"
#include "view/live_reception.h"
#include "view/main_window.h"
#include "view/trend_chart.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHostAddress>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <qcustomplot.h>
#include <span>
#include <vector>

namespace {

using takahe::bench::Clock;
using takahe::bench::Milliseconds;
using takahe::bench::StallProbe;
using takahe::decoding::FrameType;

constexpr int EpsChannel = 50; // "unreg INA Curr"
constexpr std::size_t RecordsPerType = 1000;
constexpr int WarmUpFrames = 20;
constexpr int TimedFrames = 500;
constexpr int ReplayFramesPerSecond = 500;
constexpr int ReplaySeconds = 10;
// 5000 frames, as many as main builds for the replay, so no frame repeats within it.
constexpr int ReplayFrames = ReplayFramesPerSecond * ReplaySeconds;
// Default limit of every wait on the loop; the replay adds it to its own 10 s of writing.
constexpr int WaitLimitMs = 10000;
constexpr double MedianTargetMs = 8.0;
constexpr double StallTargetMs = 100.0;

// Plausible telemetry frames in the order a pass sends them, KISS-framed as a server sends
// them, one QByteArray per frame.
std::vector<QByteArray> passFrames(std::size_t count, double secondsPerFrame) {
    // Cycling the four types by index makes 4000 frames give 1000 of each.
    constexpr std::array Types{FrameType::Eps, FrameType::Obc, FrameType::Comms, FrameType::Adb};
    // The model spans the whole run, count × secondsPerFrame seconds: 4000 × 2.5 gives 10000 s for
    // the histories.
    takahe::tools::PassModel model(7, static_cast<double>(count) * secondsPerFrame);
    std::vector<QByteArray> frames;
    frames.reserve(count);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const FrameType type = Types[i % Types.size()];
        const double elapsedSeconds = static_cast<double>(i) * secondsPerFrame;
        // Reused for every frame and cleared first, since appendKissFrame appends.
        bytes.clear();
        takahe::acquisition::appendKissFrame(
            bytes, takahe::tools::encodeTelemetryFrame(type, model.sample(type, elapsedSeconds),
                                                       static_cast<std::uint16_t>(i)));
        // Copies the KISS bytes into a QByteArray ready for QTcpSocket::write.
        frames.emplace_back(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
    }
    return frames;
}

// Gives the shared helper this benchmark's 10 s default.
bool runEventsUntil(const std::function<bool()>& done, qint64 limitMs = WaitLimitMs) {
    return takahe::bench::runEventsUntil(done, limitMs);
}

// Counts the paints of one widget, to know when a refresh has reached the screen.
class PaintCounter : public QObject {
public:
    // Every event of widget passes through eventFilter before the widget handles it.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    [[nodiscard]] int count() const noexcept { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_count;
        // Returns the base result, false, so the paint still reaches the widget and is only
        // counted.
        return QObject::eventFilter(watched, event);
    }

private:
    int m_count = 0;
};

int logLineCount(const QPlainTextEdit& log) {
    // An empty QTextDocument still has one block, so isEmpty is checked first; otherwise each log
    // line is one block.
    return log.document()->isEmpty() ? 0 : log.document()->blockCount();
}

double percentile(std::vector<double> values, double fraction) {
    // values is taken by copy, so sorting leaves the caller's order alone. The index rounds down:
    // with 500 values, 0.5 gives index 249, 0.9 gives 449 and 1.0 the maximum at 499.
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

struct Bench {
    QTemporaryDir recordings; // the window records as it does for a user, but not into $HOME
    takahe::context::Context context;
    QTcpServer server;
    // Declared after context, which it is built from, so context is constructed first and
    // destroyed after it.
    takahe::view::MainWindow window{context};
    takahe::view::LiveReception* reception = nullptr; // owned by the window
    QTcpSocket* peer = nullptr;                       // owned by the server
    // Bumped on each viewRefreshed; the phases compare it before and after their work.
    int refreshes = 0;

    bool connect() {
        // No port is given, so the system picks one, read back below for the window's
        // configuration.
        server.listen(QHostAddress::LocalHost);
        takahe::context::ConfigIni config;
        config.tcpServer = "127.0.0.1";
        config.tcpPort = server.serverPort();
        config.recordPath = recordings.path().toStdString();
        window.applyConfiguration(config);
        reception = &window.startLiveReception();
        QObject::connect(reception, &takahe::view::LiveReception::viewRefreshed,
                         [this] { ++refreshes; });
        window.show();
        window.findChild<QCheckBox*>(QStringLiteral("Check5"))->click();
        // Two waits: first the server must see the connection, then the client must report
        // Connected; either timing out fails the setup.
        if (!runEventsUntil([this] { return server.hasPendingConnections(); })) return false;
        peer = server.nextPendingConnection();
        return runEventsUntil([this] {
            return reception->client().stateNumber() ==
                   takahe::acquisition::ConnectionStateNumber::Connected;
        });
    }

    // Checking the box cleared the history, so it is filled afterwards, as a long pass would.
    void fillHistories() {
        // 4000 frames 2.5 s apart, 1000 per type, fed straight to the pipeline rather than over
        // the socket; its return value is not needed.
        for (const QByteArray& frame : passFrames(RecordsPerType * 4, 2.5))
            (void)window.pipeline().receiveChunk(
                std::span(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                          static_cast<std::size_t>(frame.size())));
        window.clearDebugLog();
        // The button's name carries the channel number, here 50, so that channel's chart is on
        // show.
        window.findChild<QRadioButton*>(QStringLiteral("Option1(%1)").arg(EpsChannel))->click();
        // Lets the click's consequences run before timing starts.
        QCoreApplication::processEvents();
    }
};

// Phase 1: each frame alone, from the write until the chart's repaint has finished.
std::vector<double> timeSingleFrames(Bench& bench, const std::vector<QByteArray>& frames) {
    // Paints are counted on the trend chart's plot, the widget each frame's new point must reach.
    PaintCounter paints(bench.window.findChild<takahe::view::TrendChart*>()->plot());
    std::vector<double> ms;
    // 520 rounds; the first 20 are warm-up and not recorded, leaving 500 timings.
    for (int i = 0; i < WarmUpFrames + TimedFrames; ++i) {
        // Both counters are read before the write, so only this frame's refresh and paint can
        // satisfy the wait.
        const int refreshesBefore = bench.refreshes;
        const int paintsBefore = paints.count();
        const Clock::time_point start = Clock::now();
        bench.peer->write(frames[static_cast<std::size_t>(i) % frames.size()]);
        // Pushes the bytes out now instead of waiting for the socket's own write event.
        bench.peer->flush();
        // Done only once the view has refreshed and the plot has painted; a timeout returns an
        // empty result, which main reports as a failure.
        if (!runEventsUntil(
                [&] { return bench.refreshes > refreshesBefore && paints.count() > paintsBefore; }))
            return {};
        // Measured from before the write, so the time includes the loopback transfer and all
        // handling up to the paint.
        if (i >= WarmUpFrames) ms.push_back(Milliseconds(Clock::now() - start).count());
    }
    return ms;
}

// The same probe with nothing to do: a virtual machine's own scheduling gaps show here, and
// the replay's figure cannot be better than this.
double idleStallMs() {
    // The probe's 1 ms timer also keeps runEventsUntil waking, as that helper requires.
    StallProbe probe;
    probe.start();
    // done never holds, so this always runs the full 10000 ms and its false result is ignored.
    runEventsUntil([] { return false; }, ReplaySeconds * 1000);
    return probe.longestGapMs();
}

struct ReplayResult {
    double longestStallMs = 0;
    int framesHandled = 0;
    int refreshes = 0;
    std::uint64_t bytesWritten = 0;
    std::uint64_t bytesReceived = 0;
};

// Phase 2: frames written on a 500-per-second schedule while a 1 ms probe timer records the
// longest gap between its ticks.
ReplayResult replay(Bench& bench, const std::vector<QByteArray>& frames) {
    // The completion check reads this log's line count as the number of frames handled.
    auto& log = *bench.window.findChild<QPlainTextEdit*>(QStringLiteral("Text5"));
    // Emptied first so only the replay's lines are counted.
    bench.window.clearDebugLog();
    // Baselines: the result reports differences, since earlier phases already refreshed and
    // received.
    const int refreshesBefore = bench.refreshes;
    const std::uint64_t receivedBefore = bench.reception->client().bytesReceived();
    ReplayResult result;

    StallProbe probe;

    QTimer writer;
    writer.setTimerType(Qt::PreciseTimer);
    writer.setInterval(1);
    int sent = 0;
    const Clock::time_point start = Clock::now();
    // Each tick writes every frame due by the clock rather than one per tick, so a late tick
    // catches up: at 23.1 ms, due is int(11.55) = 11, and if 9 had been sent, frames 9 and 10 go
    // out together.
    QObject::connect(&writer, &QTimer::timeout, [&] {
        const double elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        const int due =
            std::min(ReplayFrames, static_cast<int>(elapsedSeconds * ReplayFramesPerSecond));
        for (; sent < due; ++sent) {
            const QByteArray& frame = frames[static_cast<std::size_t>(sent) % frames.size()];
            bench.peer->write(frame);
            result.bytesWritten += static_cast<std::uint64_t>(frame.size());
        }
        bench.peer->flush();
        // Stops once all 5000 are written; the loop below keeps running until the log catches up.
        if (sent == ReplayFrames) writer.stop();
    });

    // The probe starts first so its gaps cover the writer's whole run.
    probe.start();
    writer.start();
    // Both must hold: every frame written and a log line for each. The limit is 10 s of writing
    // plus 10 s of slack, 20000 ms.
    runEventsUntil([&] { return sent == ReplayFrames && logLineCount(log) >= ReplayFrames; },
                   ReplaySeconds * 1000 + WaitLimitMs);
    // Read right after the loop; ticks after this point do not reach the result.
    result.longestStallMs = probe.longestGapMs();

    result.framesHandled = logLineCount(log);
    result.refreshes = bench.refreshes - refreshesBefore;
    // Compared with bytesWritten in main: equal counts mean the socket lost nothing.
    result.bytesReceived = bench.reception->client().bytesReceived() - receivedBefore;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless the caller chose a platform, so the window needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QApplication app(argc, argv);

    Bench bench;
    if (!bench.connect()) {
        std::fprintf(stderr, "live_bench: no loopback connection\n");
        return 1;
    }
    bench.fillHistories();
    // 5000 frames 2 ms apart on a 10 s pass model, used by both phases.
    const std::vector<QByteArray> frames = passFrames(ReplayFrames, 1.0 / ReplayFramesPerSecond);

    const std::vector<double> singleMs = timeSingleFrames(bench, frames);
    if (singleMs.empty()) {
        std::fprintf(stderr, "live_bench: a frame was not handled and shown\n");
        return 1;
    }
    // With 500 timings, the median is the value at index 249.
    const double medianMs = percentile(singleMs, 0.5);
    const int chartPoints = bench.window.findChild<takahe::view::TrendChart*>()->pointCount();
    std::printf("per frame, write to repainted window (%d frames; histories full; EPS channel %d "
                "charted, %d points)\n",
                TimedFrames, EpsChannel, chartPoints);
    std::printf("  median %6.2f ms   p90 %6.2f ms   max %6.2f ms   target median < %.0f ms: %s\n",
                medianMs, percentile(singleMs, 0.9), percentile(singleMs, 1.0), MedianTargetMs,
                medianMs < MedianTargetMs ? "met" : "MISSED");

    // Measured before the replay with the window connected but idle, as a floor for the replay's
    // stall figure.
    const double idleMs = idleStallMs();
    const ReplayResult replayed = replay(bench, frames);
    // Complete means every frame has a log line and every byte written was received.
    const bool isComplete =
        replayed.framesHandled == ReplayFrames && replayed.bytesReceived == replayed.bytesWritten;
    std::printf("replay %d frames/s for %d s (%d frames)\n", ReplayFramesPerSecond, ReplaySeconds,
                ReplayFrames);
    std::printf("  frames handled %d of %d, bytes received %llu of %llu, view refreshes %d\n",
                replayed.framesHandled, ReplayFrames,
                static_cast<unsigned long long>(replayed.bytesReceived),
                static_cast<unsigned long long>(replayed.bytesWritten), replayed.refreshes);
    std::printf("  longest event-loop stall %6.2f ms   target < %.0f ms: %s; no frame lost: %s\n",
                replayed.longestStallMs, StallTargetMs,
                replayed.longestStallMs < StallTargetMs ? "met" : "MISSED",
                isComplete ? "met" : "MISSED");
    std::printf("  idle event loop for %d s, same probe: longest gap %6.2f ms\n", ReplaySeconds,
                idleMs);
    // Only completeness sets the exit status; the two time targets are printed as met or MISSED
    // without changing it.
    return isComplete ? 0 : 1;
}
