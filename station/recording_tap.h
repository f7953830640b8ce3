// Every frame received live, recorded as it arrives: one KISS recording per connection in the
// recordings folder (the window, a station), or one file for a whole run (takahe7-decode
// --record). A recording that cannot be written never stops reception: the front-end is told
// once, and decoding goes on.
#pragma once

#include "context/context.h"
#include "export/kiss_recording.h"
#include "station/reception_tap.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace takahe::station {

struct RecordingTrouble {
    enum class Kind : std::uint8_t {
        WriteFailed,   // the recording was closed; frames are still decoded, not recorded
        CloseFailed,   // a connection's file could not be synced and closed cleanly
        WritesFailing, // WriteFailure::KeepTrying: frames are not recorded until writes succeed
        WritesResumed, // ... and now they do again; no error
    };
    Kind kind;
    std::filesystem::path path;
    std::error_code error;
};

// What a write that fails (a full disk) does to the recording.
enum class WriteFailure : std::uint8_t {
    Close, // the recording ends; the next connection opens a new file (the window)
    // The file stays open and every frame is tried: an unattended station records again as soon
    // as there is room, with the frames in between missing. A failed write leaves no part of
    // its frame behind, so the file stays whole.
    KeepTrying,
};

class RecordingTap final : public ReceptionTap {
public:
    using TroubleHandler = std::function<void(const RecordingTrouble& trouble)>;

    // A new file per connection in the settings' folder, named after the connection's start;
    // the settings are read at each connection, so a configuration read later applies.
    RecordingTap(const context::RecordingSettings& settings, TroubleHandler onTrouble,
                 exporting::RecordingSync sync = exporting::DefaultRecordingSync,
                 WriteFailure onWriteFailure = WriteFailure::Close);
    // One file for every connection of the run, appended to; open() opens it.
    RecordingTap(std::filesystem::path file, TroubleHandler onTrouble,
                 exporting::RecordingSync sync = exporting::DefaultRecordingSync);
    ~RecordingTap() override;
    RecordingTap(const RecordingTap&) = delete;
    RecordingTap& operator=(const RecordingTap&) = delete;

    // The one file: empty, or "<path>: <reason>" when it could not be appended to.
    [[nodiscard]] std::string refusal() const;
    [[nodiscard]] std::error_code open();
    // Syncs and closes; an error is also told.
    [[nodiscard]] std::error_code finish();

    void connectionOpened(const ConnectionStart& connection) override;
    void frameReceived(const acquisition::ReceivedFrame& frame) override;
    void readEnded() override;
    void connectionEnded() override;

    [[nodiscard]] bool isRecording() const noexcept { return m_recording.isOpen(); }
    [[nodiscard]] const exporting::KissRecording& recording() const noexcept { return m_recording; }
    // Why the last connection's file could not be opened: "<path>: <reason>"; empty when it
    // was, or when recording is off.
    [[nodiscard]] const std::string& openError() const noexcept { return m_openError; }
    // A write, sync or close failed at some point of the run.
    [[nodiscard]] bool hasFailed() const noexcept { return m_hasFailed; }
    // The current connection's recording could not be opened or has failed since; with
    // WriteFailure::KeepTrying, until a read's frames are written again.
    [[nodiscard]] bool isFailing() const noexcept { return m_isFailing; }
    // Live frames that should have been recorded and are not: their write failed, or the file
    // could not be opened or was closed on a failure. RECORD=NO counts none.
    [[nodiscard]] std::uint64_t framesNotRecorded() const noexcept { return m_framesNotRecorded; }

private:
    void onFailure(std::error_code error);
    void close();

    const context::RecordingSettings* m_settings = nullptr; // per connection
    std::optional<std::filesystem::path> m_file;            // one file
    TroubleHandler m_onTrouble;
    WriteFailure m_onWriteFailure = WriteFailure::Close;
    exporting::KissRecording m_recording;
    std::string m_openError;
    std::uint64_t m_framesNotRecorded = 0;
    bool m_hasFailed = false;
    bool m_isFailing = false;
    // KeepTrying: whether this read wrote a frame, and whether a write or its sync failed.
    bool m_hasWrittenThisRead = false;
    bool m_hasFailedThisRead = false;
};

} // namespace takahe::station
