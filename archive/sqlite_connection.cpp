// SQLite's codes become one line of text for a person: the file, what was being done, SQLite's
// reason and, where the system said more (a full disk, a permission), the system's words.
#include "archive/sqlite_connection.h"

#include <cstring>
#include <sqlite3.h>

namespace takahe::archive {

// Used as the unique_ptr deleter, so a handle is closed when its Connection goes, including after
// a failed open. sqlite3_close_v2 defers the close while statements of the connection are still
// unfinalized.
void Connection::Closer::operator()(sqlite3* db) const noexcept {
    sqlite3_close_v2(db);
}

// Deleter for Statement. sqlite3_finalize accepts the null that a failed prepare leaves.
void Statement::Finalizer::operator()(sqlite3_stmt* statement) const noexcept {
    sqlite3_finalize(statement);
}

namespace {

// A path in a "file:" URI, with the characters a URI gives a meaning escaped.
std::string fileUri(const std::filesystem::path& path, std::string_view query) {
    std::string uri = "file:";
    for (const char c : path.string()) {
        // Only these three are escaped, as %XX with uppercase hex taken from the byte's two
        // nibbles, so '#' becomes "%23". Every other byte, including spaces and non-ASCII bytes,
        // is copied as it is.
        if (c == '%' || c == '?' || c == '#') {
            constexpr std::string_view Hex = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            uri += '%';
            uri += Hex[byte >> 4U];
            uri += Hex[byte & 0xFU];
        } else {
            uri += c;
        }
    }
    // The query is appended unescaped, so it must already be URI text such as "?immutable=1".
    uri += query;
    return uri;
}

} // namespace

Result<Connection> Connection::openForReading(const std::filesystem::path& path) {
    auto connection = open(path, Mode::ReadOnly);
    if (!connection) return connection;
    if (connection.value().queryInteger("PRAGMA user_version")) return connection;
    // Extended codes are on, so the low byte holds the primary code.
    const int code = connection.value().lastResultCode() & 0xFF;
    // Only SQLITE_READONLY and SQLITE_CANTOPEN lead to a second, immutable open. Any other failure
    // still returns the opened connection, leaving the error for the caller's next call to report.
    if (code != SQLITE_READONLY && code != SQLITE_CANTOPEN) return connection;
    // The first connection is closed when this returns.
    return open(path, Mode::ReadOnlyUnshared);
}

Result<Connection> Connection::open(const std::filesystem::path& path, Mode mode) {
    int flags = SQLITE_OPEN_NOMUTEX; // one connection per thread, so no mutex of SQLite's
    std::string name = path.string();
    switch (mode) {
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::ReadOnlyUnshared:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        // Immutable mode needs URI parsing, hence SQLITE_OPEN_URI and the escaped "file:" name.
        // The other modes pass the plain path.
        name = fileUri(path, "?immutable=1");
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    // Wrapped before the check, so a handle that SQLite returns even on failure is still closed,
    // and failure() can read that handle's message.
    Connection connection(path, db);
    if (code != SQLITE_OK) return connection.failure("cannot open", code);
    // From here on, every code this connection reports is extended, and callers mask it with 0xFF
    // to get the primary code.
    sqlite3_extended_result_codes(db, 1);
    return connection;
}

Status Connection::execute(std::string_view sql) const {
    char* message = nullptr;
    // sqlite3_exec needs NUL-terminated text, which a string_view does not promise.
    const std::string text(sql);
    const int code = sqlite3_exec(m_db.get(), text.c_str(), nullptr, nullptr, &message);
    // The message that sqlite3_exec allocated is dropped; failure() reads the connection's message
    // instead.
    sqlite3_free(message);
    if (code != SQLITE_OK) return failure("cannot write", code);
    return Done{};
}

Result<Statement> Connection::prepare(std::string_view sql) const {
    sqlite3_stmt* statement = nullptr;
    // The explicit length lets sql be unterminated. PERSISTENT tells SQLite the statement will be
    // kept and reused.
    const int code = sqlite3_prepare_v3(m_db.get(), sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    // Wrapped first so the statement is finalized whatever the code. The statement keeps a pointer
    // to this Connection, which must stay at its address for as long as the statement lives.
    Statement owned(*this, statement);
    if (code != SQLITE_OK) return failure("cannot read", code);
    return owned;
}

Result<std::int64_t> Connection::queryInteger(std::string_view sql) const {
    auto statement = prepare(sql);
    if (!statement) return statement.error();
    switch (statement.value().step()) {
    case Statement::Step::Row:
        return statement.value().integer(0);
    case Statement::Step::Done:
        // A query that gives no row reads as 0, not as a failure.
        return std::int64_t{0};
    case Statement::Step::Failed:
        break;
    }
    // The failure is named by the statement's own step code, not by the connection's.
    return failure("cannot read", statement.value().lastResultCode());
}

int Connection::lastResultCode() const {
    return sqlite3_extended_errcode(m_db.get());
}

std::int64_t Connection::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db.get());
}

bool Connection::isReadOnly() const {
    // A result of 1 means the main database is read-only. Both 0 and -1 (no such schema) read as
    // false.
    return sqlite3_db_readonly(m_db.get(), "main") == 1;
}

bool Connection::isInTransaction() const {
    // Autocommit is off only between an explicit BEGIN and its end.
    return sqlite3_get_autocommit(m_db.get()) == 0;
}

ArchiveError Connection::failure(std::string_view what) const {
    // With no handle there is no code to read, so the generic SQLITE_ERROR is reported.
    return failure(what, m_db ? sqlite3_extended_errcode(m_db.get()) : SQLITE_ERROR);
}

ArchiveError Connection::failure(std::string_view what, int resultCode) const {
    std::string message = m_path.string();
    message += ": ";
    message += what;
    message += ": ";
    // The connection's message belongs to its last call; a code from elsewhere has its own.
    const bool isLastCall = m_db && sqlite3_extended_errcode(m_db.get()) == resultCode;
    // sqlite3_errmsg carries detail such as the name of a missing table. sqlite3_errstr gives only
    // the code's fixed text.
    message += isLastCall ? sqlite3_errmsg(m_db.get()) : sqlite3_errstr(resultCode);
    const int systemError = m_db ? sqlite3_system_errno(m_db.get()) : 0;
    // An extended code such as SQLITE_IOERR_WRITE keeps SQLITE_IOERR in its low byte, so one test
    // covers all its variants.
    const int primary = resultCode & 0xFF;
    // The system's errno is added only for these kinds, where SQLite's text alone does not say why
    // the file failed.
    if (systemError != 0 && (primary == SQLITE_IOERR || primary == SQLITE_FULL ||
                             primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY)) {
        message += " (";
        message += std::strerror(systemError);
        message += ')';
    }
    return ArchiveError{std::move(message)};
}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_statement.get(), index, value);
    return *this;
}

