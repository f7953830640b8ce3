// Reading the archive: counts from the small tables kept as frames are added, rows streamed in
// time order through the slot index, and buckets built from whole tiles with raw rows only at
// the edges of the span, so a chart's cost follows the bucket count rather than the records.
#include "archive/archive.h"
#include "archive/archive_state.h"
#include "archive/frame_fields.h"
#include "decoding/channel_table.h"
#include "decoding/frame_type_table.h"

#include <algorithm>
#include <limits>
#include <system_error>

namespace takahe::archive {
namespace {

// These stand in for a missing bound of a TimeSpan, so an open end still binds as a number.
constexpr std::int64_t Earliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Latest = std::numeric_limits<std::int64_t>::max();

// Rows of a kind's table in [fromMs, toMs] in time order; the slot bounds let SQLite walk the
// slot index and sort each slot's few rows alone.
enum class RowOrder : std::uint8_t { Time, Any };

// ?1 and ?2 bound the slot and ?3 and ?4 the time, all inclusive. Rows with no utc_ms never match.
std::string timedRowsSql(std::size_t kind, const std::string& columns,
                         RowOrder order = RowOrder::Time) {
    const std::string slot = "utc_ms / " + std::to_string(SlotMs);
    return "SELECT " + columns + " FROM " + std::string(FrameKindTable[kind].table) + " WHERE " +
           slot + " BETWEEN ?1 AND ?2 AND utc_ms BETWEEN ?3 AND ?4" +
           (order == RowOrder::Time ? " ORDER BY " + slot + ", utc_ms, id" : "");
}

void bindTimedRows(Statement& statement, std::int64_t fromMs, std::int64_t toMs) {
    // Slot bounds come from the same inclusive times by integer division. If SlotMs were 1000,
    // [2500, 4200] would bind slots 2 to 4, and the utc_ms test trims each edge slot.
    statement.bind(1, fromMs / SlotMs).bind(2, toMs / SlotMs).bind(3, fromMs).bind(4, toMs);
}

// The value column of a channel, or 0 for one that no layout row fills.
std::string valueColumn(int channel) {
    // The literal 0 makes SQL return zero for such a channel, so callers read the column the same
    // way either way.
    return channelField(channel) ? channelColumn(channel) : "0";
}

// Raw, unscaled minimum, maximum and sum of one bucket plus its record count. The mean is formed
// only in result.
struct RawBucket {
    FieldSummary field;
    std::int64_t count = 0;

    void add(const FieldSummary& summary, std::int64_t records) noexcept {
        // An empty tile adds nothing. Otherwise its zeroed summary could pull the minimum or
        // maximum towards zero.
        if (records == 0) return;
        // The first contribution is copied whole rather than merged with a default summary.
        if (count == 0) {
            field = summary;
        } else {
            field.minimum = std::min(field.minimum, summary.minimum);
            field.maximum = std::max(field.maximum, summary.maximum);
            field.sum += summary.sum;
        }
        count += records;
    }
};

// Buckets on a grid of startMs + k * widthMs, filled from tiles and raw rows.
class BucketGrid {
public:
    BucketGrid(int channel, std::int64_t startMs, std::int64_t widthMs, std::size_t count)
        : m_field(channelField(channel)), m_startMs(startMs), m_widthMs(widthMs), m_buckets(count) {
    }

    void add(std::int64_t atMs, const FieldSummary& summary, std::int64_t records) {
        // With start 1000 and width 500, a record at 2300 goes to bucket 2. An index past the last
        // bucket is dropped.
        const auto index = static_cast<std::size_t>((atMs - m_startMs) / m_widthMs);
        if (index < m_buckets.size()) m_buckets[index].add(summary, records);
    }

    [[nodiscard]] BucketSeries result() const {
        BucketSeries series{m_widthMs, {}};
        for (std::size_t i = 0; i < m_buckets.size(); ++i) {
            const RawBucket& raw = m_buckets[i];
            // Buckets with no records are left out, so the series may have fewer entries than the
            // grid.
            if (raw.count == 0) continue;
            const auto scaled = [this](double value) {
                // Scaling is applied after the raw values are combined. A channel with no field
                // reports 0.
                return m_field ? decoding::applyScale(value, m_field->row.scale) : 0.0;
            };
            series.buckets.push_back(
                {m_startMs + static_cast<std::int64_t>(i) * m_widthMs,
                 scaled(static_cast<double>(raw.field.minimum)),
                 scaled(static_cast<double>(raw.field.maximum)),
                 scaled(static_cast<double>(raw.field.sum) / static_cast<double>(raw.count)),
                 raw.count});
        }
        return series;
    }

private:
    std::optional<ChannelField> m_field;
    std::int64_t m_startMs;
    std::int64_t m_widthMs;
    std::vector<RawBucket> m_buckets;
};

// Fills a grid over [loMs, hiMs) of one channel: whole tiles of the widest level that fits,
// then narrower tiles towards each edge, raw rows for what no tile covers whole.
class SpanCover {
public:
    // The position is where the channel's summary sits in a tile's stats blob. It is empty for a
    // channel with no field.
    SpanCover(const Connection& connection, int channel, BucketGrid& grid)
        : m_connection(connection), m_channel(channel),
          m_kind(kindOf(decoding::owningFrameType(channel))), m_position(fieldPosition(channel)),
          m_grid(grid) {}

