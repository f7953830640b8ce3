// libpq behind value types. A message is built from the connection's host, port, database and
// user and libpq's own reason; the password is struck from any text libpq gives back, should a
// server or a malformed string ever echo it.
#include "archive/pg_connection.h"

#include <charconv>
#include <libpq-fe.h>
#include <utility>
#include <vector>

namespace takahe::archive {
namespace {

// Owns the array that PQconninfoParse returns, freed with PQconninfoFree. options is null when the
// string could not be parsed.
struct ConninfoOptions {
    struct Freer {
        void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
    };
    std::unique_ptr<PQconninfoOption, Freer> options;

    // Walks the array up to its entry with a null keyword. An absent or unset keyword gives an
    // empty string, which placeText shows as a fallback.
    [[nodiscard]] std::string value(std::string_view keyword) const {
        for (const PQconninfoOption* option = options.get();
             option != nullptr && option->keyword != nullptr; ++option)
            if (keyword == option->keyword && option->val != nullptr) return option->val;
        return {};
    }
};

// PQconninfoParse needs a NUL-terminated string, hence the temporary copy, which lives until the
// call returns.
ConninfoOptions parsedConnection(std::string_view connection) {
    char* error = nullptr;
    ConninfoOptions parsed;
    parsed.options.reset(PQconninfoParse(std::string(connection).c_str(), &error));
    PQfreemem(error); // its text may quote the string, password and all
    return parsed;
}

// Masks every occurrence of secret and resumes the search after the inserted mask. For example,
// secret "ab" in "xabab" gives "x" followed by two masks. An empty secret is returned unchanged,
// since find("") would match at every position.
std::string withoutSecret(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    constexpr std::string_view Mask = "********";
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + Mask.size()))
        text.replace(at, secret.size(), Mask);
    return text;
}

// libpq messages end in a newline, and stripping it keeps each message on one line. A null message
// gives an empty string.
std::string trimmedMessage(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// For example, database "tlm", empty host, port "5432" and empty user give "database tlm on the
// local socket:5432".
std::string placeText(std::string_view host, std::string_view port, std::string_view database,
                      std::string_view user) {
    std::string text = "database " + std::string(database.empty() ? "?" : database) + " on " +
                       std::string(host.empty() ? "the local socket" : host);
    if (!port.empty()) text += ":" + std::string(port);
    if (!user.empty()) text += " as " + std::string(user);
    return text;
}

} // namespace

// Only host, port, dbname and user are read, so the password never reaches the text.
std::string shownConnectionString(std::string_view connection) {
    const ConninfoOptions parsed = parsedConnection(connection);
    if (!parsed.options) return "a connection string that libpq cannot read";
    return placeText(parsed.value("host"), parsed.value("port"), parsed.value("dbname"),
                     parsed.value("user"));
}

void PgResult::Clearer::operator()(pg_result* result) const noexcept {
    PQclear(result);
}

int PgResult::rows() const noexcept {
    return PQntuples(m_result.get());
}

bool PgResult::isNull(int row, int column) const noexcept {
    return PQgetisnull(m_result.get(), row, column) != 0;
}

// The view points into the result's memory and is valid only while this PgResult lives.
std::string_view PgResult::text(int row, int column) const noexcept {
    return {PQgetvalue(m_result.get(), row, column),
            static_cast<std::size_t>(PQgetlength(m_result.get(), row, column))};
}

// Commands without a count have an empty tag, so from_chars fails and the count stays 0.
std::int64_t PgResult::affectedRows() const noexcept {
    const std::string_view tuples = PQcmdTuples(m_result.get());
    std::int64_t count = 0;
    (void)std::from_chars(tuples.data(), tuples.data() + tuples.size(), count);
    return count;
}

void PgConnection::Finisher::operator()(pg_conn* connection) const noexcept {
    PQfinish(connection);
}

PgConnection::PgConnection(pg_conn* connection, std::string where)
    : m_connection(connection), m_where(std::move(where)) {}

