/*
 * Turns the archive's chart data into the parallel vectors the span chart draws, and finds the
 * entry nearest a hover key. spanPlotData walks the records or buckets in the order given and
 * inserts a NaN entry wherever more than ChartGapMs pass since the previous one. nearestPlotPoint
 * binary-searches those keys and steps over the NaN entries.
 */
#include "view/span_plot_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace takahe::view {
namespace {

constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
constexpr double MsPerSecond = 1000.0;

// Every vector grows by one here, so all stay the same length; unbucketed data fills only keys and
// values, and its band and count vectors stay empty.
void appendGap(SpanPlotData& data, double key) {
    data.keys.append(key);
    data.values.append(Gap);
    if (!data.isBucketed) return;
    data.minimums.append(Gap);
    data.maximums.append(Gap);
    data.counts.append(0);
}

} // namespace

SpanPlotData spanPlotData(const archive::ChartData& chart) {
    SpanPlotData data;
    data.isBucketed = chart.isBucketed;
    if (!chart.isBucketed) {
        std::optional<std::int64_t> lastMs;
        for (const archive::ChannelPoint& point : chart.points) {
            const double key = static_cast<double>(point.utcMs) / MsPerSecond;
            // Example: records at 10:00 and 10:40 are 40 minutes apart, more than the 30 of
            // ChartGapMs, so a NaN entry keyed 10:40 goes in before the second record; exactly 30
            // minutes does not break the line.
            if (lastMs && point.utcMs - *lastMs > ChartGapMs) appendGap(data, key);
            data.keys.append(key);
            data.values.append(point.value);
            lastMs = point.utcMs;
        }
        return data;
    }
    // A bucket stands at its middle; the gap is measured from one bucket's end to the next's
    // start, so buckets left out for want of records break the line as well.
    const std::int64_t widthMs = chart.buckets.widthMs;
    std::optional<std::int64_t> lastEndMs;
    for (const archive::Bucket& bucket : chart.buckets.buckets) {
        // Example: a bucket starting at 600000 ms with a width of 60000 ms stands at (600000 +
        // 30000) / 1000 = 630 seconds.
        const double key = static_cast<double>(bucket.startMs + widthMs / 2) / MsPerSecond;
        if (lastEndMs && bucket.startMs - *lastEndMs > ChartGapMs) appendGap(data, key);
        data.keys.append(key);
        data.values.append(bucket.mean);
        data.minimums.append(bucket.minimum);
        data.maximums.append(bucket.maximum);
        data.counts.append(static_cast<double>(bucket.count));
        lastEndMs = bucket.startMs + widthMs;
    }
    return data;
}

std::optional<SpanPlotPoint> nearestPlotPoint(const SpanPlotData& data, double key) {
    // lower_bound relies on the keys being ascending; at is the first entry whose key is not below
    // the asked key.
    const auto after = std::lower_bound(data.keys.cbegin(), data.keys.cend(), key);
    std::optional<qsizetype> best;
    const auto consider = [&](qsizetype index) {
        if (index < 0 || index >= data.keys.size() || std::isnan(data.values[index])) return;
        if (!best || std::abs(data.keys[index] - key) < std::abs(data.keys[*best] - key))
            best = index;
    };
    // The gap entries are NaN: look one further on each side.
    const qsizetype at = after - data.keys.cbegin();
    // A gap entry shares its key with the entry after it, so when at or at - 1 is a gap, the real
    // neighbour lies one further out. consider skips indices out of range and NaN values, and its
    // strict comparison keeps the earlier index on a tie.
    for (const qsizetype index : {at - 2, at - 1, at, at + 1}) consider(index);
    if (!best) return std::nullopt;
    const qsizetype i = *best;
    // A single record reports its value as mean, minimum and maximum, with a count of one.
    if (!data.isBucketed)
        return SpanPlotPoint{data.keys[i], data.values[i], data.values[i], data.values[i], 1};
    return SpanPlotPoint{data.keys[i], data.values[i], data.minimums[i], data.maximums[i],
                         static_cast<std::int64_t>(data.counts[i])};
}

} // namespace takahe::view
