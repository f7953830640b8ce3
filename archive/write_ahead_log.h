// What the write-ahead log beside a database file holds for it: the pages of committed
// transactions that SQLite reads from the log rather than from the file, until a checkpoint has
// copied them. Read without SQLite, so that a file can be judged before anything may write to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace takahe::archive {

struct LoggedPages {
    std::uint32_t pageBytes = 0;
    // The database's length in pages after the last transaction the log holds whole.
    std::uint32_t databasePages = 0;
    // By page number (index 0 unused): true where the log holds that page.
    std::vector<bool> isLogged;

    // The bytes that the database file itself must hold: up to its last page that is not in the
    // log.
    [[nodiscard]] std::uint64_t fileBytesNeeded() const noexcept;
};

// Nullopt when there is no log, or it holds no committed transaction (a log that a checkpoint has
// restarted, or torn before its first commit ended): the file then stands alone.
[[nodiscard]] std::optional<LoggedPages> committedLogPages(const std::filesystem::path& logPath);

} // namespace takahe::archive
