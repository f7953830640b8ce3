// What a push says to the team's server: the temporary tables a batch's rows go into, the
// advisory locks of their digests, the match against the team's frames, the inserts, and the
// rows in COPY's text format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace takahe::archive {

// A batch's rows on the server, for the statements that follow; no index, as each is read
// whole once (an index on seq cost more to keep than the joins it would serve).
inline constexpr std::string_view CreateIncomingSql =
    "CREATE TEMP TABLE IF NOT EXISTS team_incoming (seq integer NOT NULL, "
    "kind smallint NOT NULL, utc_ms bigint, rx_text text NOT NULL, command smallint NOT NULL, "
    "digest bigint NOT NULL, bytes bytea NOT NULL) ON COMMIT DELETE ROWS;\n"
    "CREATE TEMP TABLE IF NOT EXISTS team_matched (seq integer NOT NULL, "
    "frame_id bigint NOT NULL, is_new boolean NOT NULL) ON COMMIT DELETE ROWS;\n"
    "CREATE TEMP TABLE IF NOT EXISTS team_incoming_receptions (seq integer NOT NULL, "
    "road text NOT NULL, source text NOT NULL, rx_text text NOT NULL, utc_ms bigint) "
    "ON COMMIT DELETE ROWS;";

inline constexpr std::string_view InsertFramesSql =
    "INSERT INTO frames (id, kind, utc_ms, rx_text, command, digest, bytes) "
    "SELECT m.frame_id, i.kind, i.utc_ms, i.rx_text, i.command, i.digest, i.bytes "
    "FROM team_incoming i JOIN team_matched m USING (seq) WHERE m.is_new ORDER BY seq";

inline constexpr std::string_view InsertReceptionsSql =
    "INSERT INTO frame_receptions (frame_id, station, road, source, rx_text, utc_ms) "
    "SELECT m.frame_id, $1, r.road, r.source, r.rx_text, r.utc_ms FROM team_incoming_receptions r "
    "JOIN team_matched m USING (seq) ON CONFLICT DO NOTHING";

// Takes the advisory lock of each digest bucket of the incoming frames, in ascending order, so
// that two pushes never wait on each other in a circle.
[[nodiscard]] std::string lockBucketsSql();
// The nearest frame of the same bytes within the window, as the SQLite archive finds it; one
// without a time matches only one of the same text. A frame matched by none is new and takes
// the next id. One pass into a narrow table: updating the wide incoming rows cost three times
// as much. The same bytes are the same kind; the kind left out, each probe is one range of the
// digest index.
[[nodiscard]] std::string matchSql();

// COPY's text format: a backslash and the characters that end a field or a row are escaped.
void appendCopyText(std::string& rows, std::string_view text);
// NULL for none.
void appendCopyInteger(std::string& rows, std::optional<std::int64_t> value);
void appendCopyBytes(std::string& rows, std::span<const std::uint8_t> bytes);

struct ReceptionRow {
    std::string_view road;
    std::string_view source;
    std::string_view rxText;
    std::optional<std::int64_t> utcMs;
};

// One row of team_incoming_receptions for the batch's frame at seq.
void appendReceptionRow(std::string& rows, std::size_t seq, const ReceptionRow& reception);

} // namespace takahe::archive
