// The archive's versions: version 1 written out from the frame type, channel and road tables so
// that the columns and views follow the decoder's channels, and each later one as a step from the
// one before.
#include "archive/archive_schema.h"

#include "archive/frame_fields.h"
#include "decoding/channel_table.h"
#include "decoding/frame_type_table.h"

#include <array>

namespace takahe::archive {
namespace {

std::string frameTableSql(std::size_t kind) {
    const FrameKindRow& row = FrameKindTable[kind];
    const std::string table(row.table);
    std::string sql = "CREATE TABLE " + table +
                      " (id INTEGER PRIMARY KEY, utc_ms INTEGER, rx_text TEXT NOT NULL, "
                      "source_id INTEGER NOT NULL, command INTEGER NOT NULL, "
                      "digest INTEGER NOT NULL, bytes BLOB NOT NULL";
    if (row.type)
        for (const ChannelField& field : typeFields(*row.type))
            sql += ", " + channelColumn(field.channel) + " INTEGER";
    sql += ");\n";
    sql += "CREATE INDEX " + table + "_by_slot ON " + table + " (utc_ms / " +
           std::to_string(SlotMs) + ", digest);\n";
    return sql;
}

std::string typeViewSql(std::size_t kind) {
    const FrameKindRow& row = FrameKindTable[kind];
    std::string sql = "CREATE VIEW " + std::string(row.view) +
                      " AS SELECT strftime('%Y-%m-%dT%H:%M:%fZ', utc_ms / 1000.0, 'unixepoch') "
                      "AS time, utc_ms, rx_text AS \"RxTimestamp\"";
    const decoding::ChannelRange range = decoding::channelRange(*row.type);
    for (int channel = range.first; channel <= range.last; ++channel)
        sql += ", " + channelValueExpression(channel) + " AS \"" +
               viewColumnName(*row.type, channel) + "\"";
    sql += " FROM " + std::string(row.table) + ";\n";
    return sql;
}

// Every reception, the first (kept with its frame) and the later ones, for SQL tools; from
// version 3 with the bits a repair flipped.
std::string receptionsViewSql(bool withRepairs) {
    const std::string repaired = withRepairs ? ", f.repaired" : "";
    const std::string laterRepaired = withRepairs ? ", r.repaired" : "";
    std::string sql = "CREATE VIEW receptions AS ";
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        const FrameKindRow& row = FrameKindTable[kind];
        const std::string name = row.type ? std::string(decoding::frameTypeName(*row.type)) : "";
        const std::string table(row.table);
        sql += "SELECT '" + name + "' AS type, f.id AS frame_id, f.utc_ms, f.rx_text, s.road, " +
               "s.name AS source" + repaired + " FROM " + table +
               " f JOIN sources s ON s.id = f.source_id " + "UNION ALL SELECT '" + name +
               "', r.frame_id, r.utc_ms, r.rx_text, s.road, s.name" + laterRepaired + " " +
               "FROM later_receptions r JOIN sources s ON s.id = r.source_id WHERE r.kind = " +
               std::to_string(kind) + (kind + 1 < FrameKindTable.size() ? " UNION ALL " : ";\n");
    }
    return sql;
}

Status createVersion1(const Connection& connection) {
    std::string sql =
        "CREATE TABLE sources (id INTEGER PRIMARY KEY, road TEXT NOT NULL, name TEXT NOT NULL, "
        "receptions INTEGER NOT NULL DEFAULT 0, first_ms INTEGER, last_ms INTEGER, "
        "UNIQUE (road, name));\n"
        "CREATE TABLE kinds (kind INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "frames INTEGER NOT NULL DEFAULT 0, first_ms INTEGER, last_ms INTEGER);\n"
        "CREATE TABLE later_receptions (kind INTEGER NOT NULL, frame_id INTEGER NOT NULL, "
        "source_id INTEGER NOT NULL, rx_text TEXT NOT NULL, utc_ms INTEGER, "
        "PRIMARY KEY (kind, frame_id, source_id, rx_text)) WITHOUT ROWID;\n"
        // Clustered by kind, level and time: a chart reads a run of neighbouring rows.
        "CREATE TABLE tiles (kind INTEGER NOT NULL, level INTEGER NOT NULL, "
        "start_ms INTEGER NOT NULL, count INTEGER NOT NULL, stats BLOB NOT NULL, "
        "PRIMARY KEY (kind, level, start_ms)) WITHOUT ROWID;\n";
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        sql += frameTableSql(kind);
        const FrameKindRow& row = FrameKindTable[kind];
        sql += "INSERT INTO kinds (kind, name) VALUES (" + std::to_string(kind) + ", '" +
               std::string(row.type ? decoding::frameTypeName(*row.type) : "other") + "');\n";
        if (row.type) sql += typeViewSql(kind);
    }
    sql += receptionsViewSql(false);
    return connection.execute(sql);
}

