// Draws the trend chart on QCustomPlot: every drawing rebuilds points, series, labels and
// axes, reusing the plottables that already have the right kind.
#include "view/trend_chart.h"

#include "view/chart_bars.h"
#include "view/chart_look.h"
#include "view/chart_value_range.h"
#include "view/qt_text.h"

#include <QMenu>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

namespace takahe::view {

namespace {

// Bars of one point fill this share of the category; grouped bars split it.
constexpr double BarsShare = 0.8;
// The window lays its style check box over the chart's lower right corner; the axis ends
// short of it so that no point and no label hides beneath.
constexpr int StyleBoxClearancePx = 52;
constexpr double EmptyAxisPoints = 1;
constexpr int CategoryTickLengthPx = 4;
// Zooming in stops at this many points across the axis (or all, when there are fewer).
constexpr double FewestShownPoints = 5;

[[nodiscard]] QPen seriesPen(const QColor& colour, int penWidthValue) {
    return QPen(colour, penWidthPx(penWidthValue));
}

} // namespace

TrendChart::TrendChart(QWidget* parent)
    : QWidget(parent), m_plot(new QCustomPlot(this)), m_barsGroup(new QCPBarsGroup(m_plot)),
      m_categoryTicker(QSharedPointer<QCPAxisTickerText>::create()) {
    m_seriesColours.fill(DefaultSeriesColour);
    m_penWidthValues.fill(DefaultPenWidthValue);
    setToolTip(QStringLiteral("graphical value"));
    m_plot->setGeometry(rect());
    // Lines drawn segment by segment: a thick antialiased polyline of a thousand points
    // costs several milliseconds more, for joins that nobody sees at this size.
    m_plot->setPlottingHint(QCP::phFastPolylines);

    // The legend gets a row of its own above the plot, where it covers no data.
    QCPLayoutGrid* layout = m_plot->plotLayout();
    layout->insertRow(0);
    m_plot->axisRect()->insetLayout()->take(m_plot->legend);
    layout->addElement(0, 0, m_plot->legend);
    layout->setRowStretchFactor(0, 0.001);
    m_plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    m_plot->legend->setBorderPen(Qt::NoPen);
    m_plot->legend->setVisible(true);

    m_barsGroup->setSpacingType(QCPBarsGroup::stAbsolute);
    m_barsGroup->setSpacing(0);

    QCPAxis& categoryAxis = *m_plot->xAxis;
    categoryAxis.setTicker(m_categoryTicker);
    categoryAxis.grid()->setVisible(false);
    categoryAxis.setTickLength(0, CategoryTickLengthPx);
    categoryAxis.setRange(0.5, EmptyAxisPoints + 0.5);
    m_plot->axisRect()->setAutoMargins(QCP::msLeft | QCP::msTop | QCP::msBottom);
    m_plot->axisRect()->setMargins(QMargins(0, 0, StyleBoxClearancePx, 0));
    applyChartColours(*m_plot);
    enableExploring();
}

// Only the time axis moves: the value axis always spans the whole drawing's values.
void TrendChart::enableExploring() {
    enableTimeAxisExploring(*m_plot);
    connect(m_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &TrendChart::keepWithinPoints);
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* event) {
        if (event->button() == Qt::LeftButton) showAllPoints();
    });
    m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_plot, &QWidget::customContextMenuRequested, this, &TrendChart::showContextMenu);
}

void TrendChart::keepWithinPoints(const QCPRange& asked) {
    const double points = std::max(static_cast<double>(m_pointLabels.size()), EmptyAxisPoints);
    const QCPRange kept = keptWithin(asked, 0.5, points + 0.5, FewestShownPoints);
    if (kept != asked) {
        const QSignalBlocker quiet(m_plot->xAxis);
        m_plot->xAxis->setRange(kept);
    }
    // Zoomed in, the automatic spacing finds room for more labels.
    placeCategoryLabels();
}

void TrendChart::showAllPoints() {
    const double points = std::max(static_cast<double>(m_pointLabels.size()), EmptyAxisPoints);
    m_plot->xAxis->setRange(0.5, points + 0.5);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendChart::showContextMenu(const QPoint& position) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAttribute(Qt::WA_WindowPropagation);
    for (const ChartFileKind& kind : ChartFileKinds)
        menu->addAction(utf8Text(kind.menuText), this,
                        [this, format = kind.format] { saveAs(format); });
    menu->popup(m_plot->mapToGlobal(position));
}

void TrendChart::setFileChooser(ChartFileChooser chooser) {
    m_chooseFile = std::move(chooser);
}

void TrendChart::saveAs(ChartFileFormat format) {
    const QString path = m_chooseFile(this, format);
    if (!path.isEmpty()) saveTo(path, format);
}

