// Streams rows into the per-type CSV files through a buffer, with one system write per block.
#include "export/type_csv_files.h"

#include "decoding/frame_type_table.h"
#include "export/csv_text.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>

namespace takahe::exporting {
namespace {

// Large enough that a system write is rare per row, small enough to flush often.
constexpr std::size_t FlushThresholdBytes = 64 * 1024;

// Wraps errno in the generic category, so it must be called straight after the failing call,
// before anything else can change errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// What the file at fd holds at its start, up to size bytes.
bool readFileStart(int fd, std::string& bytes, std::size_t size) {
    // Uses pread at explicit offsets, so the file position never moves. The loop retries after a
    // signal (EINTR) and carries on after short reads. A read of 0 bytes means end of file, so a
    // file shorter than size comes back shorter rather than failing.
    bytes.assign(size, '\0');
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got =
            ::pread(fd, bytes.data() + filled, size - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // Trims the zero padding from assign down to the bytes actually read.
    bytes.resize(filled);
    return true;
}

} // namespace

std::string appendRefusal(const std::filesystem::path& path, decoding::FrameType type) {
    // Opening read-only creates nothing, so canAppend can check a folder without changing it. A
    // missing file (ENOENT) is no refusal because openAppending will create it; any other open
    // failure is reported with its path.
    const system::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) return errno == ENOENT ? std::string() : pathError(path, lastError());
    std::string header;
    appendTypeCsvHeader(header, type);
    std::string start;
    // Only header.size() bytes are read, so the rows after the header play no part in the check.
    if (!readFileStart(file.get(), start, header.size())) return pathError(path, lastError());
    // An empty file is accepted and gets the header when opened. A non-empty file shorter than the
    // header fails the comparison and is refused.
    if (start.empty() || start == header) return {};
    return path.string() + ": the first line is not the " +
           std::string(decoding::frameTypeName(type)) +
           " header this decoder writes; rows are not appended to another layout";
}

bool TypeCsvFile::openReplacing(const std::filesystem::path& path) {
    // Set before opening so that fail() can name the path even when the open itself fails.
    m_path = path;
    if (const std::error_code error = m_file.openReplacing(path)) return fail(error);
    // The header goes into the buffer, not the file, and is written by the first flush with the
    // first rows.
    appendTypeCsvHeader(m_pending, m_type);
    return true;
}

bool TypeCsvFile::openAppending(const std::filesystem::path& path) {
    m_path = path;
    if (std::string refusal = appendRefusal(path, m_type); !refusal.empty()) {
        // The refusal already reads "<path>: <reason>", so it is stored directly rather than
        // through fail(). The file is never opened for writing.
        m_error = std::move(refusal);
        return false;
    }
    if (const std::error_code error = m_file.openAppending(path)) return fail(error);
    // Size 0 covers a new file and an empty one, the two cases appendRefusal accepts without a
    // header, so an existing header is never written twice.
    if (m_file.sizeWhenOpened() == 0) appendTypeCsvHeader(m_pending, m_type);
    return true;
}

bool TypeCsvFile::appendRecord(const decoding::TelemetryRecord& record) {
    appendTypeCsvRow(m_pending, m_type, record);
    // Short-circuit: flush runs only once the buffer reaches 64 KiB. With 200-byte rows, the 328th
    // row brings it to 65600 bytes and triggers the write.
    return m_pending.size() < FlushThresholdBytes || flush();
}

bool TypeCsvFile::appendRow(std::string_view rxTimestamp, std::span<const double> rangeValues) {
    appendTypeCsvRow(m_pending, rxTimestamp, rangeValues);
    return m_pending.size() < FlushThresholdBytes || flush();
}

bool TypeCsvFile::flush() {
    // Once an error is recorded, every later flush fails without writing.
    if (!m_error.empty()) return false;
    // A file that was never opened has nothing to write to, so its flush counts as success.
    if (!m_file.isOpen()) return true;
    if (const std::error_code error = m_file.write(m_pending)) return fail(error);
    // The buffer is cleared only after a whole write succeeds, so rows from a failed write are not
    // dropped from m_pending.
    m_pending.clear();
    return true;
}

bool TypeCsvFile::commit() {
    if (!flush()) return false;
    if (const std::error_code error = m_file.commit()) return fail(error);
    return true;
}

bool TypeCsvFile::fail(std::error_code error) {
    // Only the first failure is kept; later ones do not overwrite it.
    if (m_error.empty()) m_error = pathError(m_path, error);
    return false;
}

bool TypeCsvFiles::openReplacing(const std::filesystem::path& folder) {
    return openAll(folder, &TypeCsvFile::openReplacing);
}

bool TypeCsvFiles::openAppending(const std::filesystem::path& folder) {
    // canAppend checks all four files before openAll creates the folder or any file, so a refusal
    // leaves the folder untouched.
    return canAppend(folder) && openAll(folder, &TypeCsvFile::openAppending);
}

bool TypeCsvFiles::canAppend(const std::filesystem::path& folder) {
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder) {
        std::string refusal = appendRefusal(folder / typeCsvFileName(type), type);
        if (!refusal.empty()) {
            // Keeps an earlier error, and stops at the first refused file.
            if (m_error.empty()) m_error = std::move(refusal);
            return false;
        }
    }
    return true;
}

bool TypeCsvFiles::openAll(const std::filesystem::path& folder, OpenFile openFile) {
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and a folder that already
    // exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        m_error = pathError(folder, error);
        return false;
    }
    // Slot i holds FrameTypesInChannelOrder[i], the same order in which m_files is built. The loop
    // stops at the first file that fails to open, and files opened before it stay open.
    for (std::size_t slot = 0; slot < m_files.size(); ++slot) {
        const decoding::FrameType type = decoding::FrameTypesInChannelOrder[slot];
        if (!(m_files[slot].*openFile)(folder / typeCsvFileName(type)))
            return takeError(m_files[slot]);
    }
    return true;
}

bool TypeCsvFiles::appendRecord(decoding::FrameType type, const decoding::TelemetryRecord& record) {
    TypeCsvFile& file = m_files[decoding::frameTypeSlot(type)];
    // The || copies the file's error up to m_error and still returns false.
    return file.appendRecord(record) || takeError(file);
}

bool TypeCsvFiles::appendRow(decoding::FrameType type, std::string_view rxTimestamp,
                             std::span<const double> rangeValues) {
    TypeCsvFile& file = m_files[decoding::frameTypeSlot(type)];
    return file.appendRow(rxTimestamp, rangeValues) || takeError(file);
}

bool TypeCsvFiles::flush() {
    // The first failing file stops the loop, and the files after it keep their pending rows.
    for (TypeCsvFile& file : m_files)
        if (!file.flush()) return takeError(file);
    return true;
}

// Every file's rows are written before any file takes its place: a disk that fills on the
// last of them leaves all four old files as they were, never a mix of old and new.
bool TypeCsvFiles::commit() {
    if (!flush()) return false;
    for (TypeCsvFile& file : m_files)
        if (!file.commit()) return takeError(file);
    return true;
}

bool TypeCsvFiles::takeError(const TypeCsvFile& file) {
    // Only the first error from any of the four files is kept.
    if (m_error.empty()) m_error = file.error();
    return false;
}

} // namespace takahe::exporting
