// Times the trend chart's drawings of 1000 points at the window's chart size, each followed by a
// render (QWidget::grab), and prints the medians. Runs offscreen unless told otherwise.
#include "view/trend_chart.h"

#include <QApplication>
#include <QDateTime>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using takahe::view::ChartSeries;
using takahe::view::ChartStyle;
using takahe::view::TrendChart;

// Shared by makeLabels and makeSeries, so every series has exactly one value per label.
constexpr int PointCount = 1000;
// The chart is resized to this before it is first shown, so every drawing and grab in the runs
// happens at this size.
constexpr int ChartWidthPx = 705;
constexpr int ChartHeightPx = 305;
// Warm-up runs are not measured; they let first-call work settle before the timed runs start.
constexpr int WarmUpRuns = 20;
constexpr int TimedRuns = 300;

// Labels are ten seconds apart from a fixed start, carry milliseconds and a UTC suffix, and pass
// through chartPointLabel, so every run draws the same label text.
QStringList makeLabels() {
    // Qt::UTC keeps the formatted text the same whatever the machine's local time zone.
    const QDateTime start(QDate(2022, 1, 21), QTime(10, 15, 30, 250), Qt::UTC);
    QStringList labels;
    for (int i = 0; i < PointCount; ++i)
        labels.append(takahe::view::chartPointLabel(
            start.addSecs(10 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
            QStringLiteral(" UTC")));
    return labels;
}

// Values swing 300 either way around 4000 on a sine of period 2π·40 ≈ 251 points, plus a small
// term from 0 to 12; for example, i = 1 and phase 0 give 4000 + 300·sin(0.025) ≈ 4007.5, plus 7919
// % 13 = 2, so about 4009.5.
ChartSeries makeSeries(const QString& legend, double phase) {
    ChartSeries series{.legend = legend, .values = {}};
    for (int i = 0; i < PointCount; ++i)
        series.values.append(4000 + 300 * std::sin(i / 40.0 + phase) + (i * 7919 % 13));
    return series;
}

// Filled in by timeRuns from one set of timed runs, and printed as one line by report.
struct Timing {
    double medianMs;
    double slowestTenthMs; // 90th percentile
    double medianCpuMs;    // this thread's processor time: steadier on a busy machine
};

// CLOCK_THREAD_CPUTIME_ID counts only processor time used by this thread, so waiting does not
// count; for example, tv_sec 2 and tv_nsec 500000 give 2000.5 ms.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Sorts in place, so the caller's vector comes back sorted; it takes element size/2, which for 300
// runs is index 150, the upper of the two middle values.
double median(std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The work of one run may vary with the run number (different data each time, as a live
// frame brings), so nothing can come from a cache that a real drawing would not find.
Timing timeRuns(const std::function<void(int)>& run) {
    // Warm-up runs are numbered 0 to 19 and the timed runs start again at 0, so the nudges keep
    // adding to values that are already changed.
    for (int i = 0; i < WarmUpRuns; ++i) run(i);
    std::vector<double> ms;
    std::vector<double> cpuMs;
    ms.reserve(TimedRuns);
    cpuMs.reserve(TimedRuns);
    for (int i = 0; i < TimedRuns; ++i) {
        // The processor clock is read before the wall clock starts and after it stops, so the
        // processor span encloses the wall span.
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        run(i);
        const std::chrono::duration<double, std::milli> spent =
            std::chrono::steady_clock::now() - start;
        ms.push_back(spent.count());
        cpuMs.push_back(threadCpuMs() - cpuStart);
    }
    // This call also sorts ms, which the 90th-percentile read on the next line depends on.
    const double medianMs = median(ms);
    // With ms already sorted, index 300 · 9 / 10 = 270 is the 90th percentile.
    return {.medianMs = medianMs,
            .slowestTenthMs = ms[ms.size() * 9 / 10],
            .medianCpuMs = median(cpuMs)};
}

// %-52s left-aligns each label in 52 characters, so the number columns of all lines line up.
void report(const char* what, const Timing& timing) {
    std::printf("%-52s median %6.2f ms   p90 %6.2f ms   cpu median %6.2f ms\n", what,
                timing.medianMs, timing.slowestTenthMs, timing.medianCpuMs);
}

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is built on the next line, so the variable must be
    // set before then; a value already set wins, for example to watch the chart on screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QApplication app(argc, argv);

    TrendChart chart;
    chart.resize(ChartWidthPx, ChartHeightPx);
    // Showing the chart and handling the pending events lets it receive its show and resize events
    // before the first run.
    chart.show();
    QApplication::processEvents();

    const QStringList labels = makeLabels();
    ChartSeries single = makeSeries(QStringLiteral("Batt GG Capacity"), 0);
    std::vector<ChartSeries> group = {
        makeSeries(QStringLiteral("Bus4 Curr"), 0), makeSeries(QStringLiteral("Bus3 Curr"), 1),
        makeSeries(QStringLiteral("Bus2 Curr"), 2), makeSeries(QStringLiteral("Bus1 Curr"), 3)};
    // Adds 1 to one value per run, at index run % 1000; for example, run 5 raises values[5], so
    // each drawing gets data that differ from the last.
    const auto nudge = [](ChartSeries& series, int run) { series.values[run % PointCount] += 1; };

    std::printf("Trend chart, %d points, %d x %d px, %d runs after %d warm-up runs\n", PointCount,
                ChartWidthPx, ChartHeightPx, TimedRuns, WarmUpRuns);
    for (const ChartStyle style : {ChartStyle::Bar, ChartStyle::Line}) {
        const bool isBar = style == ChartStyle::Bar;
        report(isBar ? "channel chart, bars: draw" : "channel chart, line: draw",
               timeRuns([&](int run) {
                   nudge(single, run);
                   chart.showChannel(labels, single, style);
               }));
        report(isBar ? "channel chart, bars: draw + grab" : "channel chart, line: draw + grab",
               timeRuns([&](int run) {
                   nudge(single, run);
                   chart.showChannel(labels, single, style);
                   // grab renders the widget into a pixmap, which forces the paint.
                   [[maybe_unused]] const QPixmap shot = chart.grab();
               }));
        report(isBar ? "group chart, 4 series, bars: draw + grab"
                     : "group chart, 4 series, line: draw + grab",
               timeRuns([&](int run) {
                   // Nudging only the first of the four series is enough to change the group's
                   // data on every run.
                   nudge(group[0], run);
                   chart.showGroup(labels, group);
                   [[maybe_unused]] const QPixmap shot = chart.grab();
               }));
    }
    // With no show call, the chart keeps what the loop drew last, the group chart after the Line
    // pass, so this times painting alone.
    report("grab alone (4 series, line)",
           timeRuns([&](int) { [[maybe_unused]] const QPixmap shot = chart.grab(); }));
    report("style switch each run (channel chart): draw + grab", timeRuns([&](int run) {
               nudge(single, run);
               // Even runs draw bars and odd runs draw a line, so the style changes on every run.
               chart.showChannel(labels, single, run % 2 ? ChartStyle::Line : ChartStyle::Bar);
               [[maybe_unused]] const QPixmap shot = chart.grab();
           }));
    report("channel then group chart, bars: both + grab", timeRuns([&](int run) {
               nudge(single, run);
               // Each run switches the chart between the channel and the group content before the
               // grab.
               chart.showChannel(labels, single, ChartStyle::Bar);
               chart.showGroup(labels, group);
               [[maybe_unused]] const QPixmap shot = chart.grab();
           }));
    return 0;
}
