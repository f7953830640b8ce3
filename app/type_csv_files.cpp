// Streams rows into the per-type CSV files through a buffer, with one system write per block.
#include "app/type_csv_files.h"

#include "decoding/channel_table.h"
#include "export/csv_rows.h"
#include "export/write_all.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace takahe::app {
namespace {

// Large enough that a system write is rare per row, small enough to flush often.
constexpr std::size_t FlushThresholdBytes = 64 * 1024;

// Gives "PATH: reason", for example "out/x.csv: Permission denied".
std::string osReason(const std::filesystem::path& path, int errorNumber) {
    return path.string() + ": " + std::strerror(errorNumber);
}

// What the file at fd holds at its start, up to size bytes.
bool readFileStart(int fd, std::string& bytes, std::size_t size) {
    // pread reads from a fixed offset, so the descriptor's position is left alone. Short reads are
    // repeated until size bytes are in, end of file stops early with fewer bytes, and only a read
    // error other than EINTR returns false.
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
    bytes.resize(filled);
    return true;
}

// The range is inclusive, so first 10 and last 12 give the captions of channels 10, 11 and 12.
std::vector<std::string_view> rangeCaptions(decoding::FrameType type) {
    const decoding::ChannelRange range = decoding::channelRange(type);
    std::vector<std::string_view> captions;
    for (int channel = range.first; channel <= range.last; ++channel)
        captions.push_back(decoding::ChannelTable[static_cast<std::size_t>(channel)].caption);
    return captions;
}

} // namespace

// The cast to unsigned char keeps tolower away from negative char values.
std::string typeCsvFileName(decoding::FrameType type) {
    std::string name(decoding::frameTypeName(type));
    for (char& letter : name)
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return name + ".csv";
}

void appendTypeCsvHeader(std::string& out, decoding::FrameType type) {
    exporting::appendCsvHeader(out, rangeCaptions(type));
}

// An empty result means the rows may be appended: the file is missing, empty, or starts with
// exactly this header. Only as many bytes as the header holds are compared. errno is taken before
// close() so that close cannot overwrite it.
std::string appendRefusal(const std::filesystem::path& path, decoding::FrameType type) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::string() : osReason(path, errno);
    std::string header;
    appendTypeCsvHeader(header, type);
    std::string start;
    const bool isRead = readFileStart(fd, start, header.size());
    const int readError = errno;
    ::close(fd);
    if (!isRead) return osReason(path, readError);
    if (start.empty() || start == header) return {};
    return path.string() + ": the first line is not the " +
           std::string(decoding::frameTypeName(type)) +
           " header this decoder writes; rows are not appended to another layout";
}

// Takes the type's slice of the record's values, range.size() of them starting at range.first.
void appendTypeCsvRow(std::string& out, decoding::FrameType type,
                      const decoding::TelemetryRecord& record) {
    const decoding::ChannelRange range = decoding::channelRange(type);
    const std::span<const double> values(record.values);
    exporting::appendCsvRow(out, record.rxTimestamp,
                            values.subspan(static_cast<std::size_t>(range.first),
                                           static_cast<std::size_t>(range.size())),
                            ".");
}

// A temporary that was never committed is removed, so an abandoned replacement leaves the file at
// the path as it was.
TypeCsvFile::~TypeCsvFile() {
    closeQuietly();
    if (!m_temporaryPath.empty()) ::unlink(m_temporaryPath.c_str());
}

// Writes go to a mkstemp file beside the path, renamed over it only by commit(). The header is
// only queued here, not written.
bool TypeCsvFile::openReplacing(const std::filesystem::path& path) {
    m_path = path;
    std::string temporary = path.string() + ".XXXXXX";
    m_fd = ::mkstemp(temporary.data());
    if (m_fd < 0) return fail(errno);
    m_temporaryPath = std::move(temporary);
    // mkstemp makes the file private to its owner; the result should look like any file the
    // user writes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
    appendTypeCsvHeader(m_pending, m_type);
    return true;
}

