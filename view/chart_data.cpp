/*
 * Copies chart points out of the history for the record numbers 1 through pointCount, one label or
 * one value per number. Each list therefore has exactly pointCount entries, and entry i belongs to
 * record i+1.
 */
#include "view/chart_data.h"

#include "view/qt_text.h"
#include "view/trend_chart.h"

namespace takahe::view {

QStringList chartPointLabels(const decoding::TelemetryHistory& history, decoding::FrameType type,
                             std::size_t pointCount) {
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(pointCount));
    for (std::size_t n = 1; n <= pointCount; ++n) {
        const decoding::TelemetryRecord* record = history.find(type, static_cast<long long>(n));
        // A number with no record still takes a slot, as an empty label, so the labels stay in
        // step with the record numbers.
        labels.append(record ? chartPointLabel(latin1Text(record->rxTimestamp)) : QString());
    }
    return labels;
}

QVector<double> chartPointValues(const decoding::TelemetryHistory& history, int channel,
                                 std::size_t pointCount) {
    const decoding::FrameType type = decoding::owningFrameType(channel);
    QVector<double> values;
    values.reserve(static_cast<qsizetype>(pointCount));
    for (std::size_t n = 1; n <= pointCount; ++n) {
        const decoding::TelemetryRecord* record = history.find(type, static_cast<long long>(n));
        // A missing record plots as 0.0; the channel is both the index into the record's values
        // and, through owningFrameType, the frame type searched.
        values.append(record ? record->values[static_cast<std::size_t>(channel)] : 0.0);
    }
    return values;
}

} // namespace takahe::view
