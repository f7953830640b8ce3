// One channel of the archive as the span chart draws it: keys in seconds since 1970 UTC (the
// date axis's unit) and, where more than ChartGapMs pass without a record, a NaN entry that
// breaks the line, so a pause in reception is drawn as a gap rather than as a straight line.
#pragma once

#include "archive/archive.h"

#include <QVector>
#include <cstdint>
#include <optional>

namespace takahe::view {

inline constexpr std::int64_t ChartGapMs = 30 * 60'000;

struct SpanPlotData {
    bool isBucketed = false;
    QVector<double> keys;     // ascending; a gap's entry shares its key with the record after
    QVector<double> values;   // each record's value, or each bucket's mean
    QVector<double> minimums; // bucketed only: the band's edges
    QVector<double> maximums;
    QVector<double> counts; // bucketed only: the records in each bucket, 0 for a gap
};

[[nodiscard]] SpanPlotData spanPlotData(const archive::ChartData& chart);

// What the pointer is over: the nearest record or bucket to key, none when there is no data.
struct SpanPlotPoint {
    double key = 0;
    double value = 0; // or the mean
    double minimum = 0;
    double maximum = 0;
    std::int64_t count = 1;
};
[[nodiscard]] std::optional<SpanPlotPoint> nearestPlotPoint(const SpanPlotData& data, double key);

} // namespace takahe::view
