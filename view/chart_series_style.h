// How the trend chart looks: its ground and ink, the group chart's colour table and the pen
// width scale.
#pragma once

#include <QColor>
#include <array>
#include <cmath>

namespace takahe::view {

inline constexpr int MaxChartSeries = 4;

// Fill of bars, pen of lines, by series; a group chart sets as many as it has series.
inline constexpr std::array<QColor, MaxChartSeries> SeriesColours = {
    QColor(70, 130, 180), QColor(34, 139, 34), QColor(176, 48, 96), QColor(76, 148, 46)};

// Before the first group chart: a dark blue that reads on the light chart background and
// differs from every colour a group chart gives.
inline constexpr QColor DefaultSeriesColour(0, 64, 128);

// The chart's own ground and ink, never the desktop theme's: axes, ticks, labels and legend text
// in ink on the ground, grid lines faint on it.
inline constexpr QColor ChartGround(255, 255, 255);
inline constexpr QColor ChartInk(0, 0, 0);
inline constexpr QColor ChartGrid(200, 200, 200);

// Pen width values of a channel chart on the chart component's own scale.
inline constexpr int BarPenWidthValue = 1;
inline constexpr int LinePenWidthValue = 30;
// A series that no channel chart has set yet.
inline constexpr int DefaultPenWidthValue = BarPenWidthValue;

// The scale is linear: value 1 is a 1 px pen, value 30 a 3 px pen.
inline constexpr double ThinPenPx = 1.0;
inline constexpr double ThickPenPx = 3.0;

[[nodiscard]] constexpr double penWidthPx(int penWidthValue) noexcept {
    const double perValue = (ThickPenPx - ThinPenPx) / (LinePenWidthValue - BarPenWidthValue);
    const double px = ThinPenPx + (penWidthValue - BarPenWidthValue) * perValue;
    return px < ThinPenPx ? ThinPenPx : px;
}

[[nodiscard]] inline int penWidthValueOfPx(double px) noexcept {
    const double valuesPerPx = (LinePenWidthValue - BarPenWidthValue) / (ThickPenPx - ThinPenPx);
    return BarPenWidthValue + static_cast<int>(std::lround((px - ThinPenPx) * valuesPerPx));
}

} // namespace takahe::view
