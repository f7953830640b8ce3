// The window with its archive: a month of pass recordings imported and charted over "Last 30
// days" as the month, minimum-maximum bands with gaps between the passes, finer detail when
// zoomed in, "Session" as the old chart; importing the same files again adds no frame; a span's
// CSV files; a custom span asked for and cancelled; a window without an archive, or with a
// file that is not one, works on with its session view.
#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"
#include "decoding/channel_table.h"
#include "decoding/frame_type_table.h"
#include "support/crashed_archive.h"
#include "support/mission_recording.h"
#include "support/qt_bytes.h"
#include "view/chart_span_control.h"
#include "view/main_window.h"
#include "view/span_chart.h"
#include "view/trend_chart.h"
#include "view/window_archive.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>
#include <memory>
#include <qcustomplot.h>

namespace takahe::test {
namespace {

// Each test slot gets, from init, a fresh scratch folder, a start time 29.5 days before now and a
// shown MainWindow whose archive file lives in that folder and whose dialogs are stubbed by
// lambdas reading the fixture's members. Tests write a month of KISS recordings with
// writeMonthOfRecordings, import them through the window, then compare the archive's stats with
// what the span chart plotted, which recordsOf and hasGap count. The chart is driven as a user
// would drive it: by setting the SpanChooser index and selecting channels with Option1_Click.
// m_customAnswer and m_exportFolder must be set before the action that asks for them.
constexpr std::int64_t DayMs = 86'400'000;
constexpr int BatteryVoltage = 51; // an EPS channel: unreg INA Volt
constexpr std::size_t PassesPerDay = 6;
constexpr std::size_t FramesPerPass = 20;
constexpr std::size_t Days = 29;
// 29 days × 6 passes × 20 frames gives 3480 frames, the count every stats check expects after one
// import.
constexpr std::size_t MonthFrames = Days * PassesPerDay * FramesPerPass;

// Assumes the chooser's items are in the same order as the ChartSpan enumerators, so an
// enumerator's value is its combo index.
int spanIndex(view::ChartSpan span) {
    return static_cast<int>(span);
}

// The records a plotted series stands for: its points, or its buckets' counts.
std::int64_t recordsOf(const view::SpanPlotData& data) {
    // Unbucketed data holds one value per record, with NaN standing for a break, so only the
    // non-NaN values are counted.
    if (!data.isBucketed) {
        std::int64_t records = 0;
        for (const double value : data.values) records += std::isnan(value) ? 0 : 1;
        return records;
    }
    // Bucketed data carries each bucket's record count as a double; the casts truncate, which is
    // exact for whole counts.
    std::int64_t records = 0;
    for (const double count : data.counts) records += static_cast<std::int64_t>(count);
    return records;
}

// True when any value is NaN; the tests take that as a break between passes.
bool hasGap(const view::SpanPlotData& data) {
    return std::any_of(data.values.begin(), data.values.end(),
                       [](double value) { return std::isnan(value); });
}

} // namespace

// Qt Test runs init before and cleanup after every private slot, so no test sees another's window,
// archive or files.
class WindowArchiveTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void monthOfRecordingsIsChartedOverLast30Days();
    void sameFilesImportedAgainAddNoFrame();
    void zoomingInReadsEveryRecordOfThePass();
    void spanIsExportedAsTheFourCsvFiles();
    void customSpanIsAskedAndACancelKeepsTheChoice();
    void fixedSpanReachesBackItsLengthFromNow_data();
    void fixedSpanReachesBackItsLengthFromNow();
    void withoutArchiveTheSessionViewWorksOn();
    void fileThatIsNoArchiveIsRefusedAndLeftAlone();
    void archiveKilledInCheckpointOpensWithEveryFrame();

private:
    [[nodiscard]] QString path(const QString& name) const { return m_scratch->filePath(name); }
    void makeWindow();
    // A month of passes back from now, one KISS recording per pass, dated by timestamp frames.
    [[nodiscard]] std::vector<std::string> writeMonthOfRecordings() const;
    void importMonth();
    [[nodiscard]] archive::ArchiveStats stats();
    void choose(view::ChartSpan span);

