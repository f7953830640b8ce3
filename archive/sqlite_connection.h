// The archive's one seam to SQLite: an owned connection and owned prepared statements, whose
// failures come back as messages naming the file. Every value goes in as a bound parameter.
#pragma once

#include "archive/archive_result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace takahe::archive {

class Statement;

class Connection {
public:
    enum class Mode : std::uint8_t {
        ReadOnly,
        // Read-only without the shared-memory file a live archive needs: for a file and folder
        // that this user may not write, which no one writes meanwhile.
        ReadOnlyUnshared,
        ReadWrite,
        ReadWriteCreate,
    };

    [[nodiscard]] static Result<Connection> open(const std::filesystem::path& path, Mode mode);
    // ReadOnly, or ReadOnlyUnshared where this user cannot keep the shared-memory file.
    [[nodiscard]] static Result<Connection> openForReading(const std::filesystem::path& path);

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
    [[nodiscard]] sqlite3* handle() const noexcept { return m_db.get(); }

    // Runs SQL text of the program's own (never built from input) that returns no rows.
    [[nodiscard]] Status execute(std::string_view sql) const;
    [[nodiscard]] Result<Statement> prepare(std::string_view sql) const;
    // The first column of the first row of a query without parameters, as an integer.
    [[nodiscard]] Result<std::int64_t> queryInteger(std::string_view sql) const;

    [[nodiscard]] int lastResultCode() const;
    [[nodiscard]] std::int64_t lastInsertId() const;
    [[nodiscard]] bool isReadOnly() const;
    [[nodiscard]] bool isInTransaction() const;

    // "<file>: <what>: <SQLite's message>[ (<the system's reason>)]" for the last failure.
    [[nodiscard]] ArchiveError failure(std::string_view what) const;
    [[nodiscard]] ArchiveError failure(std::string_view what, int resultCode) const;

private:
    struct Closer {
        void operator()(sqlite3* db) const noexcept;
    };
    Connection(std::filesystem::path path, sqlite3* db) : m_path(std::move(path)), m_db(db) {}

    std::filesystem::path m_path;
    std::unique_ptr<sqlite3, Closer> m_db;
};

class Statement {
public:
    enum class Step : std::uint8_t { Row, Done, Failed };

    Statement() = default; // prepared by Connection::prepare only

    // Binds are 1-based, as in SQL's ?1. Text and blobs are not copied: they must stay alive
    // until the statement is reset.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::optional<std::int64_t> value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::span<const std::uint8_t> blob);
    Statement& bindNull(int index);

    [[nodiscard]] Step step();
    // Runs a statement that gives no rows, then readies it again.
    [[nodiscard]] Status run(std::string_view what);
    void reset() noexcept;
    [[nodiscard]] int lastResultCode() const noexcept { return m_lastCode; }

    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] std::optional<std::int64_t> optionalInteger(int column) const;
    [[nodiscard]] double real(int column) const;
    [[nodiscard]] std::string_view text(int column) const;
    [[nodiscard]] std::span<const std::uint8_t> blob(int column) const;

    [[nodiscard]] const Connection& connection() const noexcept { return *m_connection; }

private:
    friend class Connection;
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };
    Statement(const Connection& connection, sqlite3_stmt* statement)
        : m_connection(&connection), m_statement(statement) {}

    const Connection* m_connection = nullptr;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
    int m_lastCode = 0;
};

} // namespace takahe::archive
