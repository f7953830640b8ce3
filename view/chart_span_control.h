// The span chooser beside the trend chart: "Session" shows the session's chart as it always
// was; any other span shows the archive's chart of the same channel or group over that span in
// its place, kept up to date as frames are stored, with its "Export span as CSV...".
#pragma once

#include "view/archive_dialogs.h"
#include "view/chart_span.h"
#include "view/span_chart.h"

#include <QObject>
#include <optional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace takahe::view {

class TrendChart;
class WindowArchive;

struct SpanControls {
    QWidget& window;
    QComboBox& chooser;    // SpanChooser
    TrendChart& session;   // MSChart1
    QLineEdit& statusLine; // Text4
};

// What a span asks of the user; tests replace them.
struct SpanInputs {
    SpanAsker askCustomSpan = askCustomSpanInDialog;
    FolderChooser chooseExportFolder = chooseExportFolderInDialog;
};

class ChartSpanControl : public QObject {
    Q_OBJECT
public:
    ChartSpanControl(const SpanControls& controls, WindowArchive& archive, SpanInputs inputs,
                     QObject* parent);

    // What the selection charts now; the archive's chart follows it.
    void setSubject(SpanSubject subject);

    [[nodiscard]] ChartSpan span() const noexcept { return m_span; }
    [[nodiscard]] SpanChart& spanChart() noexcept { return *m_chart; }
    // The span charted now (for a span other than "Session").
    [[nodiscard]] const SpanRange& range() const noexcept { return m_range; }

    // The chooser's choice: redraws over the new span.
    void choose(int index);
    void exportSpan();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The span's range now, asking for a custom one; nothing when the user cancelled.
    [[nodiscard]] std::optional<SpanRange> rangeOf(ChartSpan span);
    void draw();
    void followStoredFrames();

    SpanControls m_controls;
    WindowArchive& m_archive;
    SpanInputs m_inputs;
    SpanChart* m_chart; // child of the session chart's parent, over it
    SpanSubject m_subject;
    ChartSpan m_span = ChartSpan::Session;
    SpanRange m_range;
};

} // namespace takahe::view
