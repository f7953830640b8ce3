// The trend chart (MSChart1): a category chart of one or more series over the records.
#pragma once

#include "export/export_commands.h"
#include "view/chart_axis_labels.h"
#include "view/chart_file.h"
#include "view/chart_series_style.h"

#include <QColor>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <array>
#include <span>
#include <vector>

class QCustomPlot;
class QCPAbstractPlottable;
class QCPRange;
class QCPAxisTickerText;
class QCPBarsGroup;

namespace takahe::view {

enum class ChartStyle { Bar, Line };

struct ChartSeries {
    QString legend;
    QVector<double> values; // one per point, in record order
};

// Each drawing replaces points, labels and series, and shows all points again. In between, the
// wheel zooms the time axis, a drag pans it and a double click shows all points; the context
// menu saves the chart as shown. What a drawing does not set stays as the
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

    // What is on show, read back from the plot, for tests and the benchmark.
    [[nodiscard]] ChartStyle style() const;
    [[nodiscard]] int pointCount() const;
    [[nodiscard]] int seriesCount() const;
    [[nodiscard]] QString legendText(int series) const;
    [[nodiscard]] QColor seriesColour(int series) const;
    [[nodiscard]] double value(int series, int point) const;
    // The label of every point as the last drawing gave it, shown or not.
    [[nodiscard]] QStringList pointLabels() const { return m_pointLabels; }
    // By point (0-based): the label where the axis has a tick, empty elsewhere. Above 100 points
    // every D-th point has one; up to 100 the axis leaves out as many as keep the rest clear.
    [[nodiscard]] QStringList tickLabels() const;
    // Points from one tick to the next (1 with fewer than two ticks).
    [[nodiscard]] int labelSpacing() const;
    // Whether the axis chose the spacing itself (up to 100 points) rather than D.
    [[nodiscard]] bool isLabelSpacingAutomatic() const noexcept {
        return m_labelSpacingSetting == AutomaticLabelSpacing;
    }
    // Series 1's pen width on the chart component's scale.
    [[nodiscard]] int penWidthValue() const;
    [[nodiscard]] QCustomPlot& plot() noexcept { return *m_plot; }

    // The time axis back to every point of the last drawing.
    void showAllPoints();

    void setFileChooser(ChartFileChooser chooser);
    // Asks where to save the chart in the format, then saves it there.
    void saveAs(ChartFileFormat format);
    // Writes the chart as shown to path as a whole new file; the outcome is also reported.
    exporting::ExportOutcome saveTo(const QString& path, ChartFileFormat format);

signals:
    // The status line's text after a save: the path and " saved", or "could not write ", the
    // path and the reason.
    void saveReported(const QString& statusText);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild(const QStringList& pointLabels, std::span<const ChartSeries> series);
    void matchPlottables(int seriesCount);
    void addPlottable();
    void styleSeries(int series, QCPAbstractPlottable& plottable) const;
    void fillSeries(const ChartSeries& series, QCPAbstractPlottable& plottable) const;
    void fitAxes(std::span<const ChartSeries> series, int pointCount);
    void placeCategoryLabels();
    void followWidgetFont();
    void enableExploring();
    void keepWithinPoints(const QCPRange& asked);
    void showContextMenu(const QPoint& position);

    QCustomPlot* m_plot = nullptr;       // child widget, owned by Qt
    QCPBarsGroup* m_barsGroup = nullptr; // owned by m_plot
    QSharedPointer<QCPAxisTickerText> m_categoryTicker;
    ChartStyle m_style = ChartStyle::Bar;
    std::array<QColor, MaxChartSeries> m_seriesColours;
    std::array<int, MaxChartSeries> m_penWidthValues;
    QStringList m_pointLabels;
    int m_labelSpacingSetting = AutomaticLabelSpacing;
    ChartFileChooser m_chooseFile = chooseChartFileInDialog;
};

} // namespace takahe::view
