/*
 * Charts archive channels over a time span with QCustomPlot, reading only what the visible range
 * needs at one point per pixel column. showSpan sets the archive, subject and bounds and shows the
 * whole span. Panning or zooming changes the x range, which is clamped to the span and restarts a
 * short single-shot timer whose timeout reads again. draw rebuilds every graph from m_plotted,
 * whose entries match m_subject.series by index, as the legend and hover text rely on. A null
 * m_archive means nothing is charted.
 */
#include "view/span_chart.h"

#include "system/utc_time.h"
#include "view/chart_look.h"
#include "view/chart_series_style.h"
#include "view/qt_text.h"

#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

namespace takahe::view {
namespace {

constexpr double MsPerSecond = 1000.0;
// A span of one instant is shown as this much on each side of it.
constexpr double LoneInstantMarginS = 1800;
// Zooming in stops at this width of time.
constexpr double NarrowestViewS = 10;
// Range changes restart this delay, so a drag that moves the axis many times reads once, 150 ms
// after it stops.
constexpr int ReadDelayMs = 150;
// Band opacity out of 255 for the minimum-to-maximum fill.
constexpr int BandAlpha = 70;
// The fraction of the value extent added on each side.
constexpr double ValueMargin = 0.05;
// Without a layout yet, a read takes as many columns as the form's chart has.
constexpr std::size_t DefaultPixelColumns = 600;

QString utcText(double seconds) {
    // Seconds are rounded to the nearest millisecond before formatting.
    const auto utcMs = static_cast<std::int64_t>(std::llround(seconds * MsPerSecond));
    return utf8Text(system::utcText(system::utcTimeOf(utcMs), system::UtcShape::DateTime));
}

QString valueText(double value) {
    return QString::number(value, 'g', 7);
}

// The lowest and highest value drawn, NaN entries (gaps) left out.
QCPRange valueExtent(const std::vector<SpanPlotData>& plotted) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto take = [&](const QVector<double>& values) {
        for (const double value : values)
            if (!std::isnan(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
    };
    for (const SpanPlotData& data : plotted) {
        take(data.values);
        take(data.minimums);
        take(data.maximums);
    }
    // No value at all, or only gaps, leaves low above high and gives 0 to 1.
    if (low > high) return QCPRange(0, 1);
    // Values 10 to 20 give a margin of 0.5, so 9.5 to 20.5; a single value 4 gives a margin of 4,
    // so 0 to 8, and a single 0 gives -1 to 1.
    const double margin = high > low ? (high - low) * ValueMargin : std::max(std::abs(low), 1.0);
    return QCPRange(low - margin, high + margin);
}

QCPGraph& addGraph(QCustomPlot& plot, const QVector<double>& keys, const QVector<double>& values,
                   const QPen& pen) {
    QCPGraph& graph = *plot.addGraph();
    // Keys are passed as already sorted, so they must ascend.
    graph.setData(keys, values, true);
    graph.setPen(pen);
    return graph;
}

} // namespace

SpanChart::SpanChart(QWidget* parent)
    : QWidget(parent), m_plot(new QCustomPlot(this)), m_readDelay(new QTimer(this)) {
    // The plot fills the widget and is resized with it in resizeEvent.
    m_plot->setGeometry(rect());
    m_plot->setPlottingHint(QCP::phFastPolylines);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm\nyyyy-MM-dd"));
    m_plot->xAxis->setTicker(ticker);
    m_plot->xAxis->setLabel(QStringLiteral("UTC"));
    m_plot->legend->setVisible(true);
    m_plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    applyChartColours(*m_plot);
    enableTimeAxisExploring(*m_plot);
    connect(m_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& asked) {
                // Within the span, never narrower than a few seconds.
                const QCPRange kept = keptWithin(asked, m_spanFrom, m_spanTo, NarrowestViewS);
                if (kept != asked) {
                    // The blocker keeps the corrective setRange from re-entering this handler, and
                    // every change, kept or not, restarts the read delay.
                    const QSignalBlocker quiet(m_plot->xAxis);
                    m_plot->xAxis->setRange(kept);
                }
                m_readDelay->start();
            });
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* event) {
        if (event->button() == Qt::LeftButton) showWholeSpan();
    });
    connect(m_plot, &QCustomPlot::mouseMove, this, &SpanChart::showHover);
    m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_plot, &QWidget::customContextMenuRequested, this, &SpanChart::showContextMenu);
    describe();

    m_readDelay->setSingleShot(true);
    m_readDelay->setInterval(ReadDelayMs);
    connect(m_readDelay, &QTimer::timeout, this, &SpanChart::readVisibleRange);
}

