// The status line is built from the run's own counts, so writing it costs nothing the station
// would notice; it is also the service manager's status, which "systemctl status" shows.
#include "app/station_report.h"

#include "app/audio_options.h"
#include "app/decode_archive.h"
#include "app/decode_submission.h"
#include "app/decode_team_push.h"

#include <string>
#include <utility>

namespace takahe::app {
namespace {

// Joins a count and its word, so 12 with "overruns" gives "12 overruns"; the word is used as given
// whatever the count.
std::string framesText(std::uint64_t count, std::string_view what) {
    return std::to_string(count) + " " + std::string(what);
}

// Connecting and Connected only name the endpoint; Lost falls out of the switch to the shared "not
// connected to HOST:PORT" text, which adds ": " and the reason only when a reason was recorded.
std::string connectionText(const StationSnapshot& snapshot) {
    switch (snapshot.connection) {
    case LiveConnection::Connecting:
        return "connecting to " + snapshot.endpoint;
    case LiveConnection::Connected:
        return "connected to " + snapshot.endpoint;
    case LiveConnection::Lost:
        break;
    }
    std::string text = "not connected to " + snapshot.endpoint;
    if (!snapshot.connectionProblem.empty()) text += ": " + snapshot.connectionProblem;
    return text;
}

// The card is in one of three states: not open, shown as retrying only when there is a problem to
// quote; open with a level of zero samples, said as "no samples" instead of passing that level to
// levelText; or open with a level. The frame, repair and overrun counts follow in every state.
std::string soundCardText(const SoundCardStatus& card) {
    std::string text = "sound card \"" + card.device + "\"";
    if (!card.isOpen)
        text += " not open" +
                (card.problem.empty() ? std::string() : ", trying again (" + card.problem + ")");
    else if (card.level.samples == 0)
        text += ": no samples";
    else
        text += ": " + levelText(card.level);
    return text + ", " + framesText(card.counts.frames, "frames") + " (" +
           std::to_string(card.counts.repairedFrames) + " repaired), " +
           framesText(card.overruns, "overruns");
}

// An open file comes before an open error, and with neither the recording waits for a connection.
// "failing" is added only beside an open file, while frames not recorded are added whenever there
// are any.
std::string recordingText(const std::optional<StationRecordingState>& recording) {
    if (!recording) return "recording off (RECORD=NO)";
    std::string text;
    if (!recording->file.empty())
        text = "recording to " + recording->file.string();
    else if (!recording->openError.empty())
        text = "not recording: " + recording->openError;
    else
        text = "no recording until connected";
    if (recording->isFailing && !recording->file.empty()) text += ", failing";
    if (recording->framesNotRecorded > 0)
        text += ", " + framesText(recording->framesNotRecorded, "frames not recorded");
    return text;
}

// While the archive is not open its added counts are left out and only the reason and any lost
// frames are shown; once open, the added frames and receptions always appear.
std::string archiveText(const std::optional<StationArchiveState>& archive) {
    if (!archive) return "archive off (ARCHIVE=NO)";
    if (!archive->notOpenReason.empty()) {
        std::string text = "archive not open, trying again (" + archive->notOpenReason + ")";
        if (archive->counts.framesLost > 0)
            text += ", " + framesText(archive->counts.framesLost, "frames not archived");
        return text;
    }
    std::string text = "archive: " + framesText(archive->counts.framesAdded, "frames added") +
                       ", " + framesText(archive->counts.receptionsAdded, "receptions added");
    if (archive->isFailing) text += ", failing";
    if (archive->counts.framesLost > 0)
        text += ", " + framesText(archive->counts.framesLost, "frames not archived");
    return text;
}

// The failed figure comes from the counts' failed() rather than a stored field.
std::string sidsText(const std::optional<uplink::SidsCounts>& sids) {
    if (!sids) return "SiDS off";
    return "SiDS: " + std::to_string(sids->sent) + " sent, " + std::to_string(sids->queued) +
           " queued, " + std::to_string(sids->failed()) + " failed";
}

} // namespace

// Parts are joined with "; " in a fixed order; the connection and sound card parts appear only
// when there is an endpoint or a card, while recording, archive and SiDS always appear, with their
// "off" wording when absent.
std::string stationStatusText(const StationSnapshot& snapshot) {
    std::string text = framesText(snapshot.frames, "frames") + ", " +
                       std::to_string(snapshot.framesSinceLastLine) + " since the last status; ";
    text += snapshot.lastFrameTime.empty() ? std::string("no frame yet")
                                           : "last frame at " + snapshot.lastFrameTime;
    // A live frame's stamp is UTC without saying so; a status line is read beside local times.
    if (!snapshot.lastFrameTime.empty() && !snapshot.lastFrameTime.ends_with(" UTC"))
        text += " UTC";
    if (!snapshot.endpoint.empty()) text += "; " + connectionText(snapshot);
    if (snapshot.soundCard) text += "; " + soundCardText(*snapshot.soundCard);
    text += "; " + recordingText(snapshot.recording) + "; " + archiveText(snapshot.archive) + "; " +
            sidsText(snapshot.sids);
    if (snapshot.teamPush) text += "; " + *snapshot.teamPush;
    return text;
}

// The endpoint is empty when no connection is configured. The first status line is due one
// interval after construction, and the first keep-alive is due at once, so the tick at the end of
// started() sends it. The card's opening text is built once, with the mode defaulting to G3ruh9600
// when none is set.
StationReport::StationReport(const DecodeOptions& options, const system::ServiceNotifier& notifier,
                             std::ostream& errors)
    : m_notifier(notifier), m_errors(errors),
      m_endpoint(options.connect ? tcpEndpointText(*options.connect) : std::string()),
      m_archivePath(options.archive), m_interval(options.statusInterval),
      m_keepAliveInterval(notifier.keepAliveInterval()) {
    const auto now = std::chrono::steady_clock::now();
    m_nextStatus = now + m_interval;
    m_nextKeepAlive = now;
    if (options.recordings) m_recordingFolder = options.recordings->folder;
    if (options.soundCard)
        m_soundCardText = "sound card \"" + options.soundCard->device + "\" (" +
                          std::to_string(options.soundCard->rate) + " Hz, " +
                          std::string(demodulation::modeRow(
                                          options.audioMode.value_or(demodulation::Mode::G3ruh9600))
                                          .name) +
                          " bd)";
}

// A notifier without a keep-alive interval leaves only the status time to wait for.
std::chrono::steady_clock::time_point StationReport::due() const {
    if (!m_keepAliveInterval) return m_nextStatus;
    return std::min(m_nextStatus, m_nextKeepAlive);
}

// Each time is moved on from now rather than from its old due time, so a late tick does not bring
// on a run of catch-up lines: with a 300 s interval and a tick 2 s late, the next line comes 300 s
// after this one.
void StationReport::tick() {
    const auto now = std::chrono::steady_clock::now();
    if (m_keepAliveInterval && now >= m_nextKeepAlive) {
        noteNotifyFailure(m_notifier.keepAlive());
        m_nextKeepAlive = now + *m_keepAliveInterval;
    }
    if (now >= m_nextStatus) {
        writeStatusLine();
        m_nextStatus = now + m_interval;
    }
}

// Only frames whose road isHeardByStation count, and the stamp is kept exactly as received.
void StationReport::frameReceived(const acquisition::ReceivedFrame& frame) {
    if (!decoding::isHeardByStation(frame.road)) return;
    ++m_frames;
    m_lastFrameTime.assign(frame.rxTimestamp);
}

// Keeps the parts for later snapshots, then writes the one opening line and tells the manager the
// station is ready. When there is no endpoint the card's text is read without a check, so such a
// run must have a sound card.
void StationReport::started(const LiveParts& parts) {
    m_parts.emplace(parts);
    std::string sources = m_endpoint;
    if (m_soundCardText) sources += (sources.empty() ? "" : " and ") + *m_soundCardText;
    m_errors << "Station receiving from " << sources << "; "
             << (m_recordingFolder ? "recordings in " + *m_recordingFolder
                                   : std::string("recording off (RECORD=NO)"))
             << "; "
             << (m_archivePath ? "archive " + m_archivePath->string()
                               : std::string("archive off (ARCHIVE=NO)"))
             << "; " << (parts.submission != nullptr ? "SiDS on" : "SiDS off")
             << "; a status line every "
             << std::chrono::duration_cast<std::chrono::seconds>(m_interval).count() << " s"
             << std::endl;
    std::string status =
        m_endpoint.empty() ? "Listening to " + *m_soundCardText : "Connecting to " + m_endpoint;
    if (parts.archive != nullptr && !parts.archive->waitReason().empty())
        status += "; archive not open, trying again (" + parts.archive->waitReason() + ")";
    noteNotifyFailure(m_notifier.ready(status));
    tick(); // the first keep-alive
}

// The reason is replaced on every call, even when the state stays the same, but the manager hears
// only of a change to Connected or Lost.
void StationReport::connectionChanged(LiveConnection state, std::string_view reason) {
    const bool isNews = state != m_connection;
    m_connection = state;
    m_connectionProblem = std::string(reason);
    // The manager's status follows the connection; standard error hears of it from the loop.
    if (isNews && state != LiveConnection::Connecting)
        noteNotifyFailure(m_notifier.status(stationStatusText(snapshot())));
}

// Sends the manager a fresh status; standard error gets no line for it.
void StationReport::soundCardChanged() {
    noteNotifyFailure(m_notifier.status(stationStatusText(snapshot())));
}

// Marks the connection Lost with "stopped by WHY", so the final status line from ended() says why.
// Queued frames are mentioned only when there is a submitter and it has some.
void StationReport::stopping(std::string_view why) {
    m_connection = LiveConnection::Lost;
    m_connectionProblem = "stopped by " + std::string(why);
    std::string status = "Stopping (" + std::string(why) + ")";
    if (m_parts && m_parts->submission != nullptr)
        if (const std::uint64_t queued = m_parts->submission->counts().queued; queued > 0)
            status += ": sending " + framesText(queued, "queued frames to the SiDS server");
    noteNotifyFailure(m_notifier.stopping(status));
}

void StationReport::ended() {
    writeStatusLine();
}

// Before started() there are no parts, so only the counts and connection are known. A recording
// state is still made, with no file and no error, so the line reads "no recording until connected"
// rather than "recording off". After started(), each part adds its state only when it exists.
StationSnapshot StationReport::snapshot() const {
    StationSnapshot snapshot;
    snapshot.endpoint = m_endpoint;
    snapshot.connection = m_connection;
    snapshot.connectionProblem = m_connectionProblem;
    snapshot.frames = m_frames;
    snapshot.framesSinceLastLine = m_frames - m_framesAtLastLine;
    snapshot.lastFrameTime = m_lastFrameTime;
    if (!m_parts) {
        if (m_recordingFolder) snapshot.recording.emplace();
        return snapshot;
    }
    if (const station::RecordingTap* recording = m_parts->recording) {
        snapshot.recording = StationRecordingState{
            recording->isRecording() ? recording->recording().path() : std::filesystem::path(),
            recording->openError(), recording->framesNotRecorded(), recording->isFailing()};
    }
    if (const HeadlessArchive* archive = m_parts->archive)
        snapshot.archive =
            StationArchiveState{archive->counts(), archive->isFailing(), archive->waitReason()};
    if (m_parts->submission != nullptr) snapshot.sids = m_parts->submission->counts();
    if (m_parts->soundCard != nullptr) snapshot.soundCard = m_parts->soundCard->status();
    if (m_parts->teamPush != nullptr) snapshot.teamPush = m_parts->teamPush->statusText();
    return snapshot;
}

// Resets the baseline for "since the last status" and restarts the card's level, so the next
// line's level covers only the time since this one. The same text goes to the manager.
void StationReport::writeStatusLine() {
    const StationSnapshot now = snapshot();
    const std::string text = stationStatusText(now);
    m_errors << "Status: " << text << std::endl;
    m_framesAtLastLine = now.frames;
    if (m_parts && m_parts->soundCard != nullptr) m_parts->soundCard->restartLevel();
    noteNotifyFailure(m_notifier.status(text));
}

// An empty failure means the notification worked. Only the first failure is written; later ones
// pass silently.
void StationReport::noteNotifyFailure(const system::NotifyFailure& failure) {
    if (!failure || m_hasToldNotifyFailure) return;
    m_hasToldNotifyFailure = true;
    m_errors << DecodeMessagePrefix << "cannot notify the service manager: " << *failure
             << "; the station goes on" << std::endl;
}

} // namespace takahe::app
