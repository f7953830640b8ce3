// The archive's rules, checked against its rows: SQLite's own integrity check, then one pass over
// each kind's frames in time order that decodes them again, rebuilds their tiles and totals and
// looks for the same bytes twice within the window.
#include "archive/archive.h"
#include "archive/archive_state.h"
#include "archive/frame_fields.h"
#include "decoding/frame_buffer.h"
#include "decoding/frame_type_table.h"

#include <algorithm>
#include <deque>
#include <map>
#include <sqlite3.h>
#include <unordered_map>

namespace takahe::archive {
namespace {

// With CheckScope other than Every, checkValues decodes a frame again only when the kind's running
// frame count, which checkRow bumps before the call, leaves remainder 1. That makes frames 1, 65,
// 129 and so on the sampled ones.
constexpr std::int64_t ValueSampleEvery = 64;

// Renders an optional time for problem messages. An absent value reads as "none".
std::string text(std::optional<std::int64_t> value) {
    return value ? std::to_string(*value) : "none";
}

// Walks one kind's table once and checks several things: each frame's digest, its stored field
// values against its bytes, duplicate frames, its tiles rebuilt from scratch, and the kind's
// totals. The map of per-source reception ranges is shared with the other kinds and with
// checkSources, which consumes it.
class KindChecker {
public:
    // A kind with no frame type gets no fields, so checkRow skips value and tile checks for it and
    // only checks digests, duplicates and totals.
    KindChecker(const Connection& connection, std::size_t kind, CheckScope scope,
                std::vector<std::string>& problems,
                std::map<std::int64_t, TimeRange>& sourceReceptions)
        : m_connection(connection), m_kind(kind), m_type(FrameKindTable[kind].type),
          m_fields(m_type ? typeFields(*m_type) : std::span<const ChannelField>{}), m_scope(scope),
          m_problems(problems), m_sourceReceptions(sourceReceptions) {}

    // Timed rows come first, in time order, because addToTiles and checkRecent both rely on times
    // that never go back. Untimed rows follow in id order; they never touch tiles or the time
    // window.
    Status run() {
        // The first seven columns sit at fixed positions 0 to 6, which checkRow reads by index.
        // Field columns start at position 7, which checkValues relies on.
        std::string columns = "id, utc_ms, rx_text, source_id, command, digest, bytes";
        for (const ChannelField& field : m_fields) columns += ", " + channelColumn(field.channel);
        const std::string table(FrameKindTable[m_kind].table);
        const std::string slot = "utc_ms / " + std::to_string(SlotMs);
        // Ordering by slot first gives the same order as by utc_ms alone, since the slot only
        // grows with the time. It lets SQLite walk the slot index instead of sorting the whole
        // table.
        for (const std::string& sql :
             {"SELECT " + columns + " FROM " + table + " WHERE utc_ms IS NOT NULL ORDER BY " +
                  slot + ", utc_ms, id",
              "SELECT " + columns + " FROM " + table + " WHERE utc_ms IS NULL ORDER BY id"}) {
            auto statement = m_connection.prepare(sql);
            if (!statement) return statement.error();
            Statement& rows = statement.value();
            Statement::Step step = Statement::Step::Done;
            while ((step = rows.step()) == Statement::Step::Row) checkRow(rows);
            // Done ends the loop normally. Failed means rows may have been skipped, so the whole
            // check returns an error rather than a partial list.
            if (step == Statement::Step::Failed)
                return m_connection.failure("cannot read", rows.lastResultCode());
        }
        // The last tile of each level is still open after the final row, because only a row in a
        // later tile closes it. Without this pass those tiles would go uncompared and uncounted.
        for (std::size_t level = 0; level < m_open.size(); ++level) finishTile(level);
        return compareTotals();
    }

private:
    struct Recent {
        std::int64_t ms;
        std::int64_t id;
        std::vector<std::uint8_t> bytes;
    };

    // Every message is prefixed with the kind's table name, so one list can hold problems from all
    // kinds.
    void problem(std::string text) {
        m_problems.push_back(std::string(FrameKindTable[m_kind].table) + ": " + std::move(text));
    }

