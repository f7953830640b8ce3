// A file that is not an archive must leave the program as it came: it is judged from its header
// and through a read-only connection, and only an archive (or a file of 0 bytes) is ever opened
// for writing.
#include "archive/archive_opening.h"

#include "archive/write_ahead_log.h"

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <string_view>
#include <system_error>
#include <thread>

namespace takahe::archive {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view SqliteMagic{"SQLite format 3\0", 16};
constexpr std::size_t SqliteHeaderBytes = 100;

ArchiveError refusal(const fs::path& path, std::string_view reason) {
    return {path.string() + ": not opened as an archive: " + std::string(reason) +
            "; the file is left as it is"};
}

std::uint32_t bigEndian(const std::array<char, SqliteHeaderBytes>& header, std::size_t at,
                        std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8U | static_cast<std::uint8_t>(header[at + i]);
    return value;
}

// A truncated copy still starts like a database; its header tells how long it should be. Not
// when its write-ahead log holds committed pages: a checkpoint writes the header's new page count
// before the pages that lengthen the file, so a crash in between leaves a short file that the log
// makes whole again; then the file must hold what the log does not.
Status inspectHeader(const fs::path& path, std::uintmax_t fileBytes) {
    std::array<char, SqliteHeaderBytes> header{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return ArchiveError{path.string() + ": cannot read the file"};
    in.read(header.data(), header.size());
    if (in.gcount() != static_cast<std::streamsize>(header.size()) ||
        std::string_view(header.data(), SqliteMagic.size()) != SqliteMagic)
        return refusal(path, "it is not an SQLite database");
    std::uint64_t pageBytes = bigEndian(header, 16, 2);
    if (pageBytes == 1) pageBytes = 65536;
    const std::uint32_t pageCount = bigEndian(header, 28, 4);
    const bool isCountValid =
        pageCount != 0 && bigEndian(header, 24, 4) == bigEndian(header, 92, 4);
    std::uint64_t bytesNeeded = isCountValid ? pageBytes * pageCount : 0;
    if (const auto logged = committedLogPages(fs::path(path) += "-wal"))
        bytesNeeded = logged->fileBytesNeeded();
    if (fileBytes < bytesNeeded)
        return refusal(path, "it is truncated (" + std::to_string(fileBytes) + " of " +
                                 std::to_string(bytesNeeded) + " bytes)");
    return Done{};
}

struct Identity {
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    std::int64_t schemaEntries = 0;

    // No identity and nothing in it: most often an archive that another process is creating
    // this moment, whose first transaction has not committed yet.
    [[nodiscard]] bool isEmpty() const noexcept {
        return applicationId == 0 && version == 0 && schemaEntries == 0;
    }
};

Result<Identity> readIdentity(const Connection& connection) {
    const auto applicationId = connection.queryInteger("PRAGMA application_id");
    if (!applicationId) return applicationId.error();
    const auto version = connection.queryInteger("PRAGMA user_version");
    if (!version) return version.error();
    // Reading the schema proves the file past its first page.
    const auto tables = connection.queryInteger("SELECT count(*) FROM sqlite_schema");
    if (!tables) return tables.error();
    return Identity{applicationId.value(), version.value(), tables.value()};
}

int newestVersion(const ArchiveOptions& options) {
    return options.migrations.empty() ? 0 : options.migrations.back().toVersion;
}

Status inspectExisting(const fs::path& path, std::uintmax_t fileBytes,
                       const ArchiveOptions& options) {
    if (const Status header = inspectHeader(path, fileBytes); !header) return header;
    auto connection = Connection::openForReading(path);
    if (!connection) return connection.error();
    sqlite3_busy_timeout(connection.value().handle(), static_cast<int>(options.busyWait.count()));
    // One read transaction, so that the answers are of one moment, never some from before and
    // some from after another process's first commit.
    if (const Status begun = connection.value().execute("BEGIN"); !begun) return begun;
    const auto identity = readIdentity(connection.value());
    (void)connection.value().execute("COMMIT");
    if (!identity) return refusal(path, "SQLite cannot read it (" + identity.error().message + ")");
    if (identity.value().isEmpty()) return Done{};
    if (identity.value().applicationId != ArchiveApplicationId)
        return refusal(path, "it is an SQLite database of another program");
    if (identity.value().version > newestVersion(options))
        return refusal(path, "its version " + std::to_string(identity.value().version) +
                                 " is newer than this program's " +
                                 std::to_string(newestVersion(options)));
    return Done{};
}

// Two programs that open a new archive at once both switch its journal to WAL and bring it
// forward. Where waiting could deadlock them, SQLite answers "busy" at once instead of waiting,
// so such a step is tried again after a pause, as often as a writer is waited for elsewhere.
constexpr std::chrono::milliseconds BusyPause{10};

Status retriedWhileBusy(const Connection& connection, const ArchiveOptions& options,
                        const std::function<Status()>& step) {
    for (int attempt = 0;; ++attempt) {
        Status outcome = step();
        const int code = connection.lastResultCode() & 0xFF;
        if (outcome || (code != SQLITE_BUSY && code != SQLITE_LOCKED) ||
            attempt >= options.busyRetries)
            return outcome;
        std::this_thread::sleep_for(BusyPause);
    }
}

// Every step that the archive lacks, in one transaction: a failed step leaves the old version.
Status migrate(const Connection& connection, const ArchiveOptions& options) {
    if (const Status begun = retriedWhileBusy(
            connection, options, [&connection] { return connection.execute("BEGIN IMMEDIATE"); });
        !begun)
        return begun;
    const auto identity = readIdentity(connection);
    Status outcome = identity ? Status(Done{}) : Status(identity.error());
    if (outcome && identity.value().applicationId == 0 && identity.value().version == 0)
        outcome =
            connection.execute("PRAGMA application_id = " + std::to_string(ArchiveApplicationId));
    for (const MigrationStep& step : options.migrations) {
        if (!outcome || step.toVersion <= identity.value().version) continue;
        outcome = step.apply(connection);
        if (outcome)
            outcome = connection.execute("PRAGMA user_version = " + std::to_string(step.toVersion));
    }
    if (outcome) outcome = connection.execute("COMMIT");
    if (!outcome) (void)connection.execute("ROLLBACK");
    return outcome;
}

Status prepareForWriting(const Connection& connection, const ArchiveOptions& options) {
    if (connection.isReadOnly())
        return ArchiveError{connection.path().string() +
                            ": cannot write: the file or its folder is read-only"};
    // NORMAL keeps every committed transaction through a crash of the program; only a power
    // cut may take the last ones. A commit writes every page it changed whole into the log, so
    // small pages keep the commit of a pass small (a new archive's; an older one keeps its size).
    // No memory mapping: its pages would count in the resident memory of a station that runs for
    // months, growing with the archive; the page cache keeps to cache_size. A checkpoint copies
    // the log into the file every 32 MB of log.
    if (const Status pragmas =
            retriedWhileBusy(connection, options,
                             [&connection] {
                                 return connection.execute("PRAGMA page_size = 4096; "
                                                           "PRAGMA journal_mode = WAL; "
                                                           "PRAGMA synchronous = NORMAL; "
                                                           "PRAGMA cache_size = -32768; "
                                                           "PRAGMA wal_autocheckpoint = 8192");
                             });
        !pragmas)
        return pragmas;
    const auto version = connection.queryInteger("PRAGMA user_version");
    if (!version) return version.error();
    if (version.value() < newestVersion(options)) return migrate(connection, options);
    return Done{};
}

} // namespace

Result<Connection> openArchiveConnection(const fs::path& path, const ArchiveOptions& options) {
    std::error_code error;
    const bool exists = fs::exists(path, error);
    const std::uintmax_t fileBytes = exists ? fs::file_size(path, error) : 0;
    if (error) return ArchiveError{path.string() + ": cannot open: " + error.message()};
    const bool isReadOnly = options.access == Access::ReadOnly;
    if (!exists && isReadOnly) return ArchiveError{path.string() + ": cannot open: no such file"};
    if (fileBytes > 0)
        if (const Status inspected = inspectExisting(path, fileBytes, options); !inspected)
            return inspected.error();
    if (!exists && path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error)
            return ArchiveError{path.string() + ": cannot create its folder: " + error.message()};
    }

    auto connection = isReadOnly ? Connection::openForReading(path)
                                 : Connection::open(path, Connection::Mode::ReadWriteCreate);
    if (!connection) return connection;
    sqlite3_busy_timeout(connection.value().handle(), static_cast<int>(options.busyWait.count()));
    if (isReadOnly) {
        const auto version = connection.value().queryInteger("PRAGMA user_version");
        if (!version) return version.error();
        if (version.value() < newestVersion(options))
            return ArchiveError{path.string() + ": cannot read: the archive is of version " +
                                std::to_string(version.value()) +
                                "; open it once for writing to bring it forward"};
        return connection;
    }
    if (const Status prepared = prepareForWriting(connection.value(), options); !prepared)
        return prepared.error();
    return connection;
}

} // namespace takahe::archive
