// takahe7-decode's side of SiDS submission: the dry run, waiting for room when files are
// decoded, the drain at the end and the summary lines. Which frames go, and their form bodies,
// is the submission tap's.
#pragma once

#include "app/decode_options.h"
#include "app/loop_ticker.h"
#include "station/submission_tap.h"
#include "system/stop_signals.h"
#include "system/unique_fd.h"
#include "uplink/sids_form.h"
#include "uplink/sids_submitter.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace takahe::app {

// How long the end of a run waits for the queue to empty, and how long a file decode waits for
// room in a full queue while the server takes no frame.
inline constexpr std::chrono::seconds SubmissionWait{30};

// Checks the SiDS settings when --submit or --submit-dry-run asks for them and keeps them in
// options. False when one is missing or invalid: each is named on errors, and nothing may be
// decoded (a settings error, exit status 2).
[[nodiscard]] bool prepareSubmission(DecodeOptions& options, std::ostream& errors);

class HeadlessSubmission final : private station::FormOutlet {
public:
    enum class Road : std::uint8_t {
        Live,  // a full queue drops the frame: reception never waits
        Files, // a full queue holds decoding back while the server takes frames
    };

    // Needs options.sids. stopSignals is the run's watch for SIGINT and SIGTERM; it may be
    // null for a dry run, which sends nothing and so never waits. Dry-run bodies go to out.
    // patience bounds both waits for the server: for room in the queue and at the end.
    HeadlessSubmission(const DecodeOptions& options, Road road, system::StopSignals* stopSignals,
                       std::ostream& out, std::ostream& errors, uplink::SidsLimits limits = {},
                       std::chrono::milliseconds patience = SubmissionWait);

    // "" when the submission is ready, else why not.
    [[nodiscard]] const std::string& error() const noexcept { return m_error; }

    // What the pipeline hands the frames to.
    [[nodiscard]] station::SubmissionTap& tap() noexcept { return m_tap; }

    // Readable when the submitter has news; -1 for a dry run.
    [[nodiscard]] int changeFd() const noexcept { return m_changes.get(); }
    // Writes the submitter's new reports to errors, and clears changeFd.
    void showNews();

    // The waits for the server (for room, at the end) also keep the ticker's times.
    void setTicker(LoopTicker* ticker) noexcept { m_ticker = ticker; }
    // Nothing for a dry run.
    [[nodiscard]] uplink::SidsCounts counts() const;

    // The drain (at most patience; a signal ends it at once), then the summary lines on
    // errors. True when every frame handed on was sent.
    [[nodiscard]] bool finish();

private:
    void send(std::string formBody) override;
    void waitForRoom();
    // Polls the signals and the submitter for at most timeout; false when a signal came.
    bool waitForChange(std::chrono::milliseconds timeout);
    void stopOffering(const std::string& signalName);

    uplink::SidsSettings m_settings;
    Road m_road;
    std::chrono::milliseconds m_patience;
    bool m_isDryRun;
    system::StopSignals* m_stopSignals;
    std::ostream& m_out;
    std::ostream& m_errors;
    std::string m_error;
    system::UniqueFd m_changes; // an eventfd the worker writes to
    std::unique_ptr<uplink::SidsSubmitter> m_submitter;
    station::SubmissionTap m_tap;
    LoopTicker* m_ticker = nullptr;

    std::uint64_t m_framesShown = 0;     // dry run
    std::uint64_t m_framesAfterStop = 0; // offered after a signal stopped the submission
    std::uint64_t m_framesAnswered = 0;  // sent or refused, when last looked at
    std::chrono::steady_clock::time_point m_lastProgress = std::chrono::steady_clock::now();
    std::optional<std::string> m_stoppedBy; // the signal that stopped the submission
    bool m_isDraining = false;              // the end of the run: a signal ends the wait
};

} // namespace takahe::app