Result<PgConnection> PgConnection::open(std::string_view connection, int connectTimeoutSeconds) {
    const ConninfoOptions parsed = parsedConnection(connection);
    if (!parsed.options)
        return ArchiveError{"team archive: " + shownConnectionString(connection) +
                            ": not a PostgreSQL connection string or URI"};
    // Later keywords win: the string's own settings override these defaults before it. A server
    // that stops answering in the middle of a push over TCP is given up after about a minute
    // (keepalives and the TCP user timeout) rather than the system's two hours; a Unix socket
    // ignores them.
    const std::string timeout = std::to_string(connectTimeoutSeconds);
    // values point into this copy and into timeout, so both must outlive PQconnectdbParams.
    const std::string text(connection);
    // With expand_dbname set to 1, libpq reads the dbname value as a whole connection string or
    // URI, whose settings override the keywords listed before it.
    const char* const keywords[] = {"connect_timeout",
                                    "keepalives_idle",
                                    "keepalives_interval",
                                    "keepalives_count",
                                    "tcp_user_timeout",
                                    "dbname",
                                    nullptr};
    const char* const values[] = {timeout.c_str(), "30", "10", "3", "60000", text.c_str(), nullptr};
    // PQconnectdbParams returns a handle even when connecting fails, and null only when memory
    // runs out. m_where is filled once the handle can be asked.
    PgConnection opened(PQconnectdbParams(keywords, values, 1), {});
    pg_conn* handle = opened.m_connection.get();
    if (handle == nullptr) return ArchiveError{"team archive: out of memory"};
    const char* host = PQhost(handle);
    const char* port = PQport(handle);
    opened.m_where =
        "team archive " + placeText(host != nullptr ? host : "", port != nullptr ? port : "",
                                    PQdb(handle), PQuser(handle));
    // Returning the error destroys opened, whose Finisher calls PQfinish on the failed handle.
    if (PQstatus(handle) != CONNECTION_OK) {
        // The password is taken from libpq itself, so it is masked even when it came from the
        // string or from a password file.
        const char* password = PQpass(handle);
        return ArchiveError{opened.m_where + ": cannot connect: " +
                            withoutSecret(trimmedMessage(PQerrorMessage(handle)),
                                          password != nullptr ? password : "")};
    }
    return opened;
}

std::string PgConnection::user() const {
    const char* name = PQuser(m_connection.get());
    return name != nullptr ? name : "";
}

std::string PgConnection::database() const {
    const char* name = PQdb(m_connection.get());
    return name != nullptr ? name : "";
}

bool PgConnection::isBroken() const noexcept {
    return PQstatus(m_connection.get()) != CONNECTION_OK;
}

// Records the SQLSTATE for lastSqlState, left empty when there is no result. It falls back to the
// connection's message when the result has no message, and to "no answer" when both are empty.
ArchiveError PgConnection::failure(std::string_view what, const pg_result* result) const {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    m_lastSqlState = state != nullptr ? state : "";
    const char* message = result != nullptr ? PQresultErrorMessage(result) : nullptr;
    std::string reason = trimmedMessage(
        message != nullptr && *message != '\0' ? message : PQerrorMessage(m_connection.get()));
    const char* password = PQpass(m_connection.get());
    if (reason.empty()) reason = "no answer";
    return ArchiveError{m_where + ": " + std::string(what) + ": " +
                        withoutSecret(std::move(reason), password != nullptr ? password : "")};
}

// raw is wrapped first, so it is cleared on every path. Success clears the SQLSTATE of the
// previous failure.
Result<PgResult> PgConnection::finished(pg_result* raw, std::string_view what) const {
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (raw == nullptr || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK))
        return failure(what, raw);
    m_lastSqlState.clear();
    return result;
}

Result<PgResult> PgConnection::execute(std::string_view sql, std::string_view what) const {
    return finished(PQexec(m_connection.get(), std::string(sql).c_str()), what);
}

Result<PgResult> PgConnection::execute(std::string_view sql,
                                       std::span<const std::optional<std::string>> parameters,
                                       std::string_view what) const {
    // nullopt becomes a null pointer, which libpq sends as SQL NULL. All parameters go as text,
    // since the types and formats passed are null.
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::optional<std::string>& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    return finished(PQexecParams(m_connection.get(), std::string(sql).c_str(),
                                 static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0),
                    what);
}

// Runs in order: start the COPY, expect PGRES_COPY_IN, send the data, end the COPY, then drain
// every result.
Result<std::int64_t> PgConnection::copyIn(std::string_view copySql, std::string_view rows,
                                          std::string_view what) const {
    pg_conn* handle = m_connection.get();
    PgResult started(PQexec(handle, std::string(copySql).c_str()));
    if (PQresultStatus(started.m_result.get()) != PGRES_COPY_IN)
        return failure(what, started.m_result.get());
    // Sent in pieces of a megabyte at most: libpq takes an int length.
    constexpr std::size_t Piece = 1U << 20U;
    bool isSent = true;
    // Stops at the first piece that fails. For example, rows of 2.5 MiB go as two 1 MiB pieces and
    // one of 0.5 MiB.
    for (std::size_t at = 0; at < rows.size() && isSent; at += Piece) {
        const std::string_view piece = rows.substr(at, Piece);
        isSent = PQputCopyData(handle, piece.data(), static_cast<int>(piece.size())) == 1;
    }
    // Passing an error message when a piece failed makes the server abort the COPY instead of
    // storing part of the rows.
    const bool isEnded = PQputCopyEnd(handle, isSent ? nullptr : "the rows were not all sent") == 1;
    std::optional<Result<PgResult>> outcome;
    // Every pending result is drained so that the connection can take the next command. Only the
    // first is judged, and the rest are cleared.
    while (pg_result* raw = PQgetResult(handle)) {
        if (!outcome)
            outcome = finished(raw, what);
        else
            PQclear(raw);
    }
    // Checked in order: no result at all, then a server error, then a send or end failure, even
    // when the server reported success.
    if (!outcome) return failure(what, nullptr);
    if (!*outcome) return outcome->error();
    if (!isSent || !isEnded) return failure(what, nullptr);
    return outcome->value().affectedRows();
}

} // namespace takahe::archive
