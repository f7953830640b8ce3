// The team archive's one seam to PostgreSQL: an owned libpq connection and owned results, whose
// failures come back as messages naming the server and database but never the password, which
// libpq alone keeps.
#pragma once

#include "archive/archive_result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct pg_conn;
struct pg_result;

namespace takahe::archive {

// SQLSTATE classes the callers tell apart.
inline constexpr std::string_view SqlStateNoPrivilege = "42501";
inline constexpr std::string_view SqlStateSerializationFailure = "40001";
inline constexpr std::string_view SqlStateDeadlock = "40P01";

// A connection string (URI or key=value) as it may be shown: its host, port, database and user,
// without the password.
[[nodiscard]] std::string shownConnectionString(std::string_view connection);

class PgResult {
public:
    PgResult() = default;

    [[nodiscard]] int rows() const noexcept;
    [[nodiscard]] bool isNull(int row, int column) const noexcept;
    [[nodiscard]] std::string_view text(int row, int column) const noexcept;
    // The rows an INSERT, UPDATE or COPY touched.
    [[nodiscard]] std::int64_t affectedRows() const noexcept;

private:
    friend class PgConnection;
    struct Clearer {
        void operator()(pg_result* result) const noexcept;
    };
    explicit PgResult(pg_result* result) : m_result(result) {}
    std::unique_ptr<pg_result, Clearer> m_result;
};

class PgConnection {
public:
    // A server that does not answer is given up after connectTimeoutSeconds, and one that stops
    // answering over TCP after about a minute, unless the connection string says otherwise.
    [[nodiscard]] static Result<PgConnection> open(std::string_view connection,
                                                   int connectTimeoutSeconds = 10);

    // "database D on HOST:PORT as USER"
    [[nodiscard]] const std::string& where() const noexcept { return m_where; }
    [[nodiscard]] std::string user() const;
    [[nodiscard]] std::string database() const;
    [[nodiscard]] bool isBroken() const noexcept;

    // SQL text of the program's own; values go in as parameters, as text (nullopt: NULL).
    [[nodiscard]] Result<PgResult> execute(std::string_view sql, std::string_view what) const;
    [[nodiscard]] Result<PgResult> execute(std::string_view sql,
                                           std::span<const std::optional<std::string>> parameters,
                                           std::string_view what) const;
    // COPY ... FROM STDIN with the rows in COPY's text format; the rows it stored.
    [[nodiscard]] Result<std::int64_t> copyIn(std::string_view copySql, std::string_view rows,
                                              std::string_view what) const;

    // The SQLSTATE of the last failed command, empty when the connection itself failed.
    [[nodiscard]] const std::string& lastSqlState() const noexcept { return m_lastSqlState; }

private:
    struct Finisher {
        void operator()(pg_conn* connection) const noexcept;
    };
    PgConnection(pg_conn* connection, std::string where);
    [[nodiscard]] ArchiveError failure(std::string_view what, const pg_result* result) const;
    [[nodiscard]] Result<PgResult> finished(pg_result* result, std::string_view what) const;

    std::unique_ptr<pg_conn, Finisher> m_connection;
    std::string m_where;
    mutable std::string m_lastSqlState; // of the last command: what a caller may retry or explain
};

} // namespace takahe::archive
