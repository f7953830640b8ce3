// What the session's chart and the archive's chart share: their own colours whatever the
// desktop's theme, and a time axis that the wheel zooms and a drag pans within its data.
#pragma once

class QCustomPlot;
class QCPRange;

namespace takahe::view {

// Ground, axes, ticks, labels, grid and legend in the chart's own colours.
void applyChartColours(QCustomPlot& plot);

// The wheel zooms and a drag pans the time axis (xAxis) only; the value axis stays put.
void enableTimeAxisExploring(QCustomPlot& plot);

// asked, moved and narrowed to lie within lowest..highest and to be no narrower than narrowest
// (or the whole width, when that is narrower).
[[nodiscard]] QCPRange keptWithin(const QCPRange& asked, double lowest, double highest,
                                  double narrowest);

} // namespace takahe::view