    void checkRow(const Statement& row) {
        const std::int64_t id = row.integer(0);
        const auto ms = row.optionalInteger(1);
        const auto bytes = row.blob(6);
        // Counts every row, timed or not, for compareTotals. The per-source range on the next line
        // collects first receptions; checkLaterReceptions adds the rest.
        m_seen.add(ms);
        m_sourceReceptions[row.integer(3)].add(ms);
        if (row.integer(5) != frameDigest(bytes))
            problem("frame " + std::to_string(id) + ": its digest does not match its bytes");
        if (m_type) checkValues(row, id, ms, bytes);
        if (ms) {
            checkRecent(id, *ms, bytes);
        } else {
            // Untimed frames have no window, so duplicates are looked for among all untimed rows
            // of the kind. They are grouped by digest and rx_text, so only identical bytes with
            // identical text count as the same frame.
            auto& same = m_untimed[{row.integer(5), std::string(row.text(2))}];
            if (std::ranges::find_if(same, [&](const auto& b) {
                    return std::ranges::equal(b, bytes);
                }) != same.end())
                problem("frame " + std::to_string(id) +
                        ": the same bytes and text are archived twice");
            // A duplicate is stored too. A third copy still finds the first and is reported once
            // more.
            same.emplace_back(bytes.begin(), bytes.end());
        }
    }

    void checkValues(const Statement& row, std::int64_t id, std::optional<std::int64_t> ms,
                     std::span<const std::uint8_t> bytes) {
        // Stored values are copied into a fixed array, so a type may have at most MaxTypeFields
        // fields.
        std::array<std::int64_t, MaxTypeFields> stored{};
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            stored[i] = row.integer(static_cast<int>(i) + 7);
        const auto raw = std::span(stored).first(m_fields.size());
        if (m_scope == CheckScope::Every || m_seen.count % ValueSampleEvery == 1) {
            std::array<std::int64_t, MaxTypeFields> fresh{};
            readRawFields(*m_type, static_cast<std::uint8_t>(row.integer(4)), bytes, fresh);
            // The decode is compared only over the type's own fields. The rest of both arrays stay
            // zero.
            if (!std::ranges::equal(raw, std::span(fresh).first(m_fields.size())))
                problem("frame " + std::to_string(id) + ": its values differ from its bytes");
            // FrameTypeIndex is used as a 1-based position, hence the minus one. A frame too short
            // to hold that byte is reported as being of another type.
            const std::size_t typeAt = decoding::FrameTypeIndex - 1;
            if (bytes.size() <= typeAt || decoding::frameTypeFromByte(bytes[typeAt]) != m_type)
                problem("frame " + std::to_string(id) + ": its bytes are of another type");
        }
        // Tiles are rebuilt from the stored values of every timed frame, sampled or not, because
        // tile counts and sums cover all rows.
        if (ms) addToTiles(*ms, raw);
    }

    void checkRecent(std::int64_t id, std::int64_t ms, std::span<const std::uint8_t> bytes) {
        // Frames older than the window are evicted before the new one is compared. With window W,
        // frames at t and t+W are still compared, but by t+W+1 the first is gone. Each deque entry
        // removes one multimap entry with the same digest and time.
        while (!m_order.empty() && m_order.front().second < ms - SameTransmissionWindowMs) {
            const auto [digest, oldMs] = m_order.front();
            auto [first, last] = m_recent.equal_range(digest);
            for (auto it = first; it != last; ++it)
                if (it->second.ms == oldMs) {
                    m_recent.erase(it);
                    break;
                }
            m_order.pop_front();
        }
        const std::int64_t digest = frameDigest(bytes);
        auto [first, last] = m_recent.equal_range(digest);
        // Bytes are compared as well, since equal digests alone do not prove equal frames. A new
        // frame is reported once for each earlier copy still in the window.
        for (auto it = first; it != last; ++it)
            if (std::ranges::equal(it->second.bytes, bytes))
                problem("frames " + std::to_string(it->second.id) + " and " + std::to_string(id) +
                        ": the same bytes within 10 minutes");
        // Each timed frame enters the window even when it is itself a duplicate.
        m_recent.emplace(digest, Recent{ms, id, {bytes.begin(), bytes.end()}});
        m_order.emplace_back(digest, ms);
    }

    void addToTiles(std::int64_t ms, std::span<const std::int64_t> raw) {
        for (std::size_t level = 0; level < TileWidthsMs.size(); ++level) {
            // With a width of 60000, a frame at 125000 belongs to the tile starting at 120000.
            const std::int64_t start = floorToMultiple(ms, TileWidthsMs[level]);
            // Because rows arrive in time order, a frame with a different tile start means the
            // open tile has all its frames and can be compared.
            if (m_open[level] && m_open[level]->first != start) finishTile(level);
            if (!m_open[level]) m_open[level].emplace(start, TileSummary(raw.size()));
            m_open[level]->second.addRecord(raw);
        }
    }