    // Holds the archive file and the recordings; it is removed only after the window in cleanup.
    std::unique_ptr<QTemporaryDir> m_scratch;
    // Declared before m_window, so it is destroyed after the window that was built on it.
    context::Context m_context;
    // What the stubbed custom-span dialog returns; empty stands for Cancel.
    std::optional<view::AskedSpan> m_customAnswer;
    // Counts how many times the window asked for a custom span.
    int m_customAsks = 0;
    // Returned by the stubbed folder chooser; empty until a test sets it.
    QString m_exportFolder;
    std::unique_ptr<view::MainWindow> m_window;
    // Milliseconds since the epoch at which the recorded month starts.
    std::int64_t m_startMs = 0;
};

void WindowArchiveTest::init() {
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    // Going back 29 days and a further half day puts the whole 29-day month inside "Last 30 days"
    // and ahead of now.
    m_startMs =
        QDateTime::currentMSecsSinceEpoch() - static_cast<std::int64_t>(Days) * DayMs - DayMs / 2;
    m_customAnswer.reset();
    m_customAsks = 0;
    makeWindow();
}

void WindowArchiveTest::cleanup() {
    // The window goes first, so it lets go of the archive file before the scratch folder holding
    // it is deleted.
    m_window.reset();
    m_scratch.reset();
}

void WindowArchiveTest::makeWindow() {
    view::UserInputs inputs;
    // The lambda reads m_customAnswer when it is called, not when it is made, so a test can change
    // the answer between asks.
    inputs.askCustomSpan = [this](QWidget*, const view::AskedSpan&) {
        ++m_customAsks;
        return m_customAnswer;
    };
    inputs.chooseExportFolder = [this](QWidget*) { return m_exportFolder; };
    m_window = std::make_unique<view::MainWindow>(m_context, std::move(inputs));
    // The archive sits in the scratch folder, so every test starts with a new, empty archive.
    m_window->useArchive(path(QStringLiteral("archive.sqlite")).toStdString(), {});
    // Showing the window is needed for the isVisible checks, which are true only when every
    // ancestor is shown.
    m_window->show();
}

std::vector<std::string> WindowArchiveTest::writeMonthOfRecordings() const {
    std::map<std::string, std::vector<std::uint8_t>> recordings;
    // Frames are grouped by their recording name into one byte buffer each, and each frame is
    // preceded by a timestamp frame carrying its receipt time, which is how the archive dates it.
    forEachMissionFrame({.frameCount = MonthFrames,
                         .startMs = static_cast<std::uint64_t>(m_startMs),
                         .framesPerPass = FramesPerPass,
                         .passesPerDay = PassesPerDay},
                        [&recordings](const MissionFrame& frame) {
                            std::vector<std::uint8_t>& bytes = recordings[frame.recording];
                            acquisition::appendKissFrame(
                                bytes, acquisition::numericTimestampFrame(frame.receivedMs));
                            acquisition::appendKissFrame(bytes, frame.frame);
                        });
    std::vector<std::string> paths;
    // Iterating a std::map yields the files in name order.
    for (const auto& [name, bytes] : recordings) {
        const QString file = path(QString::fromStdString(name));
        // qFatal stops the whole run, since later counts mean nothing without the files.
        if (!writeBytes(file, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size()))))
            qFatal("cannot write %s", qPrintable(file));
        paths.push_back(file.toStdString());
    }
    return paths;
}

void WindowArchiveTest::importMonth() {
    m_window->importFiles(writeMonthOfRecordings());
}

// QVERIFY returns from the enclosing function and cannot be used in one that returns a value, so
// failures here abort with qFatal.
archive::ArchiveStats WindowArchiveTest::stats() {
    archive::Archive* store = m_window->archive().archive();
    if (store == nullptr) qFatal("no archive");
    auto read = store->stats();
    if (!read) qFatal("%s", read.error().message.c_str());
    return read.value();
}

void WindowArchiveTest::choose(view::ChartSpan span) {
    // Changing the index emits the combo box's change signals, just as a user's pick would.
    m_window->findChild<QComboBox*>(QStringLiteral("SpanChooser"))
        ->setCurrentIndex(spanIndex(span));
}