    // Covers [loMs, hiMs). With width 60000, lo 30000 and hi 200000, the tiles from 60000 up to
    // 180000 are read whole, while [30000, 60000) and [180000, 200000) go one level down. Below
    // level 0, raw rows fill the rest.
    Status cover(std::int64_t loMs, std::int64_t hiMs, int level) {
        if (loMs >= hiMs) return Done{};
        if (level < 0) return rawRows(loMs, hiMs);
        const std::int64_t width = TileWidthsMs[static_cast<std::size_t>(level)];
        const std::int64_t firstWhole = ceilToMultiple(loMs, width);
        const std::int64_t endWhole = floorToMultiple(hiMs, width);
        // No whole tile of this width fits, so the entire span goes to the next narrower level.
        if (firstWhole >= endWhole) return cover(loMs, hiMs, level - 1);
        if (const Status left = cover(loMs, firstWhole, level - 1); !left) return left;
        if (const Status middle = tiles(level, firstWhole, endWhole); !middle) return middle;
        return cover(endWhole, hiMs, level - 1);
    }

private:
    Status rawRows(std::int64_t loMs, std::int64_t hiMs) {
        // A bucket does not care in which order its records come: no sorting.
        auto statement = m_connection.prepare(
            timedRowsSql(m_kind, "utc_ms, " + valueColumn(m_channel), RowOrder::Any));
        if (!statement) return statement.error();
        Statement& rows = statement.value();
        // bindTimedRows takes inclusive bounds, so the open end becomes hiMs - 1.
        bindTimedRows(rows, loMs, hiMs - 1);
        Statement::Step step = Statement::Step::Done;
        while ((step = rows.step()) == Statement::Step::Row) {
            const std::int64_t raw = rows.integer(1);
            // A single record is its own minimum, maximum and sum.
            m_grid.add(rows.integer(0), {raw, raw, raw}, 1);
        }
        if (step == Statement::Step::Failed)
            return m_connection.failure("cannot read", rows.lastResultCode());
        return Done{};
    }

    // The bounds are multiples of the level's width, so every tile whose start falls in [loMs,
    // hiMs) lies wholly inside.
    Status tiles(int level, std::int64_t loMs, std::int64_t hiMs) {
        auto statement = m_connection.prepare(
            "SELECT start_ms, count, stats FROM tiles WHERE kind = ?1 AND level = ?2 "
            "AND start_ms >= ?3 AND start_ms < ?4 ORDER BY start_ms");
        if (!statement) return statement.error();
        Statement& rows = statement.value();
        rows.bind(1, static_cast<std::int64_t>(m_kind)).bind(2, level).bind(3, loMs).bind(4, hiMs);
        Statement::Step step = Statement::Step::Done;
        while ((step = rows.step()) == Statement::Step::Row) {
            FieldSummary summary{};
            // For a channel with no position, the summary stays zero but the tile's record count
            // is still added.
            if (m_position && !decodeOneField(rows.blob(2), *m_position, summary))
                return ArchiveError{m_connection.path().string() +
                                    ": cannot read: a tile's summary is damaged; run check"};
            m_grid.add(rows.integer(0), summary, rows.integer(1));
        }
        if (step == Statement::Step::Failed)
            return m_connection.failure("cannot read", rows.lastResultCode());
        return Done{};
    }

