#include "view/trend_chart.h"

#include <qcustomplot.h>

namespace takahe::view {

// TODO(#3): drawing.
TrendChart::TrendChart(QWidget* parent) : QWidget(parent), m_plot(new QCustomPlot(this)) {}
void TrendChart::showChannel(const QStringList&, const ChartSeries&, ChartStyle style) {
    m_style = style;
}
void TrendChart::showGroup(const QStringList&, const std::vector<ChartSeries>&) {}
int TrendChart::seriesCount() const { return 0; }
QString TrendChart::legendText(int) const { return {}; }
QColor TrendChart::seriesColour(int) const { return {}; }
double TrendChart::value(int, int) const { return 0; }
QStringList TrendChart::tickLabels() const { return {}; }
int chartLabelSpacing(int) noexcept { return 1; }
QString chartPointLabel(const QString& rxTimestamp) { return rxTimestamp.mid(11, 8); }

} // namespace takahe::view