    void finishTile(std::size_t level) {
        if (!m_open[level]) return;
        const auto& [start, computed] = *m_open[level];
        // Counts spans that have frames whether or not they match. compareTotals sets these
        // against the number of tile rows per level to catch tiles with no frames.
        ++m_tileCounts[level];
        auto statement = m_connection.prepare(
            "SELECT count, stats FROM tiles WHERE kind = ?1 AND level = ?2 AND start_ms = ?3");
        TileSummary stored(computed.fieldCount());
        bool isFound = false;
        // A tile that cannot be queried or decoded is reported as a disagreement rather than
        // stopping the check.
        if (statement) {
            statement.value()
                .bind(1, static_cast<std::int64_t>(m_kind))
                .bind(2, static_cast<std::int64_t>(level))
                .bind(3, start);
            isFound = statement.value().step() == Statement::Step::Row &&
                      stored.decodeFields(statement.value().integer(0), statement.value().blob(1));
        }
        if (!isFound || !(stored == computed))
            problem("the tile of level " + std::to_string(level) + " at " + std::to_string(start) +
                    " disagrees with its frames");
        // Clearing the slot lets addToTiles open the next tile and keeps run from comparing this
        // one twice.
        m_open[level].reset();
    }

    Status compareTotals() {
        auto statement =
            m_connection.prepare("SELECT frames, first_ms, last_ms FROM kinds WHERE kind = ?1");
        if (!statement) return statement.error();
        Statement& row = statement.value();
        row.bind(1, static_cast<std::int64_t>(m_kind));
        // A missing kinds row is reported the same way as wrong totals. The times compare as
        // optionals, so a kind with only untimed frames must store no first or last time.
        if (row.step() != Statement::Step::Row || row.integer(0) != m_seen.count ||
            row.optionalInteger(1) != m_seen.firstMs || row.optionalInteger(2) != m_seen.lastMs)
            problem("its totals (frames, first and last time) disagree with its rows: " +
                    std::to_string(m_seen.count) + " frames from " + text(m_seen.firstMs) + " to " +
                    text(m_seen.lastMs));
        for (std::size_t level = 0; level < TileWidthsMs.size(); ++level) {
            auto tiles =
                m_connection.prepare("SELECT count(*) FROM tiles WHERE kind = ?1 AND level = ?2");
            if (!tiles) return tiles.error();
            tiles.value()
                .bind(1, static_cast<std::int64_t>(m_kind))
                .bind(2, static_cast<std::int64_t>(level));
            // If the count cannot be read, nothing is reported for that level.
            if (tiles.value().step() == Statement::Step::Row &&
                tiles.value().integer(0) != m_tileCounts[level])
                problem("it has " + std::to_string(tiles.value().integer(0)) + " tiles of level " +
                        std::to_string(level) + " for " + std::to_string(m_tileCounts[level]) +
                        " spans with frames");
        }
        return Done{};
    }

    const Connection& m_connection;
    std::size_t m_kind;
    std::optional<decoding::FrameType> m_type;
    std::span<const ChannelField> m_fields;
    CheckScope m_scope;
    std::vector<std::string>& m_problems;
    std::map<std::int64_t, TimeRange>& m_sourceReceptions;

