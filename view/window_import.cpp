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
#include <QUrl>
#include <QWidget>
#include <utility>

namespace takahe::view {

WindowImport::WindowImport(context::Context& context, station::ReceptionPipeline& pipeline,
                           const ImportControls& controls, FileChooser chooseKissFiles,
                           FileChooser chooseSatnogsFiles)
    : m_context(context), m_pipeline(pipeline), m_controls(controls),
      m_chooseKissFiles(std::move(chooseKissFiles)),
      m_chooseSatnogsFiles(std::move(chooseSatnogsFiles)) {}

void WindowImport::openKissFiles() {
    openFiles(m_chooseKissFiles, station::ImportKind::Kiss);
}

void WindowImport::openSatnogsFiles() {
    openFiles(m_chooseSatnogsFiles, station::ImportKind::SatnogsExport);
}

void WindowImport::openFiles(const FileChooser& choose, station::ImportKind kind) {
    prepareImport();
    if (std::optional<std::vector<std::string>> chosen =
            choose(&m_controls.window, m_importFolder.folder()))
        m_lastSelection =
            station::importOrder(std::move(*chosen), [kind](const std::string&) { return kind; });
    // The dialog's own choice stays silent about a file gone before its import.
    importLastSelection(false);
}

void WindowImport::importFiles(std::vector<std::string> utf8Paths) {
    prepareImport();
    m_lastSelection = station::importOrder(std::move(utf8Paths), [](const std::string& path) {
        return station::importKindOfName(path);
    });
    importLastSelection(true);
}

void WindowImport::keepImportFolderIn(const QString& settingsFile) {
    m_importFolder = ImportFolderMemory(settingsFile);
}

void WindowImport::prepareImport() {
    m_controls.grid.applyChannelTable();
    m_controls.grid.clearValues();
    m_context.history.clearHistory();
    m_controls.debugLog.clear();
}

// The status line ends with what went wrong, once all are imported: each file's path takes it
// while the file is read.
void WindowImport::importLastSelection(bool isUnreadableShown) {
    const std::vector<station::ImportFile> selection = m_lastSelection;
    const station::ImportSummary summary = m_pipeline.importFiles(selection, *this);
    if (!selection.empty()) m_importFolder.rememberFolderOf(selection.back().path);

    QStringList texts;
    if (isUnreadableShown)
        for (const station::UnreadableFile& file : summary.unreadable)
            texts.append(
                QStringLiteral("could not read %1: %2")
                    .arg(utf8Text(file.path), QString::fromStdString(file.error.message())));
    if (summary.firstSkipped)
        texts.append(utf8Text(acquisition::skippedLinesSummary(
            summary.linesSkipped, summary.firstSkipped->path, summary.firstSkipped->line)));
    if (!texts.isEmpty()) m_controls.statusLine.setText(texts.join(QStringLiteral("; ")));
}

void WindowImport::beginFetchedFrames() {
    prepareImport();
    // An earlier import's CSV file and report must not be overwritten with the fetched records.
    m_context.inputPath.clear();
}

void WindowImport::importFetchedPage(const uplink::SatnogsDbPage& page) {
    const RecordBrowser::ShowOnce showOnce(m_controls.browser);
    m_pipeline.receiveSatnogsDbPage(page);
    m_controls.debugLog.flush();
    selectFirstChannel();
}

bool WindowImport::beforeFile(const station::ImportFile& file) {
    m_controls.statusLine.setText(utf8Text(file.path));
    QCoreApplication::processEvents();
    m_fileShowOnce.emplace(m_controls.browser);
    return true;
}

bool WindowImport::afterFile(const station::ImportFile& /*file*/, std::error_code /*readError*/) {
    m_controls.debugLog.flush();
    selectFirstChannel();
    m_fileShowOnce.reset();
    return true;
}

void WindowImport::selectFirstChannel() {
    m_controls.window.unsetCursor();
    m_controls.grid.selectOption(0);
    {
        const RecordBrowser::ShowOnce showOnce(m_controls.browser);
        m_controls.selection.select(0);
    }
    m_controls.browser.showPositionRecord();
}

std::vector<std::string> WindowImport::droppedFiles(const QMimeData& data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        const QString path = url.toLocalFile();
        const QString suffix = QFileInfo(path).suffix();
        if (!path.isEmpty() && (suffix.compare(QStringLiteral("kss"), Qt::CaseInsensitive) == 0 ||
                                suffix.compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0))
            paths.push_back(QDir::toNativeSeparators(path).toStdString());
    }
    return paths;
}

} // namespace takahe::view