void SpanChart::showSpan(archive::Archive& archive, SpanSubject subject, const SpanRange& range) {
    m_archive = &archive;
    m_subject = std::move(subject);
    // A read still pending for the previous subject is dropped.
    m_readDelay->stop();
    m_spanFrom = static_cast<double>(range.fromMs) / MsPerSecond;
    m_spanTo = static_cast<double>(range.toMs) / MsPerSecond;
    // An instant, or a span under 10 s, becomes a window around it: 10:00:00 alone is shown from
    // 09:30 to 10:30.
    if (m_spanTo - m_spanFrom < NarrowestViewS) {
        m_spanFrom -= LoneInstantMarginS;
        m_spanTo += LoneInstantMarginS;
    }
    showWholeSpan();
}

void SpanChart::showWholeSpan() {
    {
        // Blocked, so the range is set without clamping or a delayed read; the read follows at
        // once below.
        const QSignalBlocker quiet(m_plot->xAxis);
        m_plot->xAxis->setRange(m_spanFrom, m_spanTo);
    }
    readVisibleRange();
}

void SpanChart::clear() {
    // Nulling the archive before drawing nothing makes describe say nothing is charted and stops
    // refresh and resize reads.
    m_readDelay->stop();
    m_archive = nullptr;
    draw({});
}

void SpanChart::refresh() {
    if (m_archive != nullptr) readVisibleRange();
}

bool SpanChart::isWholeSpanShown() const {
    const QCPRange visible = m_plot->xAxis->range();
    return visible.lower <= m_spanFrom && visible.upper >= m_spanTo;
}

double SpanChart::visibleFromSeconds() const {
    return m_plot->xAxis->range().lower;
}

double SpanChart::visibleToSeconds() const {
    return m_plot->xAxis->range().upper;
}

std::size_t SpanChart::pixelColumns() const {
    const int width = m_plot->axisRect()->width();
    // Before layout the axis rect is at most 1 px wide, so reads use the default column count.
    return width > 1 ? static_cast<std::size_t>(width) : DefaultPixelColumns;
}

void SpanChart::readVisibleRange() {
    if (m_archive == nullptr) return;
    const QCPRange visible = m_plot->xAxis->range();
    // Floor and ceil widen the range to whole milliseconds so its edges fall inside it.
    const archive::TimeSpan span{static_cast<std::int64_t>(std::floor(visible.lower * MsPerSecond)),
                                 static_cast<std::int64_t>(std::ceil(visible.upper * MsPerSecond))};
    std::vector<SpanPlotData> plotted;
    for (const SpanSeries& series : m_subject.series) {
        auto read = m_archive->chart(series.channel, span, pixelColumns());
        if (!read) {
            emit readFailed(QString::fromStdString(read.error().message));
            // A failed read still takes its slot as empty data, keeping indices aligned with the
            // series for colour, legend and hover.
            plotted.emplace_back();
            continue;
        }
        plotted.push_back(spanPlotData(read.value()));
    }
    draw(std::move(plotted));
}

