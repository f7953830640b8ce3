// The trend chart: points, series, legend, colours, style, category labels and their spacing,
// read back from the plot the chart draws.
#include "view/chart_axis_labels.h"
#include "view/chart_series_style.h"
#include "view/chart_value_range.h"
#include "view/trend_chart.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFontMetricsF>
#include <QMenu>
#include <QPolygonF>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>
#include <cmath>
#include <memory>
#include <qcustomplot.h>
#include <vector>

namespace takahe::test {

using namespace takahe::view;

namespace {

// At 15 twips to a pixel, 10575 / 15 = 705 and 4575 / 15 = 305; every chart the tests build uses
// this size, so pixel-based checks match the window's layout.
constexpr int ChartWidthPx = 705; // the window's chart, 10575 x 4575 twips
constexpr int ChartHeightPx = 305;

// RX timestamps as a text timestamp frame gives them, 7 s apart, cut as the window cuts them.
QStringList timestampLabels(int count) {
    // The milliseconds and the " UTC" suffix are there so that chartPointLabel has to cut them
    // off; i = 2 gives 10:15:44.250, which becomes "10:15:44".
    const QDateTime start(QDate(2022, 1, 21), QTime(10, 15, 30, 250), Qt::UTC);
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels.append(chartPointLabel(
            start.addSecs(7 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
            QStringLiteral(" UTC")));
    // One label per point, in point order; tests compare these lists with pointLabels() and
    // tickLabels().
    return labels;
}

// Values are first, first + step, first + 2·step and so on, so a test can work out any point's
// expected value as first + step · i.
ChartSeries rampSeries(const QString& legend, int count, double first, double step) {
    ChartSeries series{.legend = legend, .values = {}};
    for (int i = 0; i < count; ++i) series.values.append(first + step * i);
    return series;
}

// The four ramps differ in sign, direction and step size, so a colour or value given to the wrong
// series shows up; for example, Bus2 at 125 points runs from 300 down to 300 − 2·124 = 52.
std::vector<ChartSeries> busCurrents(int count) {
    return {rampSeries(QStringLiteral("Bus4 Curr"), count, 10, 1),
            rampSeries(QStringLiteral("Bus3 Curr"), count, -20, 0.5),
            rampSeries(QStringLiteral("Bus2 Curr"), count, 300, -2),
            rampSeries(QStringLiteral("Bus1 Curr"), count, 0.25, 0.125)};
}

// Only resized, not shown; tests that need a real layout or painted pixels call show() themselves.
std::unique_ptr<TrendChart> makeChart() {
    auto chart = std::make_unique<TrendChart>();
    chart->resize(ChartWidthPx, ChartHeightPx);
    return chart;
}

// Where a category label's ink lies: QCustomPlot centres an upright label on its tick, and a
// label turned counter-clockwise ends at its tick, centred across the text.
QPolygonF labelInk(const QString& text, const QFont& font, double tickPx, double rotation) {
    // The transform below places the text's tight ink box, which is measured from the baseline
    // origin, the way the axis draws the label, so neighbouring polygons can be tested for
    // overlap.
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(text);
    const double advance = metrics.horizontalAdvance(text);
    // The distance from the baseline to the middle of the line height; shifting by it puts the
    // text's vertical middle on the tick's line, which centres a turned label across its text.
    const double baselineFromMiddle = metrics.ascent() - metrics.height() / 2;
    QTransform place;
    place.translate(tickPx, 0);
    // The rotation is applied about the tick, so the offsets that follow are measured along and
    // across the text.
    place.rotate(rotation);
    // The comparison is exact: −0.0 == 0 is true, so negative zero counts as upright and is
    // centred on the tick rather than ending at it.
    place.translate(rotation == 0 ? -advance / 2 : -advance, baselineFromMiddle);
    return place.map(QPolygonF(ink));
}

} // namespace

// Each private slot is one test case, and each slot ending in _data supplies the rows that the
// slot of the same name, without the suffix, fetches with QFETCH.
class TrendChartTest : public QObject {
    Q_OBJECT

private slots:
    // Label spacing and point labels.
    void labelSpacingFollowsPointCount_data();
    void labelSpacingFollowsPointCount();
    void pointLabelIsTimeOfDay_data();
    void pointLabelIsTimeOfDay();
    void labelPitchKeepsLabelsApart_data();
    void labelPitchKeepsLabelsApart();

    // Value axis range.
    void valueRangeHoldsTheData_data();
    void valueRangeHoldsTheData();

    // Channel and group charts.
    void channelChartInBars();
    void channelChartInLines();
    void groupChartColoursAndValues_data();
    void groupChartColoursAndValues();
    void fixedSpacingAbove100Points_data();
    void fixedSpacingAbove100Points();
    void groupChartKeepsLineStyle();
    void channelChartKeepsGroupColour();
    void emptyGroupChartShowsEmptyAxes();
    void rebuildReusesPlottablesOfTheSameKind();
    void legendStandsClearOfTheData();
    void barsStandWhereTheirValuesAre_data();
    void barsStandWhereTheirValuesAre();

    // Category labels on screen.
    void labelsNeverOverlap_data();
    void labelsNeverOverlap();

