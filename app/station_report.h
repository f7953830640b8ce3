// What an unattended station tells about itself: a status line on standard error every few
// minutes and at its end, and the service manager's notifications (ready, status, keep-alives,
// stopping) when one runs it.
#pragma once

#include "app/decode_live.h"
#include "app/decode_sound_card.h"
#include "station/archive_tap.h"
#include "system/service_notify.h"
#include "uplink/sids_delivery.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace takahe::app {

struct StationRecordingState {
    std::filesystem::path file; // empty while no file is open
    std::string openError;      // why the connection's file could not be opened
    std::uint64_t framesNotRecorded = 0;
    bool isFailing = false;
};

struct StationArchiveState {
    station::ArchiveCounts counts;
    bool isFailing = false;
    std::string notOpenReason; // why it could not be opened yet; empty once it is open
};

// The facts of one status line.
struct StationSnapshot {
    std::uint64_t frames = 0;
    std::uint64_t framesSinceLastLine = 0;
    std::string lastFrameTime; // the last frame's RxTimestamp; empty before the first
    LiveConnection connection = LiveConnection::Connecting;
    std::string endpoint;                           // "HOST:PORT"; empty: no server
    std::string connectionProblem;                  // why it was lost
    std::optional<SoundCardStatus> soundCard;       // nullopt: no AUDIO_DEVICE
    std::optional<StationRecordingState> recording; // nullopt: RECORD=NO
    std::optional<StationArchiveState> archive;     // nullopt: ARCHIVE=NO
    std::optional<uplink::SidsCounts> sids;         // nullopt: not submitting
    std::optional<std::string> teamPush;            // nullopt: no TEAM_ARCHIVE
};

// "1234 frames, 56 since the last status; last frame at 2026-11-03 14:00:05.123 UTC; connected
// to HOST:PORT; sound card "hw:1,0": peak -6.0 dBFS, RMS -21.3 dBFS, 0 samples clipped, 1200
// frames (3 repaired), 0 overruns; recording to FILE; archive: 1230 frames added, 4 receptions
// added; SiDS: 50 sent, 2 queued, 0 failed"
[[nodiscard]] std::string stationStatusText(const StationSnapshot& snapshot);

class StationReport final : public LiveHooks {
public:
    // Status lines, options.statusInterval apart and "Status: " before them, go to errors.
    StationReport(const DecodeOptions& options, const system::ServiceNotifier& notifier,
                  std::ostream& errors);

    [[nodiscard]] std::chrono::steady_clock::time_point due() const override;
    void tick() override;

    void frameReceived(const acquisition::ReceivedFrame& frame) override;
    void started(const LiveParts& parts) override;
    void connectionChanged(LiveConnection state, std::string_view reason) override;
    void soundCardChanged() override;
    void stopping(std::string_view why) override;
    void ended() override;

    [[nodiscard]] StationSnapshot snapshot() const;

private:
    void writeStatusLine();
    void noteNotifyFailure(const system::NotifyFailure& failure);

    const system::ServiceNotifier& m_notifier;
    std::ostream& m_errors;
    std::string m_endpoint;
    std::optional<std::string> m_soundCardText;   // the card as the first line names it
    std::optional<std::string> m_recordingFolder; // nullopt: RECORD=NO
    std::optional<std::filesystem::path> m_archivePath;
    std::chrono::steady_clock::duration m_interval;
    std::optional<std::chrono::steady_clock::duration> m_keepAliveInterval;
    std::chrono::steady_clock::time_point m_nextStatus;
    std::chrono::steady_clock::time_point m_nextKeepAlive;
    std::optional<LiveParts> m_parts;
    LiveConnection m_connection = LiveConnection::Connecting;
    std::string m_connectionProblem;
    std::uint64_t m_frames = 0;
    std::uint64_t m_framesAtLastLine = 0;
    std::string m_lastFrameTime;
    bool m_hasToldNotifyFailure = false;
};

} // namespace takahe::app