    const Connection& m_connection;
    int m_channel;
    std::size_t m_kind;
    std::optional<std::size_t> m_position;
    BucketGrid& m_grid;
};

ArchiveError notAChannel(const std::filesystem::path& path, int channel) {
    return {path.string() + ": no channel " + std::to_string(channel) + " (channels are 0 to " +
            std::to_string(decoding::ChannelCount - 1) + ")"};
}

} // namespace

Result<ArchiveStats> Archive::stats() {
    if (const Status committed = commit(); !committed) return committed.error();
    const Connection& connection = m_state->connection;
    ArchiveStats stats;
    auto kinds = connection.prepare("SELECT kind, frames FROM kinds");
    if (!kinds) return kinds.error();
    while (kinds.value().step() == Statement::Step::Row) {
        const auto kind = static_cast<std::size_t>(kinds.value().integer(0));
        const std::int64_t frames = kinds.value().integer(1);
        // Kinds below OtherKind fill the telemetry array. OtherKind has its own total, and every
        // kind counts in frames.
        if (kind < OtherKind) stats.telemetryFrames[kind] = frames;
        if (kind == OtherKind) stats.otherFrames = frames;
        stats.frames += frames;
    }
    auto sources = connection.prepare(
        "SELECT road, name, receptions, first_ms, last_ms FROM sources ORDER BY road, name");
    if (!sources) return sources.error();
    Statement& rows = sources.value();
    while (rows.step() == Statement::Step::Row) {
        SourceStats source{std::string(rows.text(0)), std::string(rows.text(1)), rows.integer(2),
                           rows.optionalInteger(3), rows.optionalInteger(4)};
        stats.receptions += source.receptions;
        if (source.firstMs && (!stats.firstMs || *source.firstMs < *stats.firstMs))
            stats.firstMs = source.firstMs;
        if (source.lastMs && (!stats.lastMs || *source.lastMs > *stats.lastMs))
            stats.lastMs = source.lastMs;
        stats.sources.push_back(std::move(source));
    }
    // Only SQLITE_DONE means every source was read. Any other code means the list is incomplete.
    if (rows.lastResultCode() != 101 /* SQLITE_DONE */)
        return connection.failure("cannot read", rows.lastResultCode());
    // The write-ahead log counts towards the size. A missing file leaves the error set and adds
    // nothing.
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ignored;
        const auto bytes = std::filesystem::file_size(path().string() + suffix, ignored);
        if (!ignored) stats.fileBytes += bytes;
    }
    return stats;
}

Status Archive::exportRows(decoding::FrameType type, const TimeSpan& span,
                           const ExportVisitor& visit) {
    if (const Status committed = commit(); !committed) return committed;
    const Connection& connection = m_state->connection;
    const std::size_t kind = kindOf(type);
    const auto fields = typeFields(type);
    std::string columns = "utc_ms, rx_text";
    for (const ChannelField& field : fields) columns += ", " + channelColumn(field.channel);

    const decoding::ChannelRange range = decoding::channelRange(type);
    // Indexed by channel number and reused for every row. Channels of the range that no field
    // fills stay 0, and each visit sees a span that the next row overwrites.
    std::array<double, decoding::ChannelCount> values{};
    const auto visitRows = [&](Statement& rows) -> Status {
        Statement::Step step = Statement::Step::Done;
        while ((step = rows.step()) == Statement::Step::Row) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                values[static_cast<std::size_t>(fields[i].channel)] =
                    scaledValue(fields[i], rows.integer(static_cast<int>(i) + 2));
            visit(
                {rows.optionalInteger(0), rows.text(1),
                 std::span<const double>(values).subspan(static_cast<std::size_t>(range.first),
                                                         static_cast<std::size_t>(range.size()))});
        }
        if (step == Statement::Step::Failed)
            return connection.failure("cannot read", rows.lastResultCode());
        return Done{};
    };

    auto timed = connection.prepare(timedRowsSql(kind, columns));
    if (!timed) return timed.error();
    bindTimedRows(timed.value(), span.fromMs.value_or(Earliest), span.toMs.value_or(Latest));
    if (const Status visited = visitRows(timed.value()); !visited) return visited;
    // Untimed rows cannot fall between bounds, so they are visited only when span.isOpen() holds.
    // They come after every timed row, in id order.
    if (!span.isOpen()) return Done{};
    auto untimed = connection.prepare("SELECT " + columns + " FROM " +
                                      std::string(FrameKindTable[kind].table) +
                                      " WHERE utc_ms IS NULL ORDER BY id");
    if (!untimed) return untimed.error();
    return visitRows(untimed.value());
}

Result<std::vector<ChannelPoint>> Archive::series(int channel, const TimeSpan& span) {
    if (!decoding::isChannel(channel)) return notAChannel(path(), channel);
    if (const Status committed = commit(); !committed) return committed.error();
    const Connection& connection = m_state->connection;
    const auto field = channelField(channel);
    auto statement = connection.prepare(timedRowsSql(kindOf(decoding::owningFrameType(channel)),
                                                     "utc_ms, " + valueColumn(channel)));
    if (!statement) return statement.error();
    Statement& rows = statement.value();
    bindTimedRows(rows, span.fromMs.value_or(Earliest), span.toMs.value_or(Latest));
    std::vector<ChannelPoint> points;
    Statement::Step step = Statement::Step::Done;
    while ((step = rows.step()) == Statement::Step::Row)
        points.push_back({rows.integer(0), field ? scaledValue(*field, rows.integer(1)) : 0.0});
    if (step == Statement::Step::Failed)
        return connection.failure("cannot read", rows.lastResultCode());
    return points;
}