void SpanChart::draw(std::vector<SpanPlotData> plotted) {
    m_plotted = std::move(plotted);
    m_plot->clearGraphs();
    for (std::size_t i = 0; i < m_plotted.size(); ++i) {
        const SpanPlotData& series = m_plotted[i];
        // A lone series uses the default colour; otherwise the colour follows the series index.
        const QColor colour = m_plotted.size() == 1 ? DefaultSeriesColour : SeriesColours[i];
        // Bucketed data draws a filled band between the minimum and maximum graphs, kept out of
        // the legend, under the mean line; unbucketed data marks each point with a disc.
        if (series.isBucketed) {
            QColor band = colour;
            band.setAlpha(BandAlpha);
            QCPGraph& minimum = addGraph(*m_plot, series.keys, series.minimums, QPen(band));
            QCPGraph& maximum = addGraph(*m_plot, series.keys, series.maximums, QPen(band));
            maximum.setBrush(QBrush(band));
            maximum.setChannelFillGraph(&minimum);
            minimum.removeFromLegend();
            maximum.removeFromLegend();
        }
        QCPGraph& line = addGraph(*m_plot, series.keys, series.values, QPen(colour, ThinPenPx));
        if (!series.isBucketed)
            line.setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, 3));
        line.setName(m_subject.series[i].legend);
    }
    // The value axis is refitted to the drawn data on each draw.
    m_plot->yAxis->setRange(valueExtent(m_plotted));
    describe();
    // A queued replot lets several draws in one event-loop pass repaint once.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

// Assistive tools read what the picture says: what is charted over which times.
void SpanChart::describe() {
    if (m_archive == nullptr || m_subject.series.empty()) {
        const QString nothing = QStringLiteral("Nothing charted");
        setAccessibleDescription(nothing);
        m_plot->setAccessibleDescription(nothing);
        return;
    }
    QString text =
        QStringLiteral("%1, %2 to %3 UTC")
            .arg(m_subject.caption, utcText(visibleFromSeconds()), utcText(visibleToSeconds()));
    const bool isBucketed =
        std::any_of(m_plotted.begin(), m_plotted.end(),
                    [](const SpanPlotData& series) { return series.isBucketed; });
    if (isBucketed) text += QStringLiteral(", minimum, maximum and mean per pixel column");
    setAccessibleDescription(text);
    m_plot->setAccessibleDescription(text);
}

QString SpanChart::hoverText(double key) const {
    QStringList lines;
    std::optional<double> shownKey;
    for (std::size_t i = 0; i < m_plotted.size(); ++i) {
        const std::optional<SpanPlotPoint> point = nearestPlotPoint(m_plotted[i], key);
        if (!point) continue;
        // The first series with a point near the cursor sets the time at the head of the tooltip.
        if (!shownKey) shownKey = point->key;
        const QString& legend = m_subject.series[i].legend;
        if (!m_plotted[i].isBucketed) {
            lines.append(QStringLiteral("%1: %2").arg(legend, valueText(point->value)));
            continue;
        }
        lines.append(QStringLiteral("%1: mean %2, minimum %3, maximum %4, %5 records")
                         .arg(legend, valueText(point->value), valueText(point->minimum),
                              valueText(point->maximum))
                         .arg(point->count));
    }
    // No point near the cursor in any series gives an empty text, which hides the tooltip.
    if (!shownKey) return {};
    lines.prepend(utcText(*shownKey) + QStringLiteral(" UTC"));
    return lines.join(QLatin1Char('\n'));
}

void SpanChart::showHover(QMouseEvent* event) {
    const QString text = hoverText(m_plot->xAxis->pixelToCoord(event->position().x()));
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event->globalPosition().toPoint(), text, m_plot);
}

void SpanChart::showContextMenu(const QPoint& position) {
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed and takes its font and palette from this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAttribute(Qt::WA_WindowPropagation);
    menu->addAction(QStringLiteral("Export span as CSV..."), this, &SpanChart::exportAsked);
    menu->popup(m_plot->mapToGlobal(position));
}

void SpanChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_plot->setGeometry(rect());
    // More or fewer pixel columns: another reduction of the same range.
    if (m_archive != nullptr) m_readDelay->start();
}

} // namespace takahe::view
