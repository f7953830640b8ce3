// Each frame leaves in one write as it arrives and the frames of a read are synced together,
// so a crash or a power cut loses at most the frame being written.
#include "station/recording_tap.h"

#include "export/file_writing.h"

#include <chrono>
#include <utility>

namespace takahe::station {

RecordingTap::RecordingTap(const context::RecordingSettings& settings, TroubleHandler onTrouble,
                           exporting::RecordingSync sync, WriteFailure onWriteFailure)
    : m_settings(&settings), m_onTrouble(std::move(onTrouble)), m_onWriteFailure(onWriteFailure),
      m_recording(sync) {}

RecordingTap::RecordingTap(std::filesystem::path file, TroubleHandler onTrouble,
                           exporting::RecordingSync sync)
    : m_file(std::move(file)), m_onTrouble(std::move(onTrouble)), m_recording(sync) {}

RecordingTap::~RecordingTap() {
    // The program is ending: the file is synced and closed, and nobody is left to tell.
    (void)m_recording.close();
}

std::string RecordingTap::refusal() const {
    return m_file ? exporting::recordingRefusal(*m_file) : std::string();
}

std::error_code RecordingTap::open() {
    if (!m_file || m_recording.isOpen()) return {};
    const std::error_code error = m_recording.open(*m_file);
    if (error) {
        m_openError = exporting::pathError(*m_file, error);
        m_hasFailed = true;
        m_isFailing = true;
    }
    return error;
}

std::error_code RecordingTap::finish() {
    const std::error_code error = m_recording.close();
    if (error) {
        m_hasFailed = true;
        m_onTrouble({RecordingTrouble::Kind::CloseFailed, m_recording.path(), error});
    }
    return error;
}

void RecordingTap::connectionOpened(const ConnectionStart& connection) {
    if (m_settings == nullptr) return;
    close();
    m_openError.clear();
    m_isFailing = false;
    m_hasWrittenThisRead = false;
    m_hasFailedThisRead = false;
    if (!m_settings->isEnabled) return;
    if (const std::error_code error = m_recording.openNew(m_settings->folder, connection.start)) {
        m_openError = exporting::pathError(m_recording.path(), error);
        m_isFailing = true;
    }
}

void RecordingTap::frameReceived(const acquisition::ReceivedFrame& frame) {
    if (!decoding::isHeardByStation(frame.road) || !frame.utcMs) return;
    if (!m_recording.isOpen()) {
        // The file could not be opened, or was closed on a failure.
        if (m_isFailing) ++m_framesNotRecorded;
        return;
    }
    const std::error_code error = m_recording.record(
        frame.commandByte, frame.ax25,
        std::chrono::system_clock::time_point(std::chrono::milliseconds(*frame.utcMs)));
    if (error)
        ++m_framesNotRecorded;
    else
        m_hasWrittenThisRead = true;
    onFailure(error);
}

void RecordingTap::readEnded() {
    if (!m_recording.isOpen()) return;
    onFailure(m_recording.syncIfDue());
    if (m_onWriteFailure != WriteFailure::KeepTrying) return;
    // A read whose frames were all written and synced ends the trouble.
    if (m_isFailing && m_hasWrittenThisRead && !m_hasFailedThisRead) {
        m_isFailing = false;
        m_onTrouble({RecordingTrouble::Kind::WritesResumed, m_recording.path(), {}});
    }
    m_hasWrittenThisRead = false;
    m_hasFailedThisRead = false;
}

void RecordingTap::connectionEnded() {
    if (m_settings != nullptr) close();
}

void RecordingTap::onFailure(std::error_code error) {
    if (!error) return;
    m_hasFailed = true;
    if (m_onWriteFailure == WriteFailure::KeepTrying) {
        m_hasFailedThisRead = true;
        if (!m_isFailing)
            m_onTrouble({RecordingTrouble::Kind::WritesFailing, m_recording.path(), error});
        m_isFailing = true;
        return;
    }
    (void)m_recording.close();
    m_isFailing = true;
    m_onTrouble({RecordingTrouble::Kind::WriteFailed, m_recording.path(), error});
}

void RecordingTap::close() {
    if (m_recording.isOpen()) (void)finish();
}

} // namespace takahe::station