void WindowArchiveTest::monthOfRecordingsIsChartedOverLast30Days() {
    importMonth();
    const archive::ArchiveStats held = stats();
    // Every one of the 3480 frames was stored.
    QCOMPARE(held.frames, static_cast<std::int64_t>(MonthFrames));
    m_window->archive().showLine();
    auto& line = *m_window->findChild<QLabel*>(QStringLiteral("ArchiveLine"));
    // The line gives the frame count and the first frame's date, formatted in UTC.
    QVERIFY2(line.text().startsWith(QStringLiteral("Archive: %1 frames, %2 to ")
                                        .arg(MonthFrames)
                                        .arg(QDateTime::fromMSecsSinceEpoch(m_startMs, Qt::UTC)
                                                 .toString(QStringLiteral("yyyy-MM-dd")))),
             qPrintable(line.text()));
    QCOMPARE(line.accessibleDescription(), QStringLiteral("Archive"));

    m_window->Option1_Click(BatteryVoltage);
    auto& session = *m_window->findChild<view::TrendChart*>(QStringLiteral("MSChart1"));
    // Kept so the session chart can be checked as unchanged after the archive chart has been
    // shown.
    const int sessionPoints = session.pointCount();
    choose(view::ChartSpan::Last30Days);
    view::SpanChart& chart = m_window->spanControl().spanChart();
    QVERIFY(chart.isVisible());
    QVERIFY(!session.isVisible());
    // The span chart takes the session chart's exact place.
    QCOMPARE(chart.geometry(), session.geometry());

    // Every EPS record of the month, in bands with gaps between the passes.
    QCOMPARE(chart.plotted().size(), std::size_t{1});
    const view::SpanPlotData& month = chart.plotted().front();
    QVERIFY(month.isBucketed);
    // Summed bucket counts must equal the archive's EPS telemetry frames, so no record is lost in
    // bucketing.
    QCOMPARE(recordsOf(month),
             held.telemetryFrames[decoding::frameTypeSlot(decoding::FrameType::Eps)]);
    QVERIFY(hasGap(month));
    // Keys are seconds and the bounds are milliseconds, hence ×1000: the first key falls within a
    // day of the start and the last within two days of now.
    QVERIFY(month.keys.front() * 1000 < static_cast<double>(m_startMs + DayMs));
    QVERIFY(month.keys.back() * 1000 >
            static_cast<double>(QDateTime::currentMSecsSinceEpoch() - 2 * DayMs));
    const QString description = chart.accessibleDescription();
    QVERIFY2(description.startsWith(QStringLiteral("unreg INA Volt")), qPrintable(description));
    QVERIFY2(description.contains(QStringLiteral(" UTC")), qPrintable(description));
    // Hovering over a bucket shows its record count.
    const QString hover = chart.hoverText(month.keys[month.keys.size() / 2]);
    QVERIFY2(hover.contains(QStringLiteral("records")), qPrintable(hover));

    // Another channel follows the selection; "Session" is the old chart again.
    m_window->Option1_Click(BatteryVoltage + 1);
    // The description follows the newly selected channel.
    QVERIFY(chart.accessibleDescription() != description);
    choose(view::ChartSpan::Session);
    QVERIFY(session.isVisible());
    QVERIFY(!chart.isVisible());
    m_window->Option1_Click(BatteryVoltage);
    // Returning to "Session" leaves the session chart's points untouched.
    QCOMPARE(session.pointCount(), sessionPoints);
}

void WindowArchiveTest::sameFilesImportedAgainAddNoFrame() {
    importMonth();
    const archive::ArchiveStats first = stats();
    importMonth();
    const archive::ArchiveStats second = stats();
    // Both the frame and the reception counts stay put, so a repeat import stores nothing new.
    QCOMPARE(second.frames, first.frames);
    QCOMPARE(second.receptions, first.receptions);
}

void WindowArchiveTest::zoomingInReadsEveryRecordOfThePass() {
    importMonth();
    m_window->Option1_Click(BatteryVoltage);
    choose(view::ChartSpan::Last30Days);
    view::SpanChart& chart = m_window->spanControl().spanChart();
    // The first key of the month's buckets lies at or near the first pass; the zoom spans an hour
    // either side of it.
    const double passStart = chart.plotted().front().keys.front();
    chart.plot().xAxis->setRange(passStart - 3600, passStart + 3600);
    // QTRY_VERIFY runs the event loop and polls until the narrowed range is plotted as raw points
    // instead of buckets.
    QTRY_VERIFY(!chart.plotted().front().isBucketed);
    const view::SpanPlotData& pass = chart.plotted().front();
    QVERIFY(recordsOf(pass) > 0);
    // The narrowed range must hold no more records than one pass's FramesPerPass (20).
    QVERIFY(recordsOf(pass) <= static_cast<std::int64_t>(FramesPerPass));
    QVERIFY(!chart.isWholeSpanShown());
    // Raw points carry no record count in their hover text.
    QVERIFY(!chart.hoverText(passStart).contains(QStringLiteral("records")));

    chart.showWholeSpan();
    QVERIFY(chart.isWholeSpanShown());
    QVERIFY(chart.plotted().front().isBucketed);
}

