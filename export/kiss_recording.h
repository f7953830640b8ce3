// Live frames kept as a KISS recording (.kss) that imports as the records shown live: each frame
// after a numeric timestamp frame of its reception, written out as it arrives.
#pragma once

#include "export/file_writing.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace takahe::exporting {

// How far each recorded frame is pushed before record() returns.
enum class RecordingSync : std::uint8_t {
    // One write() per frame: the frame is in the system's hands, so a crash of the program loses
    // at most the frame being written. A power cut can still lose what the system has not yet
    // put on the disk, up to the half minute Linux may keep written data in memory.
    WritePerFrame,
    // fdatasync() after each frame as well: a power cut, too, loses at most the frame being
    // written, for the price of one wait for the disk per frame.
    SyncPerFrame,
};

// Power cuts at a station are more likely than a crash, and at a satellite pass's rate (a frame
// every few seconds) the wait for the disk costs nothing; the soak benchmark measures it at
// 50 frames/s.
inline constexpr RecordingSync DefaultRecordingSync = RecordingSync::SyncPerFrame;

// "takahe7-YYYYMMDD-HHMMSS.kss" of the UTC time a connection started.
[[nodiscard]] std::string recordingFileName(std::chrono::system_clock::time_point start);

// Appends a numeric timestamp frame of receivedMs, then the frame, each between FENDs. frame is
// a live frame as the de-framer hands it on, still KISS-escaped. The live road takes every
// frame for data, whatever its command byte, while a file's frame with command byte 9 is a
// timestamp: such a frame is recorded with command byte 0, so it imports as the data it was.
void appendRecordedFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame,
                         std::uint64_t receivedMs);

class KissRecording {
public:
    explicit KissRecording(RecordingSync sync = DefaultRecordingSync) : m_sync(sync) {}

    // Appends to the file at path, creating it when missing.
    [[nodiscard]] std::error_code open(const std::filesystem::path& path);
    // A new file in folder, which is created when missing, named after start; when that name is
    // taken (two connections in one second), "-2", "-3", ... is added before ".kss".
    [[nodiscard]] std::error_code openNew(const std::filesystem::path& folder,
                                          std::chrono::system_clock::time_point start);

    // The frame's timestamp frame and the frame, in one write.
    [[nodiscard]] std::error_code record(std::span<const std::uint8_t> frame,
                                         std::chrono::system_clock::time_point receivedAt);

    // Syncs and closes; the file is closed afterwards even when that fails. Nothing happens when
    // no file is open.
    [[nodiscard]] std::error_code close();

    [[nodiscard]] bool isOpen() const noexcept { return m_file && m_file->isOpen(); }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
    [[nodiscard]] std::uint64_t framesRecorded() const noexcept { return m_framesRecorded; }

private:
    RecordingSync m_sync;
    std::optional<OutputFile> m_file; // empty once closed
    std::filesystem::path m_path;
    // Both reused, so recording a frame does not allocate once they have grown.
    std::vector<std::uint8_t> m_frame;
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_framesRecorded = 0;
};

// Empty when a recording could be appended to the file at path (an existing file that may be
// written, or a new one in a folder that may be written); otherwise "<path>: <reason>".
[[nodiscard]] std::string recordingRefusal(const std::filesystem::path& path);

} // namespace takahe::exporting