Statement& Statement::bind(int index, std::optional<std::int64_t> value) {
    return value ? bind(index, *value) : bindNull(index);
}

Statement& Statement::bind(int index, std::string_view text) {
    // The explicit byte count lets the view be unterminated and hold NUL bytes.
    sqlite3_bind_text(m_statement.get(), index, text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
    return *this;
}

Statement& Statement::bind(int index, std::span<const std::uint8_t> blob) {
    // A zero-length blob still binds as a blob, not as NULL.
    static constexpr std::uint8_t Empty = 0;
    sqlite3_bind_blob(m_statement.get(), index, blob.empty() ? &Empty : blob.data(),
                      static_cast<int>(blob.size()), SQLITE_STATIC);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(m_statement.get(), index);
    return *this;
}

Statement::Step Statement::step() {
    // Kept so that lastResultCode and run() can still report the code after a reset.
    m_lastCode = sqlite3_step(m_statement.get());
    if (m_lastCode == SQLITE_ROW) return Step::Row;
    if (m_lastCode == SQLITE_DONE) return Step::Done;
    // Every other code counts as a failure, SQLITE_BUSY included.
    return Step::Failed;
}

Status Statement::run(std::string_view what) {
    const Step outcome = step();
    // Reset before reporting, so the statement is ready to bind and run again whatever the
    // outcome. The code that step() saved survives the reset.
    reset();
    if (outcome == Step::Failed) return m_connection->failure(what, m_lastCode);
    return Done{};
}

void Statement::reset() noexcept {
    sqlite3_reset(m_statement.get());
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_statement.get(), column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const {
    // SQLite converts a non-integer column, and NULL reads as 0; optionalInteger tells the two
    // apart.
    return sqlite3_column_int64(m_statement.get(), column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_statement.get(), column);
}

std::string_view Statement::text(int column) const {
    const auto* characters =
        reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
    // SQL NULL gives a null pointer, returned as an empty view. A non-empty view points into
    // SQLite's buffer and holds only until the next step or reset.
    if (characters == nullptr) return {};
    // The byte count is read after the text, so it counts the UTF-8 form just produced.
    return {characters, static_cast<std::size_t>(sqlite3_column_bytes(m_statement.get(), column))};
}

std::span<const std::uint8_t> Statement::blob(int column) const {
    const auto* bytes =
        static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement.get(), column));
    // A zero-length blob also comes back as a null pointer, so both it and NULL read as an empty
    // span.
    if (bytes == nullptr) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement.get(), column))};
}

} // namespace takahe::archive
