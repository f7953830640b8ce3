/*
 * Runs the window's imports: the three Open dialogs, files named without a dialog, and pages
 * fetched from SatNOGS DB. Every import first empties the channel grid, history and debug log,
 * then hands its files to the reception pipeline with this object as the observer. The pipeline
 * calls beforeFile, audioProgress, audioRead and afterFile around each file. These write the
 * status line, keep one record showing per file through m_fileShowOnce, and collect audio notes
 * and problems. importLastSelection then closes any progress dialog, remembers the folder of the
 * last file, and joins notes, unreadable files, a cancel and skipped lines into one status line.
 */
#include "view/window_import.h"

#include "view/channel_grid.h"
#include "view/channel_selection.h"
#include "view/debug_log.h"
#include "view/qt_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QUrl>
#include <QWidget>
#include <utility>

namespace takahe::view {

WindowImport::WindowImport(context::Context& context, station::ReceptionPipeline& pipeline,
                           const ImportControls& controls, ImportChoosers choosers)
    : m_context(context), m_pipeline(pipeline), m_controls(controls),
      m_choosers(std::move(choosers)) {}

void WindowImport::openKissFiles() {
    openFiles(m_choosers.kissFiles, station::ImportKind::Kiss);
}

void WindowImport::openSatnogsFiles() {
    openFiles(m_choosers.satnogsFiles, station::ImportKind::SatnogsExport);
}

void WindowImport::openAudioFiles() {
    openFiles(m_choosers.audioFiles, station::ImportKind::Audio);
}

void WindowImport::setAudioMode(const std::optional<std::string>& written) {
    // A missing AUDIO_MODE is read as "9600". A name modeOfName does not know still sets G3ruh9600
    // in the pipeline, and the status line then names the written value.
    const auto mode = demodulation::modeOfName(written.value_or(std::string("9600")));
    m_pipeline.setAudioSettings({mode.value_or(demodulation::Mode::G3ruh9600), 0, std::nullopt});
    if (!mode)
        m_controls.statusLine.setText(
            QStringLiteral("AUDIO_MODE of conf.ini is \"%1\"; it must be 9600 or 1200, 9600 in use")
                .arg(utf8Text(*written)));
}

void WindowImport::openFiles(const FileChooser& choose, station::ImportKind kind) {
    prepareImport();
    // The dialog opens in the remembered folder. A cancelled dialog gives no value, so
    // m_lastSelection keeps the previous files and they are imported again. Chosen files all get
    // the menu's kind, whatever their names.
    if (std::optional<std::vector<std::string>> chosen =
            choose(&m_controls.window, m_importFolder.folder()))
        m_lastSelection =
            station::importOrder(std::move(*chosen), [kind](const std::string&) { return kind; });
    // The dialog's own choice stays silent about a file gone before its import.
    importLastSelection(false);
}

void WindowImport::importFiles(std::vector<std::string> utf8Paths) {
    prepareImport();
    // The kind is first guessed from the name, then handed to importKindOfContent, which has the
    // last word from the file's content.
    m_lastSelection = station::importOrder(std::move(utf8Paths), [](const std::string& path) {
        return station::importKindOfContent(path, station::importKindOfName(path));
    });
    importLastSelection(true);
}

void WindowImport::keepImportFolderIn(const QString& settingsFile) {
    m_importFolder = ImportFolderMemory(settingsFile);
}

void WindowImport::prepareImport() {
    // Emptying the history lets record numbering start again at 1, which WindowSink takes as a
    // fresh history whose fullness may be told again.
    m_controls.grid.applyChannelTable();
    m_controls.grid.clearValues();
    m_context.history.clearHistory();
    m_controls.debugLog.clear();
}

// The status line ends with what went wrong, once all are imported: each file's path takes it
// while the file is read.
void WindowImport::importLastSelection(bool isUnreadableShown) {
    const std::vector<station::ImportFile> selection = m_lastSelection;
    // Notes and problems are gathered per import, so an earlier import's audio messages never
    // reach this status line.
    m_audioProblems.clear();
    m_audioNotes.clear();
    const station::ImportSummary summary = m_pipeline.importFiles(selection, *this);
    // The dialog exists only if an audio file ran past 100 ms. It stays open across the files of
    // one import and is closed here, once.
    if (m_progress != nullptr) {
        m_progress->hide();
        m_progress->deleteLater(); // the window owns it until then
    }
    // The folder of the last file in sorted order is the one the next dialog opens in.
    if (!selection.empty()) m_importFolder.rememberFolderOf(selection.back().path);

    QStringList texts = m_audioNotes;
    for (const station::UnreadableFile& file : summary.unreadable) {
        // A problem recorded by audioRead replaces the error code's message. For example, a dialog
        // import skips a vanished file silently, but still names an audio file that could not be
        // decoded.
        const auto problem = m_audioProblems.find(file.path);
        // An audio file chosen in its own dialog that is no audio is told as well: the dialog
        // cannot tell by name.
        if (!isUnreadableShown && problem == m_audioProblems.end()) continue;
        texts.append(
            QStringLiteral("could not read %1: %2")
                .arg(utf8Text(file.path), problem != m_audioProblems.end()
                                              ? utf8Text(problem->second)
                                              : QString::fromStdString(file.error.message())));
    }
    if (summary.isCancelled) texts.append(QStringLiteral("import cancelled"));
    if (summary.firstSkipped)
        texts.append(utf8Text(acquisition::skippedLinesSummary(
            summary.linesSkipped, summary.firstSkipped->path, summary.firstSkipped->line)));
    // With nothing to report, the status line keeps the last file's path set by beforeFile.
    if (!texts.isEmpty()) m_controls.statusLine.setText(texts.join(QStringLiteral("; ")));
}

void WindowImport::beginFetchedFrames() {
    prepareImport();
    // An earlier import's CSV file and report must not be overwritten with the fetched records.
    m_context.inputPath.clear();
}

void WindowImport::importFetchedPage(const uplink::SatnogsDbPage& page) {
    // The page's records are shown once for the whole page, as m_fileShowOnce does for one file.
    const RecordBrowser::ShowOnce showOnce(m_controls.browser);
    m_pipeline.receiveSatnogsDbPage(page);
    m_controls.debugLog.flush();
    selectFirstChannel();
}

bool WindowImport::beforeFile(const station::ImportFile& file) {
    m_controls.statusLine.setText(utf8Text(file.path));
    // Lets the path paint before the file's reading blocks the event loop.
    QCoreApplication::processEvents();
    // Opened here and reset in afterFile, so it spans exactly one file's decoding and the
    // selection of channel 0.
    m_fileShowOnce.emplace(m_controls.browser);
    return true;
}

bool WindowImport::audioProgress(const station::ImportFile& file, std::uint64_t samplesRead,
                                 std::uint64_t samplesTotal) {
    // Each audio file starts its own clock on its first progress call, because audioRead
    // invalidates it.
    if (!m_audioClock.isValid()) m_audioClock.start();
    // Events run a few times a second: often enough for Cancel, rarely enough not to slow the
    // demodulator down.
    if (m_audioClock.elapsed() < 100) return true;
    m_audioClock.restart();
    // Created on the first call past 100 ms, so a file demodulated faster than that never shows a
    // dialog. The range 0 to 1000 holds progress in thousandths.
    if (m_progress == nullptr) {
        m_progress = new QProgressDialog(QStringLiteral("Demodulating %1").arg(utf8Text(file.path)),
                                         QStringLiteral("Cancel"), 0, 1000, &m_controls.window);
        m_progress->setObjectName(QStringLiteral("AudioProgress"));
        m_progress->setWindowTitle(QStringLiteral("Open Audio"));
        m_progress->setWindowModality(Qt::WindowModal);
        // Shown at once, since 100 ms have already passed before it exists.
        m_progress->setMinimumDuration(0);
    }
    m_progress->setLabelText(QStringLiteral("Demodulating %1").arg(utf8Text(file.path)));
    // For example, 3,000,000 of 12,000,000 samples gives 250. std::min caps a read past the total
    // at 1000, and a zero total leaves the bar where it is.
    if (samplesTotal > 0)
        m_progress->setValue(
            static_cast<int>(1000 * std::min(samplesRead, samplesTotal) / samplesTotal));
    QCoreApplication::processEvents();
    // Cancel returns false, which ends the import.
    return !m_progress->wasCanceled();
}

void WindowImport::audioRead(const station::ImportFile& file,
                             const station::AudioFileReport& report) {
    m_audioClock.invalidate();
    // The problem is kept by path so importLastSelection names this file, with these words, even
    // after a dialog import.
    if (report.isUnreadable) {
        m_audioProblems[file.path] = report.problem;
        return;
    }
    // For example, "a.wav: 12 frames (2 repaired)", followed by the report's problem when there is
    // one.
    QString note = QStringLiteral("%1: %2 frames (%3 repaired)")
                       .arg(utf8Text(file.path))
                       .arg(report.frames)
                       .arg(report.repairedFrames);
    if (!report.problem.empty()) note += QStringLiteral(", ") + utf8Text(report.problem);
    m_audioNotes.append(note);
}

bool WindowImport::afterFile(const station::ImportFile& /*file*/, std::error_code /*readError*/) {
    m_controls.debugLog.flush();
    // Channel 0 is selected while the file's ShowOnce is still held. Resetting it afterwards ends
    // that file's single showing.
    selectFirstChannel();
    m_fileShowOnce.reset();
    return true;
}

void WindowImport::selectFirstChannel() {
    m_controls.window.unsetCursor();
    m_controls.grid.selectOption(0);
    {
        // The selection changes under its own scoped ShowOnce, which ends before
        // showPositionRecord shows the record at the browser's position.
        const RecordBrowser::ShowOnce showOnce(m_controls.browser);
        m_controls.selection.select(0);
    }
    m_controls.browser.showPositionRecord();
}

// Only local files with a .kss or .csv suffix (any case), or a name hasAudioFileName accepts, are
// kept. A non-local URL gives an empty path and is dropped. Paths are returned with the platform's
// separators.
std::vector<std::string> WindowImport::droppedFiles(const QMimeData& data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        const QString path = url.toLocalFile();
        const QString suffix = QFileInfo(path).suffix();
        if (!path.isEmpty() && (suffix.compare(QStringLiteral("kss"), Qt::CaseInsensitive) == 0 ||
                                suffix.compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0 ||
                                station::hasAudioFileName(path.toStdString())))
            paths.push_back(QDir::toNativeSeparators(path).toStdString());
    }
    return paths;
}

} // namespace takahe::view
