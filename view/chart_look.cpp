/*
 * Gives a QCustomPlot fixed colours and drag and zoom along the time axis only, and keeps a
 * requested time range inside the data's extent. The three functions are independent; each acts
 * only on the plot or range it is given.
 */
#include "view/chart_look.h"

#include "view/chart_series_style.h"

#include <algorithm>
#include <qcustomplot.h>

namespace takahe::view {

void applyChartColours(QCustomPlot& plot) {
    plot.setBackground(QBrush(ChartGround));
    plot.axisRect()->setBackground(QBrush(ChartGround));
    // A pen of width 0 is cosmetic, drawn one pixel wide at any scale.
    const QPen ink(ChartInk, 0, Qt::SolidLine, Qt::SquareCap);
    for (QCPAxis* axis : plot.axisRect()->axes()) {
        axis->setBasePen(ink);
        axis->setTickPen(ink);
        axis->setSubTickPen(ink);
        axis->setTickLabelColor(ChartInk);
        axis->setLabelColor(ChartInk);
        axis->grid()->setPen(QPen(ChartGrid, 0, Qt::DotLine));
        axis->grid()->setZeroLinePen(QPen(ChartGrid, 0, Qt::SolidLine));
    }
    plot.legend->setBrush(QBrush(ChartGround));
    plot.legend->setTextColor(ChartInk);
}

void enableTimeAxisExploring(QCustomPlot& plot) {
    plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    QCPAxisRect& axisRect = *plot.axisRect();
    axisRect.setRangeDrag(Qt::Horizontal);
    axisRect.setRangeZoom(Qt::Horizontal);
    // Passing nullptr as the vertical axis keeps the value axis out of dragging and zooming.
    axisRect.setRangeDragAxes(plot.xAxis, nullptr);
    axisRect.setRangeZoomAxes(plot.xAxis, nullptr);
}

QCPRange keptWithin(const QCPRange& asked, double lowest, double highest, double narrowest) {
    const double whole = highest - lowest;
    // The width is settled first so the lower edge has a valid band to clamp into. For example,
    // with data 0..100, narrowest 10 and asked 95..97: the width becomes 10 and the lower edge is
    // clamped to 90, giving 90..100.
    const double width = std::clamp(asked.size(), std::min(narrowest, whole), whole);
    const double lower = std::clamp(asked.lower, lowest, highest - width);
    return QCPRange(lower, lower + width);
}

} // namespace takahe::view
