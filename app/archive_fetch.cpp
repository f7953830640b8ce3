// takahe7-archive fetch: the SatNOGS DB runner on the main thread, each page's frames through
// the reception pipeline into the archive, committed page by page; SIGINT and SIGTERM are heard
// on a thread of their own, which stops the runner even in the middle of a transfer.
#include "app/archive_commands.h"
#include "app/archive_reception.h"
#include "station/fetch_start.h"
#include "system/stop_signals.h"
#include "system/utc_time.h"
#include "uplink/satnogs_db_query.h"
#include "uplink/satnogs_db_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace takahe::app {
namespace {

constexpr std::int64_t SecondMs = 1000;

// Waits for SIGINT or SIGTERM until it is destroyed, and calls onStop for the first one.
class StopWatcher {
public:
    StopWatcher(system::StopSignals& signals, std::function<void()> onStop)
        : m_signals(signals), m_onStop(std::move(onStop)), m_thread([this] { watch(); }) {}
    ~StopWatcher() {
        m_isDone = true;
        m_thread.join();
    }
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

    [[nodiscard]] std::optional<std::string> signalName() const {
        const std::lock_guard lock(m_mutex);
        return m_signalName;
    }

private:
    // The end of the fetch is noticed within one look: a short wait at the very end only.
    static constexpr std::chrono::milliseconds LookMs{100};

    void watch() {
        while (!m_isDone) {
            std::optional<std::string> name = m_signals.waitForSignal(LookMs);
            if (!name) continue;
            {
                const std::lock_guard lock(m_mutex);
                m_signalName = std::move(name);
            }
            m_onStop();
            return;
        }
    }

    system::StopSignals& m_signals;
    std::function<void()> m_onStop;
    std::atomic<bool> m_isDone = false;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_signalName;
    std::thread m_thread; // last: it starts once everything it uses is there
};

// Each page's frames into the archive as they come, with a progress line on standard error.
class FetchReceiver final : public uplink::SatnogsDbReceiver {
public:
    FetchReceiver(ArchiveReception& reception, uplink::SatnogsDbRunner& runner,
                  std::ostream& errors)
        : m_reception(reception), m_runner(runner), m_errors(errors) {}

    void page(std::string_view pageUrl, const uplink::SatnogsDbPage& page,
              const uplink::SatnogsDbProgress& progress) override {
        const std::uint64_t addedBefore = m_reception.counts().framesAdded;
        station::ReceptionPipeline& pipeline = m_reception.pipeline();
        pipeline.receiveSatnogsDbPage(page);
        for (const uplink::SatnogsDbFrame& frame : page.frames) {
            const std::int64_t ms = system::millisecondsOf(frame.time);
            m_oldestMs = std::min(m_oldestMs.value_or(ms), ms);
        }
        for (const uplink::SkippedMember& skipped : page.skipped)
            m_errors << ArchiveMessagePrefix << pageUrl << ": member " << skipped.index + 1
                     << " skipped: " << uplink::satnogsDbMemberErrorText(skipped.reason) << '\n';
        const std::uint64_t added = m_reception.counts().framesAdded;
        m_errors << ArchiveMessagePrefix << "page " << progress.pages << ": " << page.frames.size()
                 << " frames, " << added - addedBefore << " new (in all " << progress.frames
                 << " frames, " << added << " new)\n";
        // Pages that cannot be stored are not worth asking for.
        if (m_reception.hasFailed()) m_runner.stop();
    }

    void waiting(std::chrono::milliseconds wait, std::string_view reason) override {
        m_errors << ArchiveMessagePrefix << "SatNOGS DB: " << reason << "; asking again in "
                 << std::chrono::ceil<std::chrono::seconds>(wait).count() << " s\n";
    }