    // Exploring: the time axis zooms and pans within the points, the value axis stays.
    void wheelZoomsTheTimeAxisOnly_data();
    void wheelZoomsTheTimeAxisOnly();
    void dragPansWithinThePoints_data();
    void dragPansWithinThePoints();
    void doubleClickShowsAllPoints();
    void newDrawingShowsAllPoints();
    void zoomedInLabelsFollowTheirSpacingRule_data();
    void zoomedInLabelsFollowTheirSpacingRule();

    // Saving from the context menu.
    void contextMenuSavesTheChart_data();
    void contextMenuSavesTheChart();
    void failedSaveIsReported();
    void cancelledSaveWritesNothing();
};

// Up to 100 points the spacing is automatic. Above that, the rows match pointCount / 50 rounded
// half to even: 125 / 50 = 2.5 becomes 2, 175 / 50 = 3.5 becomes 4, 225 / 50 = 4.5 becomes 4, and
// 1000 / 50 = 20.
void TrendChartTest::labelSpacingFollowsPointCount_data() {
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<int>("spacing");
    QTest::newRow("none") << 0 << AutomaticLabelSpacing;
    QTest::newRow("one") << 1 << AutomaticLabelSpacing;
    QTest::newRow("100 automatic") << 100 << AutomaticLabelSpacing;
    // 101 / 50 = 2.02 rounds to 2, so fixed spacing starts at 2, not at 1.
    QTest::newRow("101") << 101 << 2;
    QTest::newRow("124") << 124 << 2;
    QTest::newRow("125 half to even 2") << 125 << 2;
    QTest::newRow("126") << 126 << 3;
    QTest::newRow("150 exact") << 150 << 3;
    QTest::newRow("175 half to even 4") << 175 << 4;
    QTest::newRow("225 half to even 4") << 225 << 4;
    QTest::newRow("1000") << 1000 << 20;
}

void TrendChartTest::labelSpacingFollowsPointCount() {
    QFETCH(int, pointCount);
    QFETCH(int, spacing);
    QCOMPARE(chartLabelSpacing(pointCount), spacing);
}

// The rows match the eight characters from index 11, the time of day after "yyyy-MM-dd ". A
// shorter time is kept as it stands, and a string of 11 characters or fewer gives an empty label.
void TrendChartTest::pointLabelIsTimeOfDay_data() {
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("label");
    QTest::newRow("text frame") << "2022-01-21 10:15:30.250 UTC"
                                << "10:15:30";
    QTest::newRow("stream") << "2022-01-21 10:15:30.250"
                            << "10:15:30";
    QTest::newRow("cut in the time") << "2022-01-21 10:1"
                                     << "10:1";
    // The string ends exactly where the time would begin, so nothing is left to take.
    QTest::newRow("11 characters") << "2022-01-21 "
                                   << "";
    QTest::newRow("date only") << "2022-01-21"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TrendChartTest::pointLabelIsTimeOfDay() {
    QFETCH(QString, timestamp);
    QFETCH(QString, label);
    QCOMPARE(chartPointLabel(timestamp), label);
}

// An upright label needs its length along the axis plus the gap; a turned label needs its
// thickness plus the gap, divided by the sine of the angle. At −45° that is (8 + gap) · √2.
void TrendChartTest::labelPitchKeepsLabelsApart_data() {
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("pitch");
    const LabelInkSize ink{.alongText = 40, .acrossText = 8};
    QTest::newRow("upright: along the text") << 0.0 << ink.alongText + LabelGapPx;
    // Negative zero must be treated like zero and not as a turned label.
    QTest::newRow("upright the other way") << -0.0 << ink.alongText + LabelGapPx;
    QTest::newRow("vertical: across the text") << -90.0 << ink.acrossText + LabelGapPx;
    QTest::newRow("slanted") << -45.0 << (ink.acrossText + LabelGapPx) * std::sqrt(2.0);
}

void TrendChartTest::labelPitchKeepsLabelsApart() {
    QFETCH(double, rotation);
    QFETCH(double, pitch);
    const LabelInkSize ink{.alongText = 40, .acrossText = 8};
    // The tolerance allows for floating-point rounding in the slanted case.
    QVERIFY(std::abs(labelPitchPx(ink, rotation) - pitch) < 1e-9);
}

// The rows match 5% padding on each side. For a line, 10..30 spans 20, so 1 is added to each end.
// Bars close to zero keep zero as one end and pad only the far end: 0..30 gets 1.5 added. Flat
// data is padded by 5% of its value: 5 ± 0.25.
void TrendChartTest::valueRangeHoldsTheData_data() {
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<bool>("isBar");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("line fits the data") << QVector<double>{10, 30, 20} << false << 9.0 << 31.0;
    QTest::newRow("bars near zero stand on it")
        << QVector<double>{10, 30, 20} << true << 0.0 << 31.5;
    QTest::newRow("bars far from zero fit the data")
        << QVector<double>{7900, 8100} << true << 7890.0 << 8110.0;
    QTest::newRow("negative bars hang from zero")
        << QVector<double>{-10, -30} << true << -31.5 << 0.0;
    QTest::newRow("bars across zero") << QVector<double>{-10, 10} << true << -11.0 << 11.0;
    // With zero spread, the padding comes from the value itself, so the range never collapses to a
    // point.
    QTest::newRow("flat data") << QVector<double>{5, 5} << false << 4.75 << 5.25;
    // Zero gives zero padding by either rule, so the rows expect a fixed ±1.
    QTest::newRow("all zero") << QVector<double>{0, 0} << true << -1.0 << 1.0;
    // With no values at all, the range is 0..1.
    QTest::newRow("no data") << QVector<double>{} << false << 0.0 << 1.0;
    // The NaN is skipped, and the range is the same as for 10..30 alone.
    QTest::newRow("not finite left out") << QVector<double>{nan, 10, 30} << false << 9.0 << 31.0;
}

void TrendChartTest::valueRangeHoldsTheData() {
    QFETCH(QVector<double>, values);
    QFETCH(bool, isBar);
    QFETCH(double, lower);
    QFETCH(double, upper);
    ValueBounds bounds;
    // The QVector is handed over as a span over its own storage, so include reads the values in
    // place.
    bounds.include(std::span(values.constData(), static_cast<std::size_t>(values.size())));
    const ValueRange range = bounds.range(isBar);
    QCOMPARE(range.lower, lower);
    QCOMPARE(range.upper, upper);
}

// One series drawn as bars: one plottable, one legend entry, a 1.0 pen, and values read back
// exactly as they were passed in.
void TrendChartTest::channelChartInBars() {
    const auto chart = makeChart();
    const QStringList labels = timestampLabels(80);
    const ChartSeries uptime = rampSeries(QStringLiteral("Uptime"), 80, 1000, 60);
    chart->showChannel(labels, uptime, ChartStyle::Bar);

    QCOMPARE(chart->style(), ChartStyle::Bar);
    QCOMPARE(chart->pointCount(), 80);
    QCOMPARE(chart->seriesCount(), 1);
    QCOMPARE(chart->legendText(0), QStringLiteral("Uptime"));
    QCOMPARE(chart->plot().legend->itemCount(), 1);
    QCOMPARE(chart->penWidthValue(), BarPenWidthValue);
    QCOMPARE(chart->plot().plottable(0)->pen().widthF(), 1.0);
    QVERIFY(qobject_cast<QCPBars*>(chart->plot().plottable(0)));
    QCOMPARE(chart->value(0, 0), 1000.0);
    QCOMPARE(chart->value(0, 79), 1000.0 + 79 * 60);
    QCOMPARE(chart->pointLabels(), labels);
    QCOMPARE(chart->pointLabels().first(), QStringLiteral("10:15:30"));

    QVERIFY(chart->isLabelSpacingAutomatic());
    const QStringList ticks = chart->tickLabels();
    QCOMPARE(ticks.size(), 80);
    QCOMPARE(ticks.first(), labels.first());
    const int step = chart->labelSpacing();
    // Every step-th tick, counting from point 0, carries its point's label; all others are blank
    // strings, so the list is always as long as the point count.
    for (int i = 0; i < 80; ++i) QCOMPARE(ticks[i], i % step == 0 ? labels[i] : QString());
}

void TrendChartTest::channelChartInLines() {
    const auto chart = makeChart();
    const QStringList labels = timestampLabels(80);
    const ChartSeries uptime = rampSeries(QStringLiteral("Uptime"), 80, 1000, 60);
    // The bar chart is drawn first, so the line chart has to replace the bars with a graph, not
    // add a second series.
    chart->showChannel(labels, uptime, ChartStyle::Bar);
    chart->showChannel(labels, uptime, ChartStyle::Line);

    QCOMPARE(chart->style(), ChartStyle::Line);
    QCOMPARE(chart->seriesCount(), 1);
    QCOMPARE(chart->pointCount(), 80);
    QCOMPARE(chart->penWidthValue(), LinePenWidthValue);
    // Lines are drawn with a 3.0 pen, against 1.0 for bars.
    QCOMPARE(chart->plot().plottable(0)->pen().widthF(), 3.0);
    QVERIFY(qobject_cast<QCPGraph*>(chart->plot().plottable(0)));
    QCOMPARE(chart->plot().legend->itemCount(), 1);
    QCOMPARE(chart->legendText(0), QStringLiteral("Uptime"));
    QCOMPARE(chart->value(0, 79), 1000.0 + 79 * 60);
}

void TrendChartTest::groupChartColoursAndValues_data() {
    QTest::addColumn<int>("seriesCount");
    QTest::addColumn<bool>("isLine");
    QTest::newRow("four bars") << 4 << false;
    QTest::newRow("three bars") << 3 << false;
    QTest::newRow("four lines") << 4 << true;
    QTest::newRow("three lines") << 3 << true;
}

void TrendChartTest::groupChartColoursAndValues() {
    QFETCH(int, seriesCount);
    QFETCH(bool, isLine);
    const auto chart = makeChart();
    // 125 points gives the fixed spacing of 2, so group charts are checked above the automatic
    // limit too.
    const QStringList labels = timestampLabels(125);
    // Showing a line channel first puts the chart in line style, and showGroup keeps that style
    // (see groupChartKeepsLineStyle); without this step the group would be drawn as bars.
    if (isLine)
        chart->showChannel(labels, rampSeries(QStringLiteral("Bus4 Curr"), 125, 0, 1),
                           ChartStyle::Line);
    std::vector<ChartSeries> group = busCurrents(125);
    // Shrinking the vector keeps the first seriesCount series, so series k must get
    // SeriesColours[k] whatever the count.
    group.resize(static_cast<std::size_t>(seriesCount));
    chart->showGroup(labels, group);

    QCOMPARE(chart->seriesCount(), seriesCount);
    QCOMPARE(chart->pointCount(), 125);
    QCOMPARE(chart->plot().legend->itemCount(), seriesCount);
    for (int k = 0; k < seriesCount; ++k) {
        const auto series = static_cast<std::size_t>(k);
        QCOMPARE(chart->seriesColour(k), SeriesColours[series]);
        QCOMPARE(chart->legendText(k), group[series].legend);
        QCOMPARE(chart->value(k, 0), group[series].values[0]);
        QCOMPARE(chart->value(k, 124), group[series].values[124]);
    }
    if (isLine) return;
    // Side by side: one group, each bar an equal share of the category.
    const auto* first = qobject_cast<QCPBars*>(chart->plot().plottable(0));
    QVERIFY(first && first->barsGroup());
    QCOMPARE(first->barsGroup()->size(), seriesCount);
    for (int k = 0; k < seriesCount; ++k) {
        const auto* bars = qobject_cast<QCPBars*>(chart->plot().plottable(k));
        QVERIFY(bars);
        QCOMPARE(first->barsGroup()->bars(k), bars);
        // Side by side, the bars split 0.8 of a category equally: four series give 0.2 each, three
        // give about 0.267.
        QCOMPARE(bars->width(), 0.8 / seriesCount);
    }
}

void TrendChartTest::fixedSpacingAbove100Points_data() {
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<int>("spacing");
    QTest::newRow("101") << 101 << 2;
    QTest::newRow("125") << 125 << 2;
    QTest::newRow("126") << 126 << 3;
    QTest::newRow("175") << 175 << 4;
    QTest::newRow("1000") << 1000 << 20;
}

void TrendChartTest::fixedSpacingAbove100Points() {
    QFETCH(int, pointCount);
    QFETCH(int, spacing);
    const auto chart = makeChart();
    const QStringList labels = timestampLabels(pointCount);
    // No style is passed, so this relies on the chart's starting style. Only the spacing and ticks
    // are checked here.
    chart->showGroup(labels, busCurrents(pointCount));

    QVERIFY(!chart->isLabelSpacingAutomatic());
    QCOMPARE(chart->labelSpacing(), spacing);
    const QStringList ticks = chart->tickLabels();
    QCOMPARE(ticks.size(), pointCount);
    for (int i = 0; i < pointCount; ++i)
        QCOMPARE(ticks[i], i % spacing == 0 ? labels[i] : QString());
}

void TrendChartTest::groupChartKeepsLineStyle() {
    const auto chart = makeChart();
    const QStringList labels = timestampLabels(60);
    // The earlier channel chart's line style must carry over to the group, with all four
    // plottables as graphs.
    chart->showChannel(labels, rampSeries(QStringLiteral("Bus2 Curr"), 60, 0, 1), ChartStyle::Line);
    chart->showGroup(labels, busCurrents(60));

    QCOMPARE(chart->style(), ChartStyle::Line);
    QCOMPARE(chart->penWidthValue(), LinePenWidthValue);
    for (int k = 0; k < 4; ++k) QVERIFY(qobject_cast<QCPGraph*>(chart->plot().plottable(k)));
}

void TrendChartTest::channelChartKeepsGroupColour() {
    const auto chart = makeChart();
    const QStringList labels = timestampLabels(30);
    const ChartSeries single = rampSeries(QStringLiteral("Bus4 Curr"), 30, 0, 1);
    chart->showChannel(labels, single, ChartStyle::Bar);
    // A first chart with no group before it uses the default colour.
    QCOMPARE(chart->seriesColour(0), DefaultSeriesColour);

    // After a group, the next single-series chart keeps the colour it had as the group's first
    // series, in both line and bar style.
    chart->showGroup(labels, busCurrents(30));
    chart->showChannel(labels, single, ChartStyle::Line);
    QCOMPARE(chart->seriesColour(0), QColor(70, 130, 180));
    chart->showChannel(labels, single, ChartStyle::Bar);
    QCOMPARE(chart->seriesColour(0), QColor(70, 130, 180));
    // Drawing one series after four must drop the extra plottables and their legend entries.
    QCOMPARE(chart->seriesCount(), 1);
    QCOMPARE(chart->plot().legend->itemCount(), 1);
}

void TrendChartTest::emptyGroupChartShowsEmptyAxes() {
    const auto chart = makeChart();
    chart->showChannel(timestampLabels(50), rampSeries(QStringLiteral("Status"), 50, 1, 1),
                       ChartStyle::Bar);
    // busCurrents(0) gives four empty series, and resize keeps three, so the legend has entries
    // even though there are no points.
    std::vector<ChartSeries> group = busCurrents(0);
    group.resize(3);
    chart->showGroup({}, group);

    QCOMPARE(chart->pointCount(), 0);
    QCOMPARE(chart->seriesCount(), 3);
    QVERIFY(chart->tickLabels().isEmpty());
    QCOMPARE(chart->legendText(2), group[2].legend);
    // Even with no values, the value axis must get a finite, non-empty range, or drawing could
    // fail.
    const QCPRange values = chart->plot().yAxis->range();
    QVERIFY(std::isfinite(values.lower) && std::isfinite(values.upper));
    QVERIFY(values.upper > values.lower);
    // Grabbing forces a paint, which checks that an empty chart can be drawn.
    QVERIFY(!chart->grab().isNull());
}

void TrendChartTest::rebuildReusesPlottablesOfTheSameKind() {
    const auto chart = makeChart();
    const QStringList labels = timestampLabels(40);
    const ChartSeries single = rampSeries(QStringLiteral("Bus4 Curr"), 40, 0, 1);
    chart->showChannel(labels, single, ChartStyle::Bar);
    // Only the pointer is kept; the comparisons after showGroup and the second showChannel check
    // that the same bar object stays at index 0.
    const QCPAbstractPlottable* first = chart->plot().plottable(0);
    chart->showGroup(labels, busCurrents(40));
    QCOMPARE(chart->plot().plottable(0), first);
    chart->showChannel(labels, single, ChartStyle::Bar);
    QCOMPARE(chart->plot().plottable(0), first);
    // The grouped bars gave up their group: a lone bar takes the whole share again.
    const auto* bars = qobject_cast<const QCPBars*>(first);
    QVERIFY(bars);
    QVERIFY(!bars->barsGroup());
    QCOMPARE(bars->width(), 0.8);
    QCOMPARE(chart->plot().legend->itemCount(), 1);
}

void TrendChartTest::legendStandsClearOfTheData() {
    const auto chart = makeChart();
    // The legend and axis rectangle get their real geometry only once the widget is laid out.
    chart->show();
    chart->showGroup(timestampLabels(100), busCurrents(100));
    const QRect legend = chart->plot().legend->outerRect();
    const QRect data = chart->plot().axisRect()->rect();
    QVERIFY(legend.isValid());
    QVERIFY2(!legend.intersects(data), "the legend covers the plotted data");
}

void TrendChartTest::barsStandWhereTheirValuesAre_data() {
    QTest::addColumn<int>("seriesCount");
    QTest::addColumn<int>("pointCount");
    QTest::newRow("one series") << 1 << 80;
    QTest::newRow("three side by side") << 3 << 30;
    QTest::newRow("four side by side") << 4 << 30;
}

void TrendChartTest::barsStandWhereTheirValuesAre() {
    QFETCH(int, seriesCount);
    QFETCH(int, pointCount);
    const auto chart = makeChart();
    chart->show();
    const QStringList labels = timestampLabels(pointCount);
    std::vector<ChartSeries> series;
    for (int k = 0; k < seriesCount; ++k)
        series.push_back(rampSeries(QStringLiteral("S%1").arg(k), pointCount, 100 + 20 * k, 1));
    if (seriesCount == 1)
        chart->showChannel(labels, series[0], ChartStyle::Bar);
    else
        chart->showGroup(labels, series);

    // The grab paints the chart, and the checks below read bar colours from these pixels.
    const QImage shown = chart->grab().toImage();
    const QCPAxis& valueAxis = *chart->plot().yAxis;
    const int axisBottomPx = chart->plot().axisRect()->bottom();
    for (int k = 0; k < seriesCount; ++k) {
        const auto* bars = qobject_cast<QCPBars*>(chart->plot().plottable(k));
        QVERIFY(bars);
        const QColor colour = chart->seriesColour(k);
        for (int point = 0; point < pointCount; ++point) {
            // Just below the bar's top, and just above the axis it stands on.
            const QPointF top = bars->dataPixelPosition(point);
            QCOMPARE(top.y(),
                     valueAxis.coordToPixel(series[static_cast<std::size_t>(k)].values[point]));
            const int x = static_cast<int>(std::lround(top.x()));
            // The pixels 2 px inside each end of the bar must have the series colour, which shows
            // that the bar fills the whole span from the axis to its value.
            for (const int y : {static_cast<int>(std::lround(top.y())) + 2, axisBottomPx - 2})
                QVERIFY2(shown.pixelColor(x, y) == colour,
                         qPrintable(QStringLiteral("series %1, point %2: no bar at %3, %4")
                                        .arg(k + 1)
                                        .arg(point + 1)
                                        .arg(x)
                                        .arg(y)));
        }
    }
}

void TrendChartTest::labelsNeverOverlap_data() {
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<double>("fontPoints");
    QTest::addColumn<bool>("isShown");
    // 8.25 pt is the window's font. The rows go from a few points up to well above 100, and also
    // use a larger font, so both automatic and fixed spacing must keep labels apart.
    QTest::newRow("5, window font") << 5 << 8.25 << true;
    QTest::newRow("12, window font") << 12 << 8.25 << true;
    QTest::newRow("30, window font") << 30 << 8.25 << true;
    QTest::newRow("80, window font") << 80 << 8.25 << true;
    QTest::newRow("100, window font") << 100 << 8.25 << true;
    // Not shown: the chart must work out its spacing from its set size, without a real layout.
    QTest::newRow("100, window font, hidden") << 100 << 8.25 << false;
    QTest::newRow("100, large font") << 100 << 14.0 << true;
    QTest::newRow("101, window font") << 101 << 8.25 << true;
    QTest::newRow("125, window font") << 125 << 8.25 << true;
    QTest::newRow("126, window font") << 126 << 8.25 << true;
    QTest::newRow("1000, window font") << 1000 << 8.25 << true;
    QTest::newRow("1000, large font") << 1000 << 14.0 << true;
}

void TrendChartTest::labelsNeverOverlap() {
    QFETCH(int, pointCount);
    QFETCH(double, fontPoints);
    QFETCH(bool, isShown);
    const auto chart = makeChart();
    // The font is set before any data is drawn, so the spacing must be worked out with this font.
    QFont font = chart->font();
    font.setPointSizeF(fontPoints);
    chart->setFont(font);
    // A window lays out its chart before it first shows it.
    if (isShown) chart->show();
    chart->showChannel(timestampLabels(pointCount),
                       rampSeries(QStringLiteral("Uptime"), pointCount, 0, 1), ChartStyle::Bar);

    // labelInk measures from the widget's own edges, so the plot must fill the chart without an
    // offset.
    QCOMPARE(chart->plot().viewport(), chart->rect()); // the plot fills the chart
    const QCPAxis& axis = *chart->plot().xAxis;
    const auto ticker = axis.ticker().dynamicCast<QCPAxisTickerText>();
    QVERIFY(ticker);
    // Only the ticks the text ticker really has are checked. Blank labels are left out of this
    // map, and the loop walks the rest in key order.
    const QMap<double, QString>& ticks = ticker->ticks();
    QVERIFY(!ticks.isEmpty());
    QPolygonF previous;
    for (auto tick = ticks.cbegin(); tick != ticks.cend(); ++tick) {
        const QPolygonF ink = labelInk(tick.value(), axis.tickLabelFont(),
                                       axis.coordToPixel(tick.key()), axis.tickLabelRotation());
        // Each label is compared with the one just before it; since the keys are in order, that is
        // enough to show that no two labels overlap.
        QVERIFY2(previous.isEmpty() || !previous.intersects(ink),
                 qPrintable(
                     QStringLiteral("label at point %1 overlaps the one before").arg(tick.key())));
        previous = ink;
    }

    // Nor are they sparser than they need be: one label fewer skipped would not fit even
    // standing upright on the axis.
    const int step = chart->labelSpacing();
    // Fixed spacing follows the point count and not the room available, and a step of 1 cannot get
    // any denser, so neither case has a tighter spacing to try.
    if (!chart->isLabelSpacingAutomatic() || step == 1) return;
    // The pixel distance of one step fewer. For example, with step 3 and 4 px between points, the
    // next label would come 2 · 4 = 8 px away.
    const double closerPx = (step - 1) * (axis.coordToPixel(2) - axis.coordToPixel(1));
    const QString& label = ticks.first();
    const QPolygonF here = labelInk(label, axis.tickLabelFont(), 0, -90);
    const QPolygonF there = labelInk(label, axis.tickLabelFont(), closerPx, -90);
    const QRectF between = here.boundingRect().united(there.boundingRect());
    // Two labels (−90°) that far apart either overlap or leave less than the gap between them.
    // This shows that step − 1 would not fit, so the step is the smallest that works.
    QVERIFY2(here.intersects(there) ||
                 between.width() - here.boundingRect().width() - there.boundingRect().width() <
                     LabelGapPx,
             "the axis leaves out more labels than it must");
}

namespace {

// A chart on screen with points 1..pointCount drawn as bars.
std::unique_ptr<TrendChart> shownChart(int pointCount) {
    // Points have values 100, 105, 110 and so on, drawn as bars, so the value axis never starts at
    // zero.
    auto chart = makeChart();
    chart->show();
    // Returns null when the window never appears; each caller checks this with QVERIFY before
    // going on.
    if (!QTest::qWaitForWindowExposed(chart.get())) return nullptr;
    chart->showChannel(timestampLabels(pointCount),
                       rampSeries(QStringLiteral("Uptime"), pointCount, 100, 5), ChartStyle::Bar);
    return chart;
}

QPoint plotCentre(TrendChart& chart) {
    return chart.plot().axisRect()->rect().center();
}

void turnWheel(TrendChart& chart, int notches) {
    const QPointF at = plotCentre(chart);
    // 120 units of angle delta is one wheel notch; positive notches zoom in, as the rows of
    // wheelZoomsTheTimeAxisOnly expect.
    QWheelEvent wheel(at, chart.plot().mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&chart.plot(), &wheel);
}

void drag(TrendChart& chart, int byPx) {
    QCustomPlot& plot = chart.plot();
    const QPointF from = plotCentre(chart);
    // The 40 px of vertical movement would pan the value axis if that axis were draggable; tests
    // check it stays where it was.
    const QPointF to = from + QPointF(byPx, 40); // the vertical part must move nothing
    const auto send = [&plot](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, plot.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&plot, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A move halfway there comes before the final move, so the drag goes through a move in between
    // rather than jumping straight to its end.
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

QCPRange timeRange(TrendChart& chart) {
    return chart.plot().xAxis->range();
}

// Points sit at keys 1..pointCount, so the full view has half a category of margin at each end:
// 200 points give 0.5..200.5. The comparison is exact.
bool isFullView(TrendChart& chart, int pointCount) {
    const QCPRange range = timeRange(chart);
    return range.lower == 0.5 && range.upper == pointCount + 0.5;
}

} // namespace

void TrendChartTest::wheelZoomsTheTimeAxisOnly_data() {
    QTest::addColumn<int>("notches");
    QTest::addColumn<bool>("isZoomedIn");
    QTest::newRow("in") << 3 << true;
    // Zooming out from the full view must stop at all 200 points, not show empty space beyond
    // them.
    QTest::newRow("out stops at all points") << -3 << false;
    // Sixty notches would zoom far in, but the view must still show at least 5 points.
    QTest::newRow("far in stops at a few points") << 60 << true;
}

void TrendChartTest::wheelZoomsTheTimeAxisOnly() {
    QFETCH(int, notches);
    QFETCH(bool, isZoomedIn);
    const auto chart = shownChart(200);
    QVERIFY(chart);
    const QCPRange values = chart->plot().yAxis->range();
    turnWheel(*chart, notches);
    const QCPRange shown = timeRange(*chart);
    QCOMPARE(shown.size() < 200, isZoomedIn);
    // Zooming must never show keys outside the points.
    QVERIFY(shown.lower >= 0.5 && shown.upper <= 200.5);
    QVERIFY(shown.size() >= 5);
    QCOMPARE(chart->plot().yAxis->range(), values);
}

void TrendChartTest::dragPansWithinThePoints_data() {
    QTest::addColumn<int>("byPx");
    QTest::newRow("towards later points") << -150;
    QTest::newRow("towards earlier points") << 150;
    QTest::newRow("beyond the last point") << -5000;
    QTest::newRow("beyond the first point") << 5000;
}

void TrendChartTest::dragPansWithinThePoints() {
    QFETCH(int, byPx);
    const auto chart = shownChart(200);
    QVERIFY(chart);
    // The chart is zoomed in first; at the full view there would be nothing to pan to.
    turnWheel(*chart, 5);
    const QCPRange zoomed = timeRange(*chart);
    const QCPRange values = chart->plot().yAxis->range();
    drag(*chart, byPx);
    const QCPRange panned = timeRange(*chart);
    // Panning moves the view but keeps its width, even when a drag of 5000 px stops at the first
    // or last point.
    QCOMPARE(panned.size(), zoomed.size());
    QVERIFY(panned.lower >= 0.5 && panned.upper <= 200.5);
    // Dragging to the left brings later points in, as on a map.
    QVERIFY(byPx < 0 ? panned.lower > zoomed.lower : panned.lower < zoomed.lower);
    QCOMPARE(chart->plot().yAxis->range(), values);
}

void TrendChartTest::doubleClickShowsAllPoints() {
    const auto chart = shownChart(200);
    QVERIFY(chart);
    turnWheel(*chart, 4);
    drag(*chart, -100);
    QVERIFY(!isFullView(*chart, 200));
    QTest::mouseDClick(&chart->plot(), Qt::LeftButton, Qt::NoModifier, plotCentre(*chart));
    QVERIFY(isFullView(*chart, 200));
    // After resetting, the spacing is back to the full-view value: 200 / 50 = 4.
    QCOMPARE(chart->labelSpacing(), 4);
}

// A new selection, a live frame or the style box draw anew, and every drawing shows all points.
void TrendChartTest::newDrawingShowsAllPoints() {
    const auto chart = shownChart(200);
    QVERIFY(chart);
    turnWheel(*chart, 4);
    chart->showChannel(timestampLabels(201), rampSeries(QStringLiteral("Uptime"), 201, 1, 1),
                       ChartStyle::Line);
    QVERIFY(isFullView(*chart, 201));
    turnWheel(*chart, 4);
    chart->showGroup(timestampLabels(150), busCurrents(150));
    QVERIFY(isFullView(*chart, 150));
    QCOMPARE(chart->labelSpacing(), 3);
}

void TrendChartTest::zoomedInLabelsFollowTheirSpacingRule_data() {
    QTest::addColumn<int>("pointCount");
    QTest::newRow("automatic spacing") << 100;
    QTest::newRow("every D-th point") << 1000;
}

// Up to 100 points the axis finds room for more labels once zoomed in; above, every D-th point
// keeps its label whatever is shown.
void TrendChartTest::zoomedInLabelsFollowTheirSpacingRule() {
    QFETCH(int, pointCount);
    const auto chart = shownChart(pointCount);
    QVERIFY(chart);
    // The spacing at the full view, before zooming, is kept to compare with the spacing after
    // zooming in.
    const int fullSpacing = chart->labelSpacing();
    turnWheel(*chart, 8);
    if (chart->isLabelSpacingAutomatic())
        QVERIFY(chart->labelSpacing() < fullSpacing);
    else
        QCOMPARE(chart->labelSpacing(), chartLabelSpacing(pointCount));
    // However far it zooms, point 0 keeps its label as the first tick.
    QCOMPARE(chart->tickLabels().first(), chart->pointLabels().first());
}

void TrendChartTest::contextMenuSavesTheChart_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("menuText");
    QTest::addColumn<QByteArray>("fileStart");
    // fileStart holds the bytes each format's files begin with, and the saved file is checked
    // against them.
    QTest::newRow("PNG") << int(ChartFileFormat::Png) << "Save as PNG..."
                         << QByteArray("\x89PNG\r\n\x1a\n");
    QTest::newRow("PDF") << int(ChartFileFormat::Pdf) << "Save as PDF..." << QByteArray("%PDF-");
}

void TrendChartTest::contextMenuSavesTheChart() {
    QFETCH(int, format);
    QFETCH(QString, menuText);
    QFETCH(QByteArray, fileStart);
    // The temporary folder is deleted along with its files when the test ends.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The name has no extension, so the check at the end shows that the file is written under
    // exactly the chosen path.
    const QString path = folder.filePath(QStringLiteral("chart file"));
    const auto chart = shownChart(120);
    QVERIFY(chart);
    // Zooming in before saving lets the PNG comparison show that the saved image is the current
    // view, not the full view.
    turnWheel(*chart, 2);
    QList<ChartFileFormat> asked;
    // This replaces the file dialog. It records each format asked for, so the test can check the
    // chooser was called once with the right format.
    chart->setFileChooser([&](QWidget*, ChartFileFormat chosen) {
        asked.append(chosen);
        return path;
    });
    QSignalSpy reports(chart.get(), &TrendChart::saveReported);

    // The context menu event goes to the plot widget, where the chart is expected to open its
    // menu.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, plotCentre(*chart),
                                chart->plot().mapToGlobal(plotCentre(*chart)));
    QCoreApplication::sendEvent(&chart->plot(), &menuEvent);
    // The menu is looked up as a child of the chart, so the chart must give it the chart as
    // parent.
    auto* menu = chart->findChild<QMenu*>();
    QVERIFY(menu != nullptr);
    QStringList texts;
    for (const QAction* action : menu->actions()) texts.append(action->text());
    QCOMPARE(texts,
             (QStringList{QStringLiteral("Save as PNG..."), QStringLiteral("Save as PDF...")}));
    // The action is picked by its text, so the row's menuText chooses the format.
    menu->actions().at(texts.indexOf(menuText))->trigger();

    QCOMPARE(asked, QList<ChartFileFormat>{ChartFileFormat(format)});
    QCOMPARE(reports.size(), 1);
    // The report's first argument is the message text: the path followed by " saved".
    QCOMPARE(reports.first().first().toString(), path + QStringLiteral(" saved"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(fileStart));
    if (ChartFileFormat(format) == ChartFileFormat::Png) {
        // The chart as shown, zoomed in, at the size it has on the screen.
        const QImage saved(path, "PNG");
        // A PNG is saved at the chart's pixel size times the device pixel ratio, matching what the
        // plot renders on screen.
        QCOMPARE(saved.size(), chart->plot().size() * chart->devicePixelRatio());
        // The format is converted first, so the comparison is of pixels, not of how the image is
        // stored.
        QCOMPARE(saved, chart->plot().toPixmap().toImage().convertToFormat(saved.format()));
    }
    // The folder must hold exactly the one file, with no temporary or renamed copies.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("chart file")});
}

void TrendChartTest::failedSaveIsReported() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The "missing" subfolder does not exist, so the write fails.
    const QString path = folder.filePath(QStringLiteral("missing/chart.png"));
    const auto chart = shownChart(20);
    QVERIFY(chart);
    chart->setFileChooser([&](QWidget*, ChartFileFormat) { return path; });
    QSignalSpy reports(chart.get(), &TrendChart::saveReported);
    chart->saveAs(ChartFileFormat::Png);
    QCOMPARE(reports.size(), 1);
    const QString text = reports.first().first().toString();
    QVERIFY2(text.startsWith(QStringLiteral("could not write ") + path + QStringLiteral(": ")),
             qPrintable(text));
    // The message must contain a reason after "could not write <path>: ", not end with the colon.
    QVERIFY(!text.endsWith(QStringLiteral(": ")));
    QVERIFY(!QFile::exists(path));
}

void TrendChartTest::cancelledSaveWritesNothing() {
    const auto chart = shownChart(20);
    QVERIFY(chart);
    // An empty path stands for a cancelled dialog: no file is written and no report is sent.
    chart->setFileChooser([](QWidget*, ChartFileFormat) { return QString(); });
    QSignalSpy reports(chart.get(), &TrendChart::saveReported);
    chart->saveAs(ChartFileFormat::Pdf);
    QVERIFY(reports.isEmpty());
}

} // namespace takahe::test

// QTEST_MAIN creates the application object that the widgets need and runs each private slot as a
// test.
QTEST_MAIN(takahe::test::TrendChartTest)
#include "trend_chart_test.moc"