// The layout is checked before opening. The header is queued only when the file is empty, which
// includes a file just created.
bool TypeCsvFile::openAppending(const std::filesystem::path& path) {
    m_path = path;
    if (const std::string refusal = appendRefusal(path, m_type); !refusal.empty()) {
        m_error = refusal;
        return false;
    }
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (m_fd < 0) return fail(errno);
    struct stat status {};
    if (::fstat(m_fd, &status) != 0) return fail(errno);
    if (status.st_size == 0) appendTypeCsvHeader(m_pending, m_type);
    return true;
}

// Rows pile up in m_pending until it reaches 64 KiB; only then is the system write made.
bool TypeCsvFile::appendRecord(const decoding::TelemetryRecord& record) {
    appendTypeCsvRow(m_pending, m_type, record);
    return m_pending.size() < FlushThresholdBytes || flush();
}

// With no open descriptor, the result is true only if no error has been recorded, so a flush after
// a failure still reports it.
bool TypeCsvFile::flush() {
    if (m_fd < 0) return m_error.empty();
    if (!exporting::writeAll(m_fd, m_pending)) return fail(errno);
    m_pending.clear();
    return true;
}

// fsync comes before close and rename so that the renamed file holds its rows. m_fd is cleared
// before close, so a failing close is not followed by a second close in fail(). Clearing the
// temporary path keeps the destructor from unlinking the renamed file.
bool TypeCsvFile::commit() {
    if (!flush()) return false;
    if (::fsync(m_fd) != 0) return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return fail(errno);
    if (m_temporaryPath.empty()) return true;
    if (::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) return fail(errno);
    m_temporaryPath.clear();
    return true;
}

bool TypeCsvFile::fail(int errorNumber) {
    return fail(std::string_view(std::strerror(errorNumber)));
}

// Keeps only the first error, and closes the file so that nothing more is written to it.
bool TypeCsvFile::fail(std::string_view reason) {
    if (m_error.empty()) m_error = m_path.string() + ": " + std::string(reason);
    closeQuietly();
    return false;
}

void TypeCsvFile::closeQuietly() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool TypeCsvFiles::openReplacing(const std::filesystem::path& folder) {
    return openAll(folder, &TypeCsvFile::openReplacing);
}

// Every file is checked before any is opened, so one refusal leaves all of them unopened.
bool TypeCsvFiles::openAppending(const std::filesystem::path& folder) {
    return canAppend(folder) && openAll(folder, &TypeCsvFile::openAppending);
}

bool TypeCsvFiles::canAppend(const std::filesystem::path& folder) {
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder) {
        std::string refusal = appendRefusal(folder / typeCsvFileName(type), type);
        if (!refusal.empty()) {
            if (m_error.empty()) m_error = std::move(refusal);
            return false;
        }
    }
    return true;
}

// The slots follow FrameTypesInChannelOrder. Opening stops at the first failure, and the files
// opened before it stay open.
bool TypeCsvFiles::openAll(const std::filesystem::path& folder, OpenFile openFile) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        m_error = folder.string() + ": " + error.message();
        return false;
    }
    for (std::size_t slot = 0; slot < m_files.size(); ++slot) {
        const decoding::FrameType type = decoding::FrameTypesInChannelOrder[slot];
        if (!(m_files[slot].*openFile)(folder / typeCsvFileName(type)))
            return takeError(m_files[slot]);
    }
    return true;
}

bool TypeCsvFiles::appendRecord(decoding::FrameType type, const decoding::TelemetryRecord& record) {
    TypeCsvFile& file = m_files[decoding::frameTypeSlot(type)];
    return file.appendRecord(record) || takeError(file);
}

bool TypeCsvFiles::flush() {
    for (TypeCsvFile& file : m_files)
        if (!file.flush()) return takeError(file);
    return true;
}

bool TypeCsvFiles::commit() {
    for (TypeCsvFile& file : m_files)
        if (!file.commit()) return takeError(file);
    return true;
}

// Keeps the first error of any file and always returns false, so callers can return its result
// directly.
bool TypeCsvFiles::takeError(const TypeCsvFile& file) {
    if (m_error.empty()) m_error = file.error();
    return false;
}

} // namespace takahe::app
