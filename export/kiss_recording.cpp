// Each frame leaves in one write, timestamp frame included, so a recording cut off by a crash
// ends at a frame boundary or inside the one frame being written, which the import skips.
#include "export/kiss_recording.h"

#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"
#include "system/utc_time.h"

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace takahe::exporting {
namespace {

// Command byte written in place of the timestamp command, so the frame reads back as data.
constexpr std::uint8_t DataCommand = 0;

// The frame joined into scratch, then both frames escaped into out.
void appendRecorded(std::vector<std::uint8_t>& out, std::uint8_t commandByte,
                    std::span<const std::uint8_t> ax25, std::uint64_t receivedMs,
                    std::vector<std::uint8_t>& scratch) {
    // Only the timestamp command is rewritten; any other command byte is kept as received, and
    // scratch's earlier contents are dropped while its capacity stays.
    scratch.assign(1, commandByte == acquisition::TimestampCommand ? DataCommand : commandByte);
    scratch.insert(scratch.end(), ax25.begin(), ax25.end());
    // The timestamp frame goes first, so on import it applies to the data frame that follows it.
    acquisition::appendKissFrame(out, acquisition::numericTimestampFrame(receivedMs));
    acquisition::appendKissFrame(out, scratch);
}

// The view points into the vector's buffer and is valid only until the vector next changes.
std::string_view asText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

std::string recordingFileName(std::chrono::system_clock::time_point start) {
    return "takahe7-" + system::utcText(start, system::UtcShape::Compact) + ".kss";
}

void appendRecordedFrame(std::vector<std::uint8_t>& out, std::uint8_t commandByte,
                         std::span<const std::uint8_t> ax25, std::uint64_t receivedMs) {
    // A fresh scratch each call, unlike record(), which reuses m_frame.
    std::vector<std::uint8_t> scratch;
    appendRecorded(out, commandByte, ax25, receivedMs, scratch);
}

// Counters and the sync flag restart per file; on a failed open m_file is emptied so isOpen() is
// false, while m_path still names the file for the error text.
std::error_code KissRecording::open(const std::filesystem::path& path) {
    m_path = path;
    m_framesRecorded = 0;
    m_isSyncDue = false;
    m_file.emplace();
    const std::error_code error = m_file->openAppending(path);
    if (error) m_file.reset();
    return error;
}

std::error_code KissRecording::openNew(const std::filesystem::path& folder,
                                       std::chrono::system_clock::time_point start) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // On failure path() names the folder, which is what could not be made.
    if (error) {
        m_path = folder;
        return error;
    }
    const std::string name = recordingFileName(start);
    // Drops the 4 characters of ".kss", so "takahe7-X.kss" gives "takahe7-X" and then
    // "takahe7-X_2.kss".
    const std::string stem = name.substr(0, name.size() - 4);
    std::filesystem::path path = folder / name;
    for (unsigned suffix = 2; std::filesystem::exists(path, error); ++suffix)
        path = folder / (stem + '_' + std::to_string(suffix) + ".kss");
    return open(path);
}

std::error_code KissRecording::record(std::uint8_t commandByte, std::span<const std::uint8_t> ax25,
                                      std::chrono::system_clock::time_point receivedAt) {
    if (!isOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    // Cleared rather than rebuilt, so its capacity is reused.
    m_bytes.clear();
    appendRecorded(m_bytes, commandByte, ax25, system::utcMilliseconds(receivedAt), m_frame);
    // A failed write leaves the count and the sync flag as they were.
    if (std::error_code error = m_file->write(asText(m_bytes))) return error;
    ++m_framesRecorded;
    // With WriteOnly this stays false, so syncIfDue() never syncs.
    m_isSyncDue = m_sync == RecordingSync::WriteAndSync;
    return {};
}

std::error_code KissRecording::syncIfDue() {
    // The flag is cleared before syncing, so a failed sync is not tried again until another frame
    // is recorded.
    if (!m_isSyncDue || !isOpen()) return {};
    m_isSyncDue = false;
    return m_file->syncData();
}

std::error_code KissRecording::close() {
    if (!m_file) return {};
    // m_file is reset even when commit fails, so a second close() returns no error.
    const std::error_code error = m_file->commit();
    m_file.reset();
    return error;
}

std::string recordingRefusal(const std::filesystem::path& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    // When exists() itself fails, exists is false and the folder check decides.
    if (exists) {
        if (std::filesystem::is_directory(path, error))
            return pathError(path, std::make_error_code(std::errc::is_a_directory));
        // errno is read straight after access(), before any other call can change it.
        if (::access(path.c_str(), W_OK) != 0)
            return pathError(path, {errno, std::generic_category()});
        return {};
    }
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Creating the file needs both write and search permission on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return pathError(path, {errno, std::generic_category()});
    return {};
}

} // namespace takahe::exporting