Result<BucketSeries> Archive::buckets(int channel, const TimeSpan& span, std::size_t bucketCount) {
    if (!decoding::isChannel(channel)) return notAChannel(path(), channel);
    if (const Status committed = commit(); !committed) return committed.error();
    if (bucketCount == 0) return BucketSeries{};
    const Connection& connection = m_state->connection;
    auto extent = connection.prepare("SELECT first_ms, last_ms FROM kinds WHERE kind = ?1");
    if (!extent) return extent.error();
    extent.value().bind(1, static_cast<std::int64_t>(kindOf(decoding::owningFrameType(channel))));
    // A kind with no timed frames has no first_ms, and gets an empty series.
    if (extent.value().step() != Statement::Step::Row || extent.value().isNull(0))
        return BucketSeries{};
    // The span is clamped to the kind's first and last times, so an open span still gives a finite
    // width.
    const std::int64_t fromMs = std::max(span.fromMs.value_or(Earliest), extent.value().integer(0));
    const std::int64_t toMs = std::min(span.toMs.value_or(Latest), extent.value().integer(1));
    if (fromMs > toMs) return BucketSeries{};

    const auto count = static_cast<std::int64_t>(bucketCount);
    const std::int64_t spanMs = toMs - fromMs + 1;
    // The width is the span divided by the bucket count, rounded up. A span of 1000 ms in 7
    // buckets gives a width of 143.
    std::int64_t widthMs = (spanMs + count - 1) / count;
    std::int64_t startMs = fromMs;
    int level = -1;
    // The widest tiles no wider than a bucket; the width grows to a multiple of them and the
    // grid starts on their boundary, so each tile falls within one bucket.
    while (level + 1 < static_cast<int>(TileWidthsMs.size()) &&
           TileWidthsMs[static_cast<std::size_t>(level + 1)] <= widthMs)
        ++level;
    // Example: tiles of 100, from 250 to 1249, 5 buckets. The width of 200 stays 200 and the start
    // floors to 200. That gives (1249-200)/200+1 = 6 buckets, too many, so the width grows to 300
    // and yields 4.
    if (level >= 0) {
        const std::int64_t tileMs = TileWidthsMs[static_cast<std::size_t>(level)];
        widthMs = ceilToMultiple(widthMs, tileMs);
        startMs = floorToMultiple(fromMs, tileMs);
        while ((toMs - startMs) / widthMs + 1 > count) widthMs += tileMs;
    }
    // The grid holds one bucket for each width from its start up to toMs inclusive.
    BucketGrid grid(channel, startMs, widthMs,
                    static_cast<std::size_t>((toMs - startMs) / widthMs + 1));
    SpanCover cover(connection, channel, grid);
    // The cover starts at fromMs, not at the floored start, so no record before the span enters
    // the first bucket. Level -1 reads raw rows only.
    if (const Status covered = cover.cover(fromMs, toMs + 1, level); !covered)
        return covered.error();
    return grid.result();
}

Result<ChartData> Archive::chart(int channel, const TimeSpan& span, std::size_t pixels) {
    auto bucketed = buckets(channel, span, pixels);
    if (!bucketed) return bucketed.error();
    std::int64_t records = 0;
    for (const Bucket& bucket : bucketed.value().buckets) records += bucket.count;
    // More records than pixels makes a bucketed chart. Otherwise every point is read again through
    // series.
    if (records > static_cast<std::int64_t>(pixels))
        return ChartData{true, {}, std::move(bucketed).value()};
    auto points = series(channel, span);
    if (!points) return points.error();
    return ChartData{false, std::move(points).value(), {}};
}

Result<std::optional<std::int64_t>> Archive::newestReceptionTime(decoding::Road road) {
    if (const Status committed = commit(); !committed) return committed.error();
    auto statement =
        m_state->connection.prepare("SELECT max(last_ms) FROM sources WHERE road = ?1");
    if (!statement) return statement.error();
    statement.value().bind(1, decoding::roadName(road));
    // max over no rows still returns one row holding NULL, which becomes an empty optional. No row
    // at all is a read failure.
    if (statement.value().step() != Statement::Step::Row)
        return m_state->connection.failure("cannot read", statement.value().lastResultCode());
    return statement.value().optionalInteger(0);
}

} // namespace takahe::archive