exporting::ExportOutcome TrendChart::saveTo(const QString& path, ChartFileFormat format) {
    const exporting::ExportOutcome outcome = saveChart(*m_plot, path, format, devicePixelRatioF());
    emit saveReported(QString::fromStdString(outcome.statusText));
    return outcome;
}

void TrendChart::showChannel(const QStringList& pointLabels, const ChartSeries& series,
                             ChartStyle style) {
    m_style = style;
    m_penWidthValues[0] = style == ChartStyle::Bar ? BarPenWidthValue : LinePenWidthValue;
    m_labelSpacingSetting = chartLabelSpacing(static_cast<int>(pointLabels.size()));
    rebuild(pointLabels, std::span(&series, 1));
}

void TrendChart::showGroup(const QStringList& pointLabels, const std::vector<ChartSeries>& series) {
    const std::size_t seriesCount = std::min<std::size_t>(series.size(), MaxChartSeries);
    std::copy_n(SeriesColours.begin(), seriesCount, m_seriesColours.begin());
    m_labelSpacingSetting = chartLabelSpacing(static_cast<int>(pointLabels.size()));
    rebuild(pointLabels, std::span(series).first(seriesCount));
}

void TrendChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_plot->setGeometry(rect());
    m_plot->setViewport(m_plot->rect());
    placeCategoryLabels();
    m_plot->replot(QCustomPlot::rpQueuedRefresh);
}

void TrendChart::rebuild(const QStringList& pointLabels, std::span<const ChartSeries> series) {
    // The plot may not have had its resize event yet (a hidden window); lay it out at the
    // size it will have, since the label spacing depends on the axis length.
    m_plot->setGeometry(rect());
    m_plot->setViewport(m_plot->rect());
    followWidgetFont();

    m_pointLabels = pointLabels;
    matchPlottables(static_cast<int>(series.size()));
    for (std::size_t k = 0; k < series.size(); ++k) {
        QCPAbstractPlottable& plottable = *m_plot->plottable(static_cast<int>(k));
        styleSeries(static_cast<int>(k), plottable);
        fillSeries(series[k], plottable);
    }
    fitAxes(series, static_cast<int>(pointLabels.size()));
    placeCategoryLabels();
    // Draw into the plot's buffer now, so a grab right after shows this drawing, and let the
    // screen follow with the window's next paint.
    m_plot->replot(QCustomPlot::rpQueuedRefresh);
}

void TrendChart::matchPlottables(int seriesCount) {
    const bool wantsBars = m_style == ChartStyle::Bar;
    if (m_plot->plottableCount() > 0) {
        const bool hasBars = qobject_cast<QCPBars*>(m_plot->plottable(0)) != nullptr;
        if (hasBars != wantsBars) m_plot->clearPlottables();
    }
    while (m_plot->plottableCount() > seriesCount)
        m_plot->removePlottable(m_plot->plottableCount() - 1);
    while (m_plot->plottableCount() < seriesCount) addPlottable();

    if (!wantsBars) return;
    const bool isGrouped = seriesCount > 1;
    for (int k = 0; k < seriesCount; ++k) {
        auto* bars = qobject_cast<QCPBars*>(m_plot->plottable(k));
        if (!bars) continue;
        bars->setWidth(BarsShare / seriesCount);
        bars->setBarsGroup(isGrouped ? m_barsGroup : nullptr);
    }
}

void TrendChart::addPlottable() {
    if (m_style == ChartStyle::Line)
        m_plot->addGraph()->setLineStyle(QCPGraph::lsLine);
    else
        new ChartBars(m_plot->xAxis, m_plot->yAxis); // registers with and is owned by m_plot
}

void TrendChart::styleSeries(int series, QCPAbstractPlottable& plottable) const {
    const QColor& colour = m_seriesColours[static_cast<std::size_t>(series)];
    plottable.setPen(seriesPen(colour, m_penWidthValues[static_cast<std::size_t>(series)]));
    plottable.setBrush(m_style == ChartStyle::Bar ? QBrush(colour) : QBrush(Qt::NoBrush));
}

void TrendChart::fillSeries(const ChartSeries& series, QCPAbstractPlottable& plottable) const {
    plottable.setName(series.legend);
    const qsizetype pointCount = std::min(series.values.size(), m_pointLabels.size());
    // Points are numbered from 1 and handed over already sorted.
    if (auto* bars = qobject_cast<QCPBars*>(&plottable)) {
        QVector<QCPBarsData> points;
        points.reserve(pointCount);
        for (qsizetype i = 0; i < pointCount; ++i)
            points.append(QCPBarsData(static_cast<double>(i + 1), series.values[i]));
        bars->data()->set(points, true);
    } else if (auto* graph = qobject_cast<QCPGraph*>(&plottable)) {
        QVector<QCPGraphData> points;
        points.reserve(pointCount);
        for (qsizetype i = 0; i < pointCount; ++i)
            points.append(QCPGraphData(static_cast<double>(i + 1), series.values[i]));
        graph->data()->set(points, true);
    }
}

