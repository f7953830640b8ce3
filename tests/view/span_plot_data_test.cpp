// The span chart's data: a gap of more than 30 minutes without records breaks the line, for
// every record as for buckets (whose gaps run from one bucket's end to the next one's start);
// the hover finds the nearest record or bucket and never a gap.
#include "view/span_plot_data.h"

#include <QTest>
#include <cmath>

namespace takahe::test {

using archive::Bucket;
using archive::ChannelPoint;
using view::spanPlotData;

namespace {

constexpr std::int64_t MinuteMs = 60'000;

// The NaN entries' places in the plotted values.
QList<int> gapPlaces(const view::SpanPlotData& data) {
    QList<int> places;
    for (qsizetype i = 0; i < data.values.size(); ++i)
        if (std::isnan(data.values[i])) places.append(static_cast<int>(i));
    return places;
}

} // namespace

class SpanPlotDataTest : public QObject {
    Q_OBJECT
private slots:
    void recordsBreakOnlyAfterMoreThan30Minutes_data();
    void recordsBreakOnlyAfterMoreThan30Minutes();
    void bucketsBreakWhereBucketsAreMissing();
    void hoverFindsTheNearestRecordAcrossAGap();
};

void SpanPlotDataTest::recordsBreakOnlyAfterMoreThan30Minutes_data() {
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<QList<int>>("gaps");
    QTest::newRow("one pass") << QList<int>{0, 1, 2, 3} << QList<int>{};
    QTest::newRow("exactly 30 minutes apart") << QList<int>{0, 30, 60} << QList<int>{};
    QTest::newRow("31 minutes apart") << QList<int>{0, 31} << QList<int>{1};
    QTest::newRow("two passes") << QList<int>{0, 1, 95, 96, 190} << QList<int>{2, 5};
    QTest::newRow("one record") << QList<int>{7} << QList<int>{};
}

void SpanPlotDataTest::recordsBreakOnlyAfterMoreThan30Minutes() {
    QFETCH(QList<int>, minutes);
    QFETCH(QList<int>, gaps);
    archive::ChartData chart;
    for (const int minute : minutes)
        chart.points.push_back({minute * MinuteMs, static_cast<double>(minute)});
    const view::SpanPlotData data = spanPlotData(chart);
    QVERIFY(!data.isBucketed);
    QCOMPARE(gapPlaces(data), gaps);
    QCOMPARE(data.values.size(), minutes.size() + gaps.size());
    // Seconds on the axis; a gap stands at the key of the record after it.
    QCOMPARE(data.keys.back(), minutes.back() * 60.0);
    for (const int gap : gaps) QCOMPARE(data.keys[gap], data.keys[gap + 1]);
}

void SpanPlotDataTest::bucketsBreakWhereBucketsAreMissing() {
    archive::ChartData chart;
    chart.isBucketed = true;
    chart.buckets.widthMs = 20 * MinuteMs;
    // Buckets 0 and 1 touch; bucket 2 is missing (20 minutes: no gap); 3 to 5 are missing
    // (60 minutes: a gap).
    for (const int index : {0, 1, 3, 7})
        chart.buckets.buckets.push_back(Bucket{index * 20 * MinuteMs, 1.0 * index, 2.0 * index + 1,
                                               1.5 * index + 0.5, index + 1});
    const view::SpanPlotData data = spanPlotData(chart);
    QVERIFY(data.isBucketed);
    QCOMPARE(gapPlaces(data), QList<int>{3});
    QCOMPARE(data.keys[0], 10 * 60.0); // the bucket's middle
    QCOMPARE(data.counts, (QVector<double>{1, 2, 4, 0, 8}));
    QCOMPARE(data.minimums.size(), data.keys.size());
    QCOMPARE(data.maximums[4], 15.0);
}

void SpanPlotDataTest::hoverFindsTheNearestRecordAcrossAGap() {
    archive::ChartData chart;
    chart.points = {ChannelPoint{0, 1.0}, ChannelPoint{60 * MinuteMs, 2.0}};
    const view::SpanPlotData data = spanPlotData(chart);
    QCOMPARE(view::nearestPlotPoint(data, 10 * 60.0)->value, 1.0);
    QCOMPARE(view::nearestPlotPoint(data, 59 * 60.0)->value, 2.0);
    QCOMPARE(view::nearestPlotPoint(data, 1e9)->value, 2.0);
    QVERIFY(!view::nearestPlotPoint(view::SpanPlotData{}, 0).has_value());
}

} // namespace takahe::test

QTEST_MAIN(takahe::test::SpanPlotDataTest)
#include "span_plot_data_test.moc"
