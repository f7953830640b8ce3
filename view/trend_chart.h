// The trend chart (MSChart1): a category chart of one or more series over the records.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <vector>

class QCustomPlot;

namespace takahe::view {

enum class ChartStyle { Bar, Line };

struct ChartSeries {
    QString legend;
    QVector<double> values; // one per point, in record order
};

// Each drawing replaces points, labels and series. What a drawing does not set stays as the
// last drawing left it: a channel chart sets the style and series 1's pen width but keeps the
// series colours, a group chart sets the colours but keeps the style.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);

    // One series in the given style (pen width value 1 for bars, 30 for lines).
    void showChannel(const QStringList& pointLabels, const ChartSeries& series, ChartStyle style);
    // Three or four series, coloured from the series colour table, in the current style.
    void showGroup(const QStringList& pointLabels, const std::vector<ChartSeries>& series);

    // What is on show, for tests and the benchmark.
    [[nodiscard]] ChartStyle style() const noexcept { return m_style; }
    [[nodiscard]] int pointCount() const noexcept { return m_pointCount; }
    [[nodiscard]] int seriesCount() const;
    [[nodiscard]] QString legendText(int series) const;
    [[nodiscard]] QColor seriesColour(int series) const;
    [[nodiscard]] double value(int series, int point) const;
    // Labels that carry a tick, by point (0-based); all of them up to 100 points, every D-th above.
    [[nodiscard]] QStringList tickLabels() const;
    [[nodiscard]] int labelSpacing() const noexcept { return m_labelSpacing; }
    [[nodiscard]] int penWidthValue() const noexcept { return m_penWidthValue; }
    [[nodiscard]] QCustomPlot& plot() noexcept { return *m_plot; }

private:
    QCustomPlot* m_plot = nullptr; // child widget, owned by Qt
    ChartStyle m_style = ChartStyle::Bar;
    int m_pointCount = 0;
    int m_labelSpacing = 1;
    int m_penWidthValue = 1;
};

// Every D-th point carries a label above 100 points: D = N / 50, halves to even.
[[nodiscard]] int chartLabelSpacing(int pointCount) noexcept;

// Characters 12 to 19 (1-based) of an RX timestamp: the time of day, or what stands there.
[[nodiscard]] QString chartPointLabel(const QString& rxTimestamp);

} // namespace takahe::view
