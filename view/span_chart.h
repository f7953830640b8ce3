// The trend chart over a span of the archive: one channel or a group on a UTC date axis, every
// record while they fit the pixels, otherwise each series' minimum-maximum band and mean per
// pixel column. Zooming and panning read finer detail for the range in view; a double click
// goes back to the whole span.
#pragma once

#include "archive/archive.h"
#include "view/span_plot_data.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QCustomPlot;
class QMouseEvent;
class QTimer;

namespace takahe::view {

struct SpanSeries {
    int channel = 0;
    QString legend;
};

// What is charted: a caption for the chart's description and one series per channel.
struct SpanSubject {
    QString caption;
    std::vector<SpanSeries> series;
};

// Milliseconds since 1970 UTC, both ends included.
struct SpanRange {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
};

class SpanChart : public QWidget {
    Q_OBJECT
public:
    explicit SpanChart(QWidget* parent = nullptr);

    // Reads subject over range from archive (which must outlive the chart's use of it) and
    // shows all of the range.
    void showSpan(archive::Archive& archive, SpanSubject subject, const SpanRange& range);
    // Reads the range in view again, as the pixels resolve it (after new frames, a resize).
    void refresh();
    // The whole span in view again.
    void showWholeSpan();
    // Lets go of the archive: draws nothing until the next showSpan.
    void clear();
    // Neither zoomed nor panned since the span was shown.
    [[nodiscard]] bool isWholeSpanShown() const;

    // What the drawing shows, for tests and assistive tools.
    [[nodiscard]] const std::vector<SpanPlotData>& plotted() const noexcept { return m_plotted; }
    [[nodiscard]] double visibleFromSeconds() const;
    [[nodiscard]] double visibleToSeconds() const;
    // The text a hover at key (seconds since 1970) shows; empty without data.
    [[nodiscard]] QString hoverText(double key) const;
    [[nodiscard]] QCustomPlot& plot() noexcept { return *m_plot; }

signals:
    // The context menu's "Export span as CSV...".
    void exportAsked();
    // Reading the archive failed: its message.
    void readFailed(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void readVisibleRange();
    void draw(std::vector<SpanPlotData> plotted);
    void describe();
    void showHover(QMouseEvent* event);
    void showContextMenu(const QPoint& position);
    [[nodiscard]] std::size_t pixelColumns() const;

    QCustomPlot* m_plot; // child, owned by Qt
    QTimer* m_readDelay; // child: one read after a burst of wheel steps or drags
    archive::Archive* m_archive = nullptr;
    SpanSubject m_subject;
    // The whole span in seconds.
    double m_spanFrom = 0;
    double m_spanTo = 0;
    std::vector<SpanPlotData> m_plotted;
};

} // namespace takahe::view
