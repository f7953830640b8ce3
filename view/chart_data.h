// What a chart drawing copies out of the history: one label and one value per record 1..N.
// A fresh copy every drawing; nothing is cached between drawings.
#pragma once

#include "decoding/frame_type.h"
#include "decoding/telemetry_history.h"

#include <QStringList>
#include <QVector>
#include <cstddef>

namespace takahe::view {

// The time of day from each record's RX timestamp.
[[nodiscard]] QStringList chartPointLabels(const decoding::TelemetryHistory& history,
                                           decoding::FrameType type, std::size_t pointCount);

[[nodiscard]] QVector<double> chartPointValues(const decoding::TelemetryHistory& history,
                                               int channel, std::size_t pointCount);

} // namespace takahe::view
