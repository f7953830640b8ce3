/*
 * Builds the SQL and COPY rows that a push sends to the team's PostgreSQL server. lockBucketsSql
 * and matchSql read the batch already copied into team_incoming, and the append functions build
 * the tab-separated rows that COPY loads.
 */
#include "archive/team_push_sql.h"

#include "archive/archive_schema.h"
#include "archive/team_schema.h"

namespace takahe::archive {
namespace {

// The advisory lock of a digest is one of this many, so that a batch holds at most as many
// locks as PostgreSQL sets aside for one transaction by default. Bucket 0 is team-setup's.
constexpr int DigestLockBuckets = 64;

} // namespace

// Each distinct digest maps to bucket (digest & 63) + 1, so buckets run from 1 to 64 and never
// take team-setup's 0; a digest of 130 takes bucket 3. Sorting the buckets makes every push lock
// them in the same order.
std::string lockBucketsSql() {
    return "SELECT pg_advisory_xact_lock(" + std::to_string(TeamLockClass) +
           ", bucket) FROM (SELECT DISTINCT (digest & " + std::to_string(DigestLockBuckets - 1) +
           ")::integer + 1 AS bucket FROM team_incoming ORDER BY bucket) buckets";
}

std::string matchSql() {
    const std::string window = std::to_string(SameTransmissionWindowMs);
    // A row that matches no frame takes the next frames_id_seq value and is marked new. Among
    // matches, the closest time wins and the lower id breaks a tie.
    const std::string insert = "INSERT INTO team_matched (seq, frame_id, is_new) SELECT i.seq, "
                               "coalesce(m.id, nextval('frames_id_seq')), m.id IS NULL "
                               "FROM team_incoming i LEFT JOIN LATERAL (SELECT f.id FROM frames "
                               "f WHERE f.digest = i.digest AND f.bytes = i.bytes AND ";
    // Timed rows match frames within the window either side; untimed rows match only untimed
    // frames with the same text.
    return insert + "f.utc_ms BETWEEN i.utc_ms - " + window + " AND i.utc_ms + " + window +
           " ORDER BY abs(f.utc_ms - i.utc_ms), f.id LIMIT 1) m ON true "
           "WHERE i.utc_ms IS NOT NULL;\n" +
           insert +
           "f.utc_ms IS NULL AND f.rx_text = i.rx_text ORDER BY f.id LIMIT 1) m ON true "
           "WHERE i.utc_ms IS NULL;";
}

void appendCopyText(std::string& rows, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            rows += "\\\\";
            break;
        case '\t':
            rows += "\\t";
            break;
        case '\n':
            rows += "\\n";
            break;
        case '\r':
            rows += "\\r";
            break;
        default:
            rows += c;
        }
    }
}

void appendCopyInteger(std::string& rows, std::optional<std::int64_t> value) {
    rows += value ? std::to_string(*value) : std::string("\\N");
}

void appendCopyBytes(std::string& rows, std::span<const std::uint8_t> bytes) {
    constexpr std::string_view Digits = "0123456789abcdef";
    // Two backslashes and an x, which COPY's text format reads as bytea's \x hex prefix; byte 171
    // then adds "ab".
    rows += "\\\\x";
    for (const std::uint8_t byte : bytes) {
        rows += Digits[byte >> 4U];
        rows += Digits[byte & 0x0FU];
    }
}

void appendReceptionRow(std::string& rows, std::size_t seq, const ReceptionRow& reception) {
    rows += std::to_string(seq) + '\t';
    appendCopyText(rows, reception.road);
    rows += '\t';
    appendCopyText(rows, reception.source);
    rows += '\t';
    appendCopyText(rows, reception.rxText);
    rows += '\t';
    appendCopyInteger(rows, reception.utcMs);
    rows += '\n';
}

} // namespace takahe::archive