void TrendChart::fitAxes(std::span<const ChartSeries> series, int pointCount) {
    const double shownPoints = pointCount > 0 ? pointCount : EmptyAxisPoints;
    {
        // The labels are placed once the drawing is complete.
        const QSignalBlocker quiet(m_plot->xAxis);
        m_plot->xAxis->setRange(0.5, shownPoints + 0.5);
    }
    ValueBounds bounds;
    for (const ChartSeries& one : series) {
        const qsizetype shown = std::min(one.values.size(), m_pointLabels.size());
        bounds.include(std::span(one.values.constData(), static_cast<std::size_t>(shown)));
    }
    const ValueRange range = bounds.range(m_style == ChartStyle::Bar);
    m_plot->yAxis->setRange(range.lower, range.upper);
}

void TrendChart::placeCategoryLabels() {
    const int pointCount = static_cast<int>(m_pointLabels.size());
    QFont font = this->font();
    LabelPlacement placement;
    if (pointCount > 0) {
        // The axis length depends on the value labels beside it: lay out before measuring.
        QCPLayoutGrid* layout = m_plot->plotLayout();
        layout->update(QCPLayoutElement::upPreparation);
        layout->update(QCPLayoutElement::upMargins);
        layout->update(QCPLayoutElement::upLayout);
        const double shownPoints = std::max(m_plot->xAxis->range().size(), 1.0);
        const double pxPerPoint = static_cast<double>(m_plot->axisRect()->width()) / shownPoints;

        placement = fitCategoryLabels(m_pointLabels, m_labelSpacingSetting, pxPerPoint, font);
    }
    QVector<double> positions;
    QVector<QString> labels;
    for (int i = 0; i < pointCount; i += placement.step) {
        positions.append(i + 1);
        labels.append(m_pointLabels[i]);
    }
    m_categoryTicker->setTicks(positions, labels);
    m_plot->xAxis->setTickLabelFont(font);
    m_plot->xAxis->setTickLabelRotation(placement.rotationDegrees);
}

void TrendChart::followWidgetFont() {
    m_plot->yAxis->setTickLabelFont(font());
    m_plot->legend->setFont(font());
}

ChartStyle TrendChart::style() const {
    if (m_plot->plottableCount() == 0) return m_style;
    return qobject_cast<QCPBars*>(m_plot->plottable(0)) ? ChartStyle::Bar : ChartStyle::Line;
}

int TrendChart::pointCount() const {
    if (m_plot->plottableCount() == 0) return 0;
    return m_plot->plottable(0)->interface1D()->dataCount();
}

int TrendChart::seriesCount() const {
    return m_plot->plottableCount();
}

QString TrendChart::legendText(int series) const {
    if (series < 0 || series >= seriesCount()) return {};
    const QCPAbstractPlottable* plottable = m_plot->plottable(series);
    return m_plot->legend->itemWithPlottable(plottable) ? plottable->name() : QString();
}

QColor TrendChart::seriesColour(int series) const {
    if (series < 0 || series >= seriesCount()) return {};
    const QCPAbstractPlottable* plottable = m_plot->plottable(series);
    return qobject_cast<const QCPBars*>(plottable) ? plottable->brush().color()
                                                   : plottable->pen().color();
}

double TrendChart::value(int series, int point) const {
    if (series < 0 || series >= seriesCount()) return std::numeric_limits<double>::quiet_NaN();
    const QCPPlottableInterface1D* points = m_plot->plottable(series)->interface1D();
    if (point < 0 || point >= points->dataCount()) return std::numeric_limits<double>::quiet_NaN();
    return points->dataMainValue(point);
}

QStringList TrendChart::tickLabels() const {
    QStringList labels(pointCount());
    const auto ticker = m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (!ticker) return labels;
    const QMap<double, QString>& ticks = ticker->ticks();
    for (auto tick = ticks.cbegin(); tick != ticks.cend(); ++tick) {
        const auto point = static_cast<qsizetype>(std::lround(tick.key())) - 1;
        if (point >= 0 && point < labels.size()) labels[point] = tick.value();
    }
    return labels;
}

int TrendChart::labelSpacing() const {
    const auto ticker = m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (!ticker || ticker->ticks().size() < 2) return 1;
    const auto keys = ticker->ticks().keys();
    return static_cast<int>(std::lround(keys[1] - keys[0]));
}

int TrendChart::penWidthValue() const {
    if (m_plot->plottableCount() == 0) return m_penWidthValues[0];
    return penWidthValueOfPx(m_plot->plottable(0)->pen().widthF());
}

} // namespace takahe::view
