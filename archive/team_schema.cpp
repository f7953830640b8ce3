// The team archive's versions, written out from the frame kind, channel and road tables like the
// SQLite archive's, so both hold the same columns and views. PostgreSQL's DDL is transactional:
// a setup or a step that fails leaves the database as it was.
#include "archive/team_schema.h"

#include "archive/archive_schema.h"
#include "archive/frame_fields.h"
#include "decoding/channel_table.h"
#include "decoding/frame_type_table.h"

#include <array>
#include <charconv>

namespace takahe::archive {
namespace {

struct TeamMigrationStep {
    int toVersion;
    std::string (*sql)();
};

std::string kindName(std::size_t kind) {
    const FrameKindRow& row = FrameKindTable[kind];
    return row.type ? std::string(row.view) : std::string("other");
}

// The FrameBuffer byte at an index over a frame's row, as the frame handler lays a frame out:
// the command byte at 0, the AX.25 bytes from 1, zeros past their end.
std::string bufferByteSql(std::size_t index) {
    if (index == 0) return "command";
    return "(CASE WHEN length(bytes) >= " + std::to_string(index) + " THEN get_byte(bytes, " +
           std::to_string(index - 1) + ") ELSE 0 END)";
}

// A field's raw integer read from the bytes as decoding::readField reads it.
std::string rawFieldSql(const decoding::LayoutRow& row) {
    const auto byte = [&row](std::size_t offset) { return bufferByteSql(row.index + offset); };
    switch (row.reader) {
    case decoding::Reader::U8:
        return byte(0);
    case decoding::Reader::U16BE:
        return byte(0) + " * 256 + " + byte(1);
    case decoding::Reader::S16BE:
        return "(" + byte(0) + " - CASE WHEN " + byte(0) + " >= 128 THEN 256 ELSE 0 END) * 256 + " +
               byte(1);
    case decoding::Reader::U24BE:
        return byte(0) + " * 65536 + " + byte(1) + " * 256 + " + byte(2);
    case decoding::Reader::U32BE:
        return byte(0) + "::bigint * 16777216 + " + byte(1) + " * 65536 + " + byte(2) +
               " * 256 + " + byte(3);
    }
    return "0";
}

// A type's view decodes its frames' bytes with the decoder's layout rows, names each field as
// the SQLite archive's column (c47) and scales it with the same expression. Decoded on reading,
// the values cost a push nothing: it writes only the bytes.
std::string typeViewSql(std::size_t kind) {
    const FrameKindRow& row = FrameKindTable[kind];
    std::string fields = "SELECT utc_ms, rx_text";
    for (const ChannelField& field : typeFields(*row.type))
        fields += ", " + rawFieldSql(field.row) + " AS " + channelColumn(field.channel);
    fields += " FROM frames WHERE kind = " + std::to_string(kind);
    std::string sql = "CREATE VIEW " + std::string(row.view) +
                      " AS SELECT to_char(to_timestamp(utc_ms / 1000.0) AT TIME ZONE 'UTC', "
                      "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS time, utc_ms, "
                      "rx_text AS \"RxTimestamp\"";
    const decoding::ChannelRange range = decoding::channelRange(*row.type);
    for (int channel = range.first; channel <= range.last; ++channel)
        sql += ", (" + channelValueExpression(channel) + ")::double precision AS \"" +
               viewColumnName(*row.type, channel) + "\"";
    return sql + " FROM (" + fields + ") fields;\n";
}

std::string createVersion1() {
    std::string sql =
        "CREATE TABLE team_archive (only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row), "
        "id uuid NOT NULL DEFAULT gen_random_uuid(), version integer NOT NULL, "
        "created_at timestamptz NOT NULL DEFAULT now());\n"
        "INSERT INTO team_archive (version) VALUES (1);\n"
        "CREATE TABLE kinds (kind smallint PRIMARY KEY, name text NOT NULL UNIQUE);\n"
        // A frame is its first reception's bytes and time; the receptions of every station
        // are kept beside it. Its digest and time find the same transmission again. Only a
        // push writes, and it writes a frame and its receptions in one transaction: foreign
        // keys would check each row again, at half the push's speed.
        "CREATE TABLE frames (id bigserial PRIMARY KEY, kind smallint NOT NULL, "
        "utc_ms bigint, rx_text text NOT NULL, command smallint NOT NULL, digest bigint NOT NULL, "
        "bytes bytea NOT NULL);\n"
        // Ids taken a thousand at a time by each session: a push takes one per new frame.
        "ALTER SEQUENCE frames_id_seq CACHE 1000;\n"
        "CREATE INDEX frames_by_digest ON frames (digest, utc_ms);\n"
        "CREATE INDEX frames_by_time ON frames (kind, utc_ms);\n"
        "CREATE TABLE frame_receptions (frame_id bigint NOT NULL, "
        "station text NOT NULL, road text NOT NULL, source text NOT NULL, rx_text text NOT NULL, "
        "utc_ms bigint, PRIMARY KEY (frame_id, station, road, source, rx_text));\n";
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        sql +=
            "INSERT INTO kinds VALUES (" + std::to_string(kind) + ", '" + kindName(kind) + "');\n";
        if (FrameKindTable[kind].type) sql += typeViewSql(kind);
    }
    sql += "CREATE VIEW receptions AS SELECT k.name AS type, r.frame_id, r.utc_ms, r.rx_text, "
           "r.station, r.road, r.source FROM frame_receptions r JOIN frames f ON f.id = "
           "r.frame_id JOIN kinds k ON k.kind = f.kind;\n";
    return sql;
}

constexpr std::array<TeamMigrationStep, 1> TeamMigrations{{
    {1, &createVersion1},
}};

// Relations in the database that are not PostgreSQL's own.
constexpr std::string_view UserRelationsSql =
    "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND n.nspname NOT IN "
    "('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%'";

std::optional<std::int64_t> integerOf(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct FoundVersion {
    int version = 0; // 0: no team archive
    std::string id;
    std::int64_t otherRelations = 0;
};

Result<FoundVersion> findVersion(const PgConnection& connection) {
    const auto exists = connection.execute("SELECT to_regclass('team_archive') IS NOT NULL, (" +
                                               std::string(UserRelationsSql) + ")",
                                           "cannot read the database's tables");
    if (!exists) return exists.error();
    FoundVersion found;
    found.otherRelations = integerOf(exists.value().text(0, 1)).value_or(0);
    if (exists.value().text(0, 0) != "t") return found;
    const auto row = connection.execute("SELECT version, id FROM team_archive",
                                        "cannot read the team archive's version");
    if (!row) return row.error();
    if (row.value().rows() != 1)
        return ArchiveError{connection.where() + ": not a team archive: its version row is gone"};
    found.version = static_cast<int>(integerOf(row.value().text(0, 0)).value_or(-1));
    found.id = std::string(row.value().text(0, 1));
    return found;
}

ArchiveError newerVersion(const PgConnection& connection, int version) {
    return ArchiveError{connection.where() + ": a team archive of version " +
                        std::to_string(version) + ", newer than this program's " +
                        std::to_string(newestTeamVersion()) + "; left as it is"};
}

} // namespace

int newestTeamVersion() noexcept {
    return TeamMigrations.back().toVersion;
}

Result<TeamSetup> setUpTeamArchive(const PgConnection& connection) {
    if (const auto begun = connection.execute("BEGIN", "cannot begin"); !begun)
        return begun.error();
    const auto fail = [&connection](ArchiveError error) -> Result<TeamSetup> {
        (void)connection.execute("ROLLBACK", "cannot roll back");
        return error;
    };
    // Two setups at once: the second waits and then finds the first one's archive.
    if (const auto locked = connection.execute("SELECT pg_advisory_xact_lock(" +
                                                   std::to_string(TeamLockClass) + ", 0)",
                                               "cannot lock the team archive");
        !locked)
        return fail(locked.error());
    const auto found = findVersion(connection);
    if (!found) return fail(found.error());
    const int from = found.value().version;
    if (from == 0 && found.value().otherRelations > 0)
        return fail(ArchiveError{connection.where() + ": holds " +
                                 std::to_string(found.value().otherRelations) +
                                 " table(s) or view(s) and is not a team archive; left as it is"});
    if (from > newestTeamVersion()) return fail(newerVersion(connection, from));
    if (from < 0)
        return fail(ArchiveError{connection.where() + ": not a team archive: version " +
                                 std::to_string(from)});
    for (const TeamMigrationStep& step : TeamMigrations) {
        if (step.toVersion <= from) continue;
        const auto applied = connection.execute(
            step.sql() + "UPDATE team_archive SET version = " + std::to_string(step.toVersion) +
                ";",
            "cannot make version " + std::to_string(step.toVersion));
        if (!applied) return fail(applied.error());
    }
    if (const auto committed = connection.execute("COMMIT", "cannot commit"); !committed)
        return committed.error();
    return TeamSetup{from, newestTeamVersion()};
}

Result<TeamIdentity> readTeamIdentity(const PgConnection& connection) {
    const auto found = findVersion(connection);
    if (!found) return found.error();
    const int version = found.value().version;
    if (version == 0)
        return ArchiveError{connection.where() +
                            ": not a team archive (takahe7-archive team-setup makes one)"};
    if (version > newestTeamVersion()) return newerVersion(connection, version);
    if (version < newestTeamVersion())
        return ArchiveError{connection.where() + ": a team archive of version " +
                            std::to_string(version) +
                            "; takahe7-archive team-setup brings it forward"};
    return TeamIdentity{found.value().id, version};
}

std::string teamGrantStatements(std::string_view database) {
    const std::string writable = "frames, frame_receptions";
    // An identifier in double quotes, each quote inside doubled, as SQL writes one.
    std::string quoted = "\"";
    for (const char c : database) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    return "-- A station's role: reads the team archive and adds to it, never changes or "
           "deletes.\n"
           "-- CREATE ROLE team_station NOLOGIN;\n"
           "GRANT CONNECT, TEMPORARY ON DATABASE " +
           quoted +
           " TO team_station;\n"
           "GRANT USAGE ON SCHEMA public TO team_station;\n"
           "GRANT SELECT ON ALL TABLES IN SCHEMA public TO team_station;\n"
           "GRANT INSERT ON " +
           writable +
           " TO team_station;\n"
           "GRANT USAGE ON SEQUENCE frames_id_seq TO team_station;\n"
           "-- A reader's role: reads only.\n"
           "-- CREATE ROLE team_reader NOLOGIN;\n"
           "GRANT CONNECT ON DATABASE " +
           quoted +
           " TO team_reader;\n"
           "GRANT USAGE ON SCHEMA public TO team_reader;\n"
           "GRANT SELECT ON ALL TABLES IN SCHEMA public TO team_reader;\n"
           "-- Each login joins one: CREATE ROLE name LOGIN PASSWORD '...' IN ROLE team_station;\n";
}

} // namespace takahe::archive
