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

// How far recorded frames are pushed. Each frame always leaves in one write() as it is recorded:
// it is then in the system's hands, so a crash of the program loses at most the frame being
// written. A power cut can still lose what the system has not yet put on the disk, up to the
// half minute Linux may keep written data in memory; only fdatasync() guards against that.
enum class RecordingSync : std::uint8_t {
    WriteOnly,
    // fdatasync() once the frames of a socket read are written (syncIfDue): a power cut, too,
    // loses at most the frames being written. A server sends a frame per read as it receives
    // it, so that is a sync per frame; a burst that arrives in one read costs one sync.
    WriteAndSync,
};

// Power cuts at a station are more likely than a crash. A sync took about 4 ms on the machine
// of the soak benchmark (with a long tail under load); at a pass's pace of a frame every few
// seconds that is nothing, and even at 50 frames/s no frame was lost.
inline constexpr RecordingSync DefaultRecordingSync = RecordingSync::WriteAndSync;

// "takahe7-YYYYMMDD-HHMMSS.kss" of the UTC time a connection started.
[[nodiscard]] std::string recordingFileName(std::chrono::system_clock::time_point start);

// Appends a numeric timestamp frame of receivedMs, then the frame (its KISS command byte and
// its AX.25 bytes, un-escaped), each escaped between FENDs. The live road takes every frame for
// data, whatever its command byte, while a file's frame with command byte 9 is a timestamp:
// such a frame is recorded with command byte 0, so it imports as the data it was.
void appendRecordedFrame(std::vector<std::uint8_t>& out, std::uint8_t commandByte,
                         std::span<const std::uint8_t> ax25, std::uint64_t receivedMs);

class KissRecording {
public:
    explicit KissRecording(RecordingSync sync = DefaultRecordingSync) : m_sync(sync) {}

    // Appends to the file at path, creating it when missing.
    [[nodiscard]] std::error_code open(const std::filesystem::path& path);
    // A new file in folder, which is created when missing, named after start; when that name is
    // taken (two connections in one second), "_2", "_3", ... is added before ".kss", which sorts
    // after the first name, so an import of the folder takes the connections in order.
    [[nodiscard]] std::error_code openNew(const std::filesystem::path& folder,
                                          std::chrono::system_clock::time_point start);

    // The frame's timestamp frame and the frame, in one write.
    [[nodiscard]] std::error_code record(std::uint8_t commandByte,
                                         std::span<const std::uint8_t> ax25,
                                         std::chrono::system_clock::time_point receivedAt);
    // With WriteAndSync, waits until the frames recorded since the last call are on the disk.
    [[nodiscard]] std::error_code syncIfDue();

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
    bool m_isSyncDue = false;
};

// Empty when a recording could be appended to the file at path (an existing file that may be
// written, or a new one in a folder that may be written); otherwise "<path>: <reason>".
[[nodiscard]] std::string recordingRefusal(const std::filesystem::path& path);

} // namespace takahe::exporting