    // The oldest frame fetched: the pages come newest first, so what a stop left out is older.
    [[nodiscard]] std::optional<std::int64_t> oldestMs() const noexcept { return m_oldestMs; }

private:
    ArchiveReception& m_reception;
    uplink::SatnogsDbRunner& m_runner;
    std::ostream& m_errors;
    std::optional<std::int64_t> m_oldestMs;
};

std::string secondsText(std::int64_t utcMs) {
    return system::utcText(system::utcTimeOf(utcMs), system::UtcShape::IsoSeconds);
}

// The span asked for: --from, else two days before the newest frame fetched before, else open.
std::optional<uplink::SatnogsDbSpan> fetchSpan(const ArchiveRun& run, archive::Archive& store) {
    const archive::TimeSpan& given = run.commandLine.span;
    uplink::SatnogsDbSpan span;
    if (given.toMs) span.end = system::utcTimeOf(*given.toMs);
    if (given.fromMs) {
        span.start = system::utcTimeOf(*given.fromMs);
        return span;
    }
    const auto start = station::satnogsDbFetchStartMs(store);
    if (!start) {
        run.errors << ArchiveMessagePrefix << start.error().message << '\n';
        return std::nullopt;
    }
    if (start.value()) span.start = system::utcTimeOf(*start.value());
    return span;
}

// What a fetch that did not reach its end leaves to do; a rest older than the oldest frame.
void tellTheRest(const ArchiveRun& run, const uplink::SatnogsDbSpan& span,
                 std::optional<std::int64_t> oldestMs) {
    run.errors << ArchiveMessagePrefix << "the span was not fetched to its end; the frames "
               << "fetched are kept in the archive";
    if (!oldestMs) {
        run.errors << '\n';
        return;
    }
    run.errors << ". The older rest: takahe7-archive fetch";
    if (span.start) run.errors << " --from " << secondsText(system::millisecondsOf(*span.start));
    const std::int64_t toMs = (*oldestMs + SecondMs - 1) / SecondMs * SecondMs;
    run.errors << " --to " << secondsText(toMs) << '\n';
}

} // namespace

int runArchiveFetch(const ArchiveRun& run) {
    const uplink::SatnogsDbSettingsCheck check = uplink::checkSatnogsDbSettings(run.settings);
    if (!check.settings) {
        for (const std::string& problem : check.problems)
            run.errors << ArchiveMessagePrefix << problem << '\n';
        return ExitUsage;
    }
    auto opened = archive::Archive::open(run.archivePath);
    if (!opened) {
        run.errors << ArchiveMessagePrefix << opened.error().message << '\n';
        return ExitFailure;
    }
    archive::Archive& store = opened.value();
    const std::optional<uplink::SatnogsDbSpan> span = fetchSpan(run, store);
    if (!span) return ExitFailure;
    run.errors << ArchiveMessagePrefix << "fetching the frames of satellite "
               << check.settings->noradId << " from SatNOGS DB";
    if (span->start || span->end) run.errors << ", received";
    if (span->start) run.errors << " from " << secondsText(system::millisecondsOf(*span->start));
    if (span->end) run.errors << " up to " << secondsText(system::millisecondsOf(*span->end));
    run.errors << '\n';

    // Blocked before any thread starts (libcurl's resolver may start one), so that every
    // thread leaves the two signals to the watcher. Without a watcher they keep their default:
    // they end the program, and what was committed stays.
    std::optional<system::StopSignals> signals(std::in_place);
    if (signals->fd() < 0) {
        run.errors << ArchiveMessagePrefix << "SIGINT and SIGTERM cannot be watched ("
                   << signals->error() << "); they end the fetch at once\n";
        signals.reset();
    }
    uplink::SatnogsDbRunner runner;
    ArchiveReception reception(store, run.errors);
    FetchReceiver receiver(reception, runner, run.errors);
    uplink::SatnogsDbFetchResult result;
    std::optional<std::string> signalName;
    {
        std::optional<StopWatcher> watcher;
        if (signals) watcher.emplace(*signals, [&runner] { runner.stop(); });
        result = runner.run(*check.settings, *span, receiver);
        if (watcher) signalName = watcher->signalName();
    }
    bool isStored = !reception.hasFailed();
    if (const archive::Status committed = store.commit(); !committed) {
        run.errors << ArchiveMessagePrefix << committed.error().message << '\n';
        isStored = false;
    }

    run.out << "Pages: " << result.progress.pages << '\n'
            << "Frames fetched: " << result.progress.frames << '\n'
            << archiveCountsText(reception.counts())
            << "Members skipped: " << result.progress.skippedMembers << '\n';
    if (result.end == uplink::FetchEnd::Failed)
        run.errors << ArchiveMessagePrefix << result.failure << '\n';
    if (signalName) run.errors << ArchiveMessagePrefix << "stopped by " << *signalName << '\n';
    const bool isComplete = result.end == uplink::FetchEnd::Complete && isStored;
    if (!isComplete) tellTheRest(run, *span, receiver.oldestMs());
    return isComplete ? ExitSuccess : ExitFailure;
}

} // namespace takahe::app
