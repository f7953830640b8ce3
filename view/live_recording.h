// The window's recording of a live connection: one KISS file per connection in the recordings
// folder, every received frame appended as it arrives, each outcome told in a line of text.
#pragma once

#include "context/context.h"
#include "export/kiss_recording.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <system_error>

namespace takahe::view {

// $XDG_DATA_HOME/takahe7/recordings/ (by default ~/.local/share/takahe7/recordings/).
[[nodiscard]] QString defaultRecordingsFolder();

class LiveRecording {
public:
    // Shows a line in the status line.
    using StatusReport = std::function<void(const QString& text)>;

    // The settings are read at each start, so the configuration read at start-up applies.
    LiveRecording(const context::RecordingSettings& settings, StatusReport report);
    ~LiveRecording();
    LiveRecording(const LiveRecording&) = delete;
    LiveRecording& operator=(const LiveRecording&) = delete;

    // A connection was made at start: opens its file unless recording is off. Returns what the
    // status line should say about it: the file, or why nothing is recorded.
    [[nodiscard]] QString start(std::chrono::system_clock::time_point start);

    // Appends a received frame. The first failure is reported once; the file is then closed,
    // and the frames that follow are decoded and shown, but not recorded.
    void record(std::span<const std::uint8_t> frame,
                std::chrono::system_clock::time_point receivedAt);

    // The frames of a read are recorded: they are synced to the disk, as the recording's sync
    // says. A failure is reported as one of record().
    void endOfRead();

    // Syncs and closes the file of the connection that ended; a failure is reported.
    void stop();

    [[nodiscard]] bool isRecording() const noexcept { return m_recording.isOpen(); }
    [[nodiscard]] const exporting::KissRecording& recording() const noexcept { return m_recording; }

private:
    void stopOnFailure(std::error_code error);

    const context::RecordingSettings& m_settings;
    StatusReport m_report;
    exporting::KissRecording m_recording;
};

} // namespace takahe::view