// A commit writes each page it changed whole into the log. Tiles clustered by kind put the
// newest tile of each kind and level on a page of its own, twenty pages a commit; clustered by
// level and time, the newest tiles of all kinds share a page or two per level.
Status clusterTilesByTime(const Connection& connection) {
    return connection.execute(
        "CREATE TABLE tiles_by_time (kind INTEGER NOT NULL, level INTEGER NOT NULL, "
        "start_ms INTEGER NOT NULL, count INTEGER NOT NULL, stats BLOB NOT NULL, "
        "PRIMARY KEY (level, start_ms, kind)) WITHOUT ROWID;\n"
        "INSERT INTO tiles_by_time SELECT kind, level, start_ms, count, stats FROM tiles;\n"
        "DROP TABLE tiles;\n"
        "ALTER TABLE tiles_by_time RENAME TO tiles;\n");
}

// Frames the demodulator mended carry the number of bits it flipped, 0 for the others.
Status keepRepairs(const Connection& connection) {
    std::string sql =
        "DROP VIEW receptions;\n"
        "ALTER TABLE later_receptions ADD COLUMN repaired INTEGER NOT NULL DEFAULT 0;\n";
    for (const FrameKindRow& row : FrameKindTable)
        sql += "ALTER TABLE " + std::string(row.table) +
               " ADD COLUMN repaired INTEGER NOT NULL DEFAULT 0;\n";
    sql += receptionsViewSql(true);
    return connection.execute(sql);
}

constexpr bool kindsFollowTypeSlots() {
    for (std::size_t kind = 0; kind < OtherKind; ++kind)
        if (!FrameKindTable[kind].type ||
            decoding::frameTypeSlot(*FrameKindTable[kind].type) != kind)
            return false;
    return !FrameKindTable[OtherKind].type;
}
static_assert(kindsFollowTypeSlots(), "kind i must hold the frames of type slot i");

constexpr std::array<MigrationStep, 3> Migrations{{
    {1, &createVersion1},
    {2, &clusterTilesByTime},
    {3, &keepRepairs},
}};

} // namespace

// FNV-1a, 32 bits.
std::int64_t frameDigest(std::span<const std::uint8_t> ax25) noexcept {
    std::uint32_t hash = 2166136261U;
    for (const std::uint8_t byte : ax25) hash = (hash ^ byte) * 16777619U;
    return static_cast<std::int32_t>(hash);
}

std::size_t kindOf(std::optional<decoding::FrameType> type) noexcept {
    return type ? decoding::frameTypeSlot(*type) : OtherKind;
}

std::string channelColumn(int channel) {
    return "c" + std::to_string(channel);
}

std::span<const MigrationStep> archiveMigrations() noexcept {
    return Migrations;
}

std::string channelValueExpression(int channel) {
    const auto field = channelField(channel);
    if (!field) return "0"; // no layout row fills it: the decoder gives 0
    const std::string column = channelColumn(channel);
    switch (field->row.scale) {
    case decoding::Scale::AsRead:
        return column;
    case decoding::Scale::Tenths:
        return column + " / 10.0";
    case decoding::Scale::Thousandths:
        return column + " / 1000.0";
    }
    return column;
}

std::string viewColumnName(decoding::FrameType type, int channel) {
    const decoding::ChannelRange range = decoding::channelRange(type);
    const std::string_view caption =
        decoding::ChannelTable[static_cast<std::size_t>(channel)].caption;
    int uses = 0;
    for (int other = range.first; other <= range.last; ++other)
        if (decoding::ChannelTable[static_cast<std::size_t>(other)].caption == caption) ++uses;
    std::string name(caption);
    if (uses > 1) name += " (" + std::to_string(channel) + ")";
    return name;
}

} // namespace takahe::archive
