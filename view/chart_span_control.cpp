/*
 * Switches the chart area between the session's chart and an archive chart laid exactly over it,
 * driven by the span chooser. choose turns the picked span into a time range with rangeOf, which
 * may read the archive's stats or ask the user. It then either commits span and range and redraws,
 * or puts the chooser back on the previous span. Stored frames move a whole-span view forward or
 * just refresh a zoomed one. A replaced archive clears the chart and returns to Session.
 */
#include "view/chart_span_control.h"

#include "station/archive_export.h"
#include "system/utc_time.h"
#include "view/qt_text.h"
#include "view/trend_chart.h"
#include "view/window_archive.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <chrono>

namespace takahe::view {
namespace {

// One day in milliseconds: the range "All" falls back to when the archive has no frame times, and
// the first custom range offered after Session.
constexpr std::int64_t DayMs = 86'400'000;

} // namespace

ChartSpanControl::ChartSpanControl(const SpanControls& controls, WindowArchive& archive,
                                   SpanInputs inputs, QObject* parent)
    : QObject(parent), m_controls(controls), m_archive(archive), m_inputs(std::move(inputs)),
      m_chart(new SpanChart(controls.session.parentWidget())) {
    m_chart->setObjectName(QStringLiteral("SpanChart"));
    m_chart->setAccessibleName(QStringLiteral("Archive chart"));
    m_chart->setFont(controls.session.font());
    m_chart->setGeometry(controls.session.geometry());
    m_chart->hide();
    // The chart frame's height follows the screen; the archive's chart takes the same place.
    controls.session.installEventFilter(this);
    connect(&controls.chooser, &QComboBox::currentIndexChanged, this, &ChartSpanControl::choose);
    connect(m_chart, &SpanChart::exportAsked, this, &ChartSpanControl::exportSpan);
    connect(m_chart, &SpanChart::readFailed, &controls.statusLine, &QLineEdit::setText);
    connect(&archive, &WindowArchive::framesStored, this, &ChartSpanControl::followStoredFrames);
    connect(&archive, &WindowArchive::archiveReplaced, this, [this] {
        m_chart->clear();
        // When the index actually changes, this goes through choose, which hides the archive chart
        // and shows the session chart again.
        m_controls.chooser.setCurrentIndex(static_cast<int>(ChartSpan::Session));
    });
}

void ChartSpanControl::setSubject(SpanSubject subject) {
    m_subject = std::move(subject);
    // Under Session the archive chart is hidden, so nothing is drawn; the subject is still kept
    // for the next span chosen.
    if (m_span != ChartSpan::Session) draw();
}

void ChartSpanControl::choose(int index) {
    // A negative index, as a cleared combo box reports, and any index past the table are ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= ChartSpanTable.size()) return;
    const ChartSpan chosen = ChartSpanTable[static_cast<std::size_t>(index)].span;
    // The signal blocker stops the reset from calling choose again through currentIndexChanged.
    const auto keepChoice = [this] {
        const QSignalBlocker quiet(m_controls.chooser);
        m_controls.chooser.setCurrentIndex(static_cast<int>(m_span));
    };
    // Session needs no archive and no range, so it is handled before either is checked.
    if (chosen == ChartSpan::Session) {
        m_span = chosen;
        m_chart->hide();
        m_controls.session.show();
        return;
    }
    if (m_archive.archive() == nullptr) {
        m_controls.statusLine.setText(m_archive.lineText());
        keepChoice();
        return;
    }
    // m_span and m_range change only after a range is found, so a cancelled or failed choice
    // leaves the old span and chart as they were.
    const std::optional<SpanRange> range = rangeOf(chosen);
    if (!range) {
        keepChoice();
        return;
    }
    m_span = chosen;
    m_range = *range;
    m_controls.session.hide();
    m_chart->show();
    draw();
}

std::optional<SpanRange> ChartSpanControl::rangeOf(ChartSpan span) {
    const std::int64_t now = system::utcNowMs();
    if (span == ChartSpan::All) {
        archive::Archive* archive = m_archive.archive();
        const auto stats = archive->stats();
        if (!stats) {
            m_controls.statusLine.setText(utf8Text(stats.error().message));
            return std::nullopt;
        }
        // An archive with no frames has no first or last time, so "All" shows the last day.
        if (!stats.value().firstMs || !stats.value().lastMs) return SpanRange{now - DayMs, now};
        return SpanRange{*stats.value().firstMs, *stats.value().lastMs};
    }
    if (span == ChartSpan::Custom) {
        // The dialog opens on the last day when coming from Session, else on the range charted
        // now.
        const AskedSpan initial = m_span == ChartSpan::Session
                                      ? AskedSpan{now - DayMs, now}
                                      : AskedSpan{m_range.fromMs, m_range.toMs};
        const std::optional<AskedSpan> asked = m_inputs.askCustomSpan(&m_controls.window, initial);
        // A cancel, a missing end, or a range whose start is not before its end all give nothing.
        if (!asked || !asked->fromMs || !asked->toMs || *asked->fromMs >= *asked->toMs)
            return std::nullopt;
        return SpanRange{*asked->fromMs, *asked->toMs};
    }
    // The static_assert on the table makes the span's value its row index. For example, "Last 7
    // days" is 168 hours, reaching 604,800,000 ms back from now.
    const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(
        ChartSpanTable[static_cast<std::size_t>(span)].length);
    return SpanRange{now - length.count(), now};
}

void ChartSpanControl::draw() {
    // Without an archive nothing is drawn, and the chart keeps what it showed.
    if (archive::Archive* archive = m_archive.archive())
        m_chart->showSpan(*archive, m_subject, m_range);
}

// Every span but a custom one reaches to now (or to the newest frame) and moves on while it is
// shown whole; a zoomed view keeps its range and only reads it again.
void ChartSpanControl::followStoredFrames() {
    if (m_span == ChartSpan::Session) return;
    if (m_span != ChartSpan::Custom && m_chart->isWholeSpanShown()) {
        // If rangeOf fails, the old range is redrawn as it was.
        if (const std::optional<SpanRange> range = rangeOf(m_span)) m_range = *range;
        draw();
        return;
    }
    m_chart->refresh();
}

void ChartSpanControl::exportSpan() {
    archive::Archive* archive = m_archive.archive();
    if (archive == nullptr) return;
    const QString folder = m_inputs.chooseExportFolder(&m_controls.window);
    // An empty folder is a cancel.
    if (folder.isEmpty()) return;
    // The export covers m_range, as the last choose or followStoredFrames set it.
    const station::SpanCsvExport exported =
        station::exportSpanCsv(*archive, std::filesystem::path(folder.toStdU16String()),
                               archive::TimeSpan{m_range.fromMs, m_range.toMs});
    // A non-empty error text is the failure signal, and its message goes to the status line.
    if (!exported.error.empty()) {
        m_controls.statusLine.setText(
            QStringLiteral("could not export the span: %1").arg(utf8Text(exported.error)));
        return;
    }
    m_controls.statusLine.setText(
        QStringLiteral("span exported to %1: %2")
            .arg(QDir::toNativeSeparators(folder), utf8Text(station::spanCsvRowsText(exported))));
}

bool ChartSpanControl::eventFilter(QObject* watched, QEvent* event) {
    // Resizes and moves of the session chart are copied onto the archive chart; the event is still
    // passed on unchanged.
    if (watched == &m_controls.session &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_chart->setGeometry(m_controls.session.geometry());
    return QObject::eventFilter(watched, event);
}

} // namespace takahe::view