    TimeRange m_seen;
    // For each level, the start time and running summary of the tile being rebuilt. Empty until
    // its first frame.
    std::array<std::optional<std::pair<std::int64_t, TileSummary>>, TileWidthsMs.size()> m_open;
    std::array<std::int64_t, TileWidthsMs.size()> m_tileCounts{};
    // Digest to the timed frames still inside the window. m_order on the next line lists the same
    // entries oldest first so they can be evicted.
    std::unordered_multimap<std::int64_t, Recent> m_recent;
    std::deque<std::pair<std::int64_t, std::int64_t>> m_order; // digest and time, oldest first
    // Untimed frames, by digest and reception text, kept for the whole pass over the kind.
    std::map<std::pair<std::int64_t, std::string>, std::vector<std::vector<std::uint8_t>>>
        m_untimed;
};

// integrity_check yields a single "ok" row for a sound file. Otherwise each row describes one
// fault and becomes one problem.
Status checkIntegrity(const Connection& connection, std::vector<std::string>& problems) {
    auto statement = connection.prepare("PRAGMA integrity_check");
    if (!statement) return statement.error();
    while (statement.value().step() == Statement::Step::Row) {
        const std::string_view line = statement.value().text(0);
        if (line != "ok") problems.push_back("SQLite: " + std::string(line));
    }
    return Done{};
}

Status checkLaterReceptions(const Connection& connection, std::vector<std::string>& problems,
                            std::map<std::int64_t, TimeRange>& sourceReceptions) {
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        // Counts later receptions whose frame id names no row in this kind's table. One query runs
        // per kind, since each kind has its own table.
        auto orphans = connection.prepare(
            "SELECT count(*) FROM later_receptions r WHERE r.kind = ?1 AND NOT EXISTS "
            "(SELECT 1 FROM " +
            std::string(FrameKindTable[kind].table) + " f WHERE f.id = r.frame_id)");
        if (!orphans) return orphans.error();
        orphans.value().bind(1, static_cast<std::int64_t>(kind));
        if (orphans.value().step() == Statement::Step::Row && orphans.value().integer(0) != 0)
            problems.push_back("later_receptions: " + std::to_string(orphans.value().integer(0)) +
                               " receptions of missing " + std::string(FrameKindTable[kind].table));
    }
    // Every later reception is added to its source's range. Each source's count then covers both
    // the frames it delivered first and its repeats.
    auto rows = connection.prepare("SELECT source_id, utc_ms FROM later_receptions");
    if (!rows) return rows.error();
    while (rows.value().step() == Statement::Step::Row)
        sourceReceptions[rows.value().integer(0)].add(rows.value().optionalInteger(1));
    return Done{};
}

Status checkSources(const Connection& connection, std::vector<std::string>& problems,
                    std::map<std::int64_t, TimeRange>& sourceReceptions) {
    auto rows = connection.prepare("SELECT id, name, receptions, first_ms, last_ms FROM sources");
    if (!rows) return rows.error();
    Statement& row = rows.value();
    // Found entries are erased, so whatever stays in the map afterwards names sources that have
    // receptions but no row.
    while (row.step() == Statement::Step::Row) {
        const auto found = sourceReceptions.find(row.integer(0));
        // A source with no receptions at all is compared against an empty TimeRange.
        const TimeRange counted = found == sourceReceptions.end() ? TimeRange{} : found->second;
        if (found != sourceReceptions.end()) sourceReceptions.erase(found);
        if (row.integer(2) != counted.count || row.optionalInteger(3) != counted.firstMs ||
            row.optionalInteger(4) != counted.lastMs)
            problems.push_back("sources: \"" + std::string(row.text(1)) + "\" counts " +
                               std::to_string(row.integer(2)) + " receptions; its frames show " +
                               std::to_string(counted.count));
    }
    for (const auto& [id, counted] : sourceReceptions)
        problems.push_back("sources: " + std::to_string(counted.count) +
                           " receptions name the missing source " + std::to_string(id));
    return Done{};
}

} // namespace

Result<std::vector<std::string>> Archive::check(CheckScope scope) {
    // Pending writes are committed first so that the rows checked include them.
    if (const Status committed = commit(); !committed) return committed.error();
    const Connection& connection = m_state->connection;
    std::vector<std::string> problems;
    if (const Status checked = checkIntegrity(connection, problems); !checked)
        return checked.error();
    const auto applicationId = connection.queryInteger("PRAGMA application_id");
    const auto version = connection.queryInteger("PRAGMA user_version");
    const auto& migrations = m_state->options.migrations;
    const int newest = migrations.empty() ? 0 : migrations.back().toVersion;
    if (!applicationId || applicationId.value() != ArchiveApplicationId)
        problems.push_back("the file does not carry the archive's application id");
    if (!version || version.value() != newest)
        problems.push_back("schema version " + (version ? std::to_string(version.value()) : "?") +
                           " is not this program's " + std::to_string(newest));
    if (!problems.empty()) return problems; // the rest would only repeat them

    // Filled by each KindChecker and then by checkLaterReceptions, and consumed by checkSources,
    // so these three calls must run in this order.
    std::map<std::int64_t, TimeRange> sourceReceptions;
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        KindChecker checker(connection, kind, scope, problems, sourceReceptions);
        // A failed read aborts the check. Problems found so far are dropped with it.
        if (const Status checked = checker.run(); !checked) return checked.error();
    }
    if (const Status checked = checkLaterReceptions(connection, problems, sourceReceptions);
        !checked)
        return checked.error();
    if (const Status checked = checkSources(connection, problems, sourceReceptions); !checked)
        return checked.error();
    return problems;
}

} // namespace takahe::archive