void WindowArchiveTest::spanIsExportedAsTheFourCsvFiles() {
    importMonth();
    m_window->Option1_Click(BatteryVoltage);
    choose(view::ChartSpan::All);
    m_exportFolder = path(QStringLiteral("span"));
    // Emitting the signal does what the chart's export request does; the folder comes from
    // m_exportFolder via the stub.
    emit m_window->spanControl().spanChart().exportAsked();
    const archive::ArchiveStats held = stats();
    // One CSV per frame type, named from the frame-type table, each checked against the archive's
    // count for that type.
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder) {
        QFile file(QDir(m_exportFolder)
                       .filePath(QString::fromLatin1(decoding::frameTypeRow(type).csvFileName)));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArrayList lines = file.readAll().split('\n');
        // The header, a row per frame, and the empty rest after the last line end.
        QCOMPARE(lines.size() - 2, held.telemetryFrames[decoding::frameTypeSlot(type)]);
    }
    const QString status = m_window->findChild<QLineEdit*>(QStringLiteral("Text4"))->text();
    // The status field reports where the span went.
    QVERIFY2(status.startsWith(QStringLiteral("span exported to ")), qPrintable(status));
}

void WindowArchiveTest::customSpanIsAskedAndACancelKeepsTheChoice() {
    importMonth();
    m_window->Option1_Click(BatteryVoltage);
    auto& chooser = *m_window->findChild<QComboBox*>(QStringLiteral("SpanChooser"));
    choose(view::ChartSpan::Last7Days);
    // With m_customAnswer empty the ask counts as a cancel, and the chooser falls back to the span
    // chosen before it.
    choose(view::ChartSpan::Custom);
    QCOMPARE(m_customAsks, 1);
    QCOMPARE(chooser.currentIndex(), spanIndex(view::ChartSpan::Last7Days));

    // Answers with the first day of the month, so the next ask succeeds.
    m_customAnswer = view::AskedSpan{m_startMs, m_startMs + DayMs};
    choose(view::ChartSpan::Custom);
    QCOMPARE(chooser.currentIndex(), spanIndex(view::ChartSpan::Custom));
    QCOMPARE(m_window->spanControl().range().fromMs, m_startMs);
    QCOMPARE(m_window->spanControl().range().toMs, m_startMs + DayMs);
    const view::SpanPlotData& day = m_window->spanControl().spanChart().plotted().front();
    QVERIFY(recordsOf(day) > 0);
    // The last plotted key, in seconds, does not pass the asked end.
    QVERIFY(day.keys.back() * 1000 <= static_cast<double>(m_startMs + DayMs));
}

void WindowArchiveTest::fixedSpanReachesBackItsLengthFromNow_data() {
    QTest::addColumn<view::ChartSpan>("span");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::int64_t>("hours");
    QTest::newRow("day") << view::ChartSpan::Last24Hours << QStringLiteral("Last 24 hours")
                         << std::int64_t{24};
    QTest::newRow("week") << view::ChartSpan::Last7Days << QStringLiteral("Last 7 days")
                          << std::int64_t{7 * 24};
    QTest::newRow("month") << view::ChartSpan::Last30Days << QStringLiteral("Last 30 days")
                           << std::int64_t{30 * 24};
}

void WindowArchiveTest::fixedSpanReachesBackItsLengthFromNow() {
    QFETCH(view::ChartSpan, span);
    QFETCH(QString, text);
    QFETCH(std::int64_t, hours);
    auto& chooser = *m_window->findChild<QComboBox*>(QStringLiteral("SpanChooser"));
    QCOMPARE(chooser.itemText(spanIndex(span)), text);
    // Reading the clock on both sides of the choice brackets the "now" the window used as the
    // span's end.
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    choose(span);
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
    const view::SpanRange& range = m_window->spanControl().range();
    QVERIFY(range.toMs >= before && range.toMs <= after);
    // The length is exact, for example 24 × 3,600,000 = 86,400,000 ms for "Last 24 hours".
    QCOMPARE(range.toMs - range.fromMs, hours * 3'600'000);
}

void WindowArchiveTest::withoutArchiveTheSessionViewWorksOn() {
    // An archive's chart on show lets go of it when the archive goes.
    choose(view::ChartSpan::Last24Hours);
    QVERIFY(m_window->spanControl().spanChart().isVisible());
    // No path, only a reason, which the archive line then shows after "No archive: ".
    m_window->useArchive(std::nullopt, QStringLiteral("ARCHIVE=NO in conf.ini"));
    QVERIFY(!m_window->spanControl().spanChart().isVisible());
    auto& line = *m_window->findChild<QLabel*>(QStringLiteral("ArchiveLine"));
    QCOMPARE(line.text(), QStringLiteral("No archive: ARCHIVE=NO in conf.ini"));
    importMonth();
    // Imports still fill the session view's value box for channel 51.
    QVERIFY(!m_window->findChild<QLineEdit*>(QStringLiteral("Text1(51)"))->text().isEmpty());
    choose(view::ChartSpan::Last24Hours);
    auto& chooser = *m_window->findChild<QComboBox*>(QStringLiteral("SpanChooser"));
    // Without an archive, choosing a span leaves the chooser on "Session".
    QCOMPARE(chooser.currentIndex(), spanIndex(view::ChartSpan::Session));
    // The status field shows the same reason as the archive line.
    QCOMPARE(m_window->findChild<QLineEdit*>(QStringLiteral("Text4"))->text(), line.text());
    QVERIFY(!QFile::exists(path(QStringLiteral("archive.sqlite"))) ||
            m_window->archive().archive() == nullptr);
}

void WindowArchiveTest::fileThatIsNoArchiveIsRefusedAndLeftAlone() {
    const QString file = path(QStringLiteral("notes.sqlite"));
    const QByteArray notes("these are the station's notes, not an archive\n");
    QVERIFY(writeBytes(file, notes));
    // A file that is not an archive is offered as the archive path.
    m_window->useArchive(file.toStdString(), {});
    auto& line = *m_window->findChild<QLabel*>(QStringLiteral("ArchiveLine"));
    QVERIFY2(line.text().startsWith(QStringLiteral("No archive: ")) && line.text().contains(file),
             qPrintable(line.text()));
    importMonth();
    QVERIFY(!m_window->findChild<QLineEdit*>(QStringLiteral("Text1(51)"))->text().isEmpty());
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The refused file's bytes are unchanged.
    QCOMPARE(kept.readAll(), notes);
}

// A power cut inside a checkpoint leaves the file shorter than its header says; its log makes it
// whole, and the window opens it with every committed frame and stores more.
void WindowArchiveTest::archiveKilledInCheckpointOpensWithEveryFrame() {
    const std::filesystem::path file = path(QStringLiteral("crashed.sqlite")).toStdString();
    // The helper runs the given executable to write 3000 frames into the file and kills it in a
    // checkpoint; problem is empty when that worked.
    const CrashedArchive crashed =
        archiveKilledInCheckpoint(TAKAHE_CHECKPOINT_CRASH_EXE, file, 3000);
    QVERIFY2(crashed.problem.empty(), crashed.problem.c_str());
    m_window->useArchive(file, {});
    auto& line = *m_window->findChild<QLabel*>(QStringLiteral("ArchiveLine"));
    // All 3000 committed frames are found on opening.
    QVERIFY2(line.text().startsWith(QStringLiteral("Archive: 3000 frames")),
             qPrintable(line.text()));
    importMonth();
    // The month imported afterwards is stored on top of the recovered frames.
    QCOMPARE(stats().frames, static_cast<std::int64_t>(3000 + MonthFrames));
    // Checks the whole archive; the result holds the problems found, and an empty list means none.
    const auto problems = m_window->archive().archive()->check(archive::CheckScope::Every);
    QVERIFY(problems);
    QCOMPARE(problems.value(), std::vector<std::string>{});
}

} // namespace takahe::test

QTEST_MAIN(takahe::test::WindowArchiveTest)
#include "window_archive_test.moc"
