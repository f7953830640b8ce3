#include "view/main_window.h"

#include "acquisition/kiss_file.h"
#include "decoding/frame_type_table.h"
#include "export/screenshot.h"
#include "view/about_dialog.h"
#include "view/app_icon.h"
#include "view/control_style.h"
#include "view/export_actions.h"
#include "view/live_reception.h"
#include "view/live_recording.h"
#include "view/live_submission.h"
#include "view/qt_text.h"
#include "view/screen_fit.h"
#include "view/trend_chart.h"
#include "view/window_geometry.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

namespace takahe::view {
namespace {

// The client area carries the form's font and colours, so every control inherits them. It keeps
// its fixed size inside a scroll area, which scrolls only on a screen too small for the window.
QWidget* makeClientArea(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("TAKAHE-7 Telemetry Decoder (ZZ9ZZ)"));
    window.setWindowIcon(applicationIcon());
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.setFont(sansFont());
    window.setPalette(formPalette());
    auto* scrollArea = new QScrollArea(&window);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("Form1"));
    client->setFixedSize(ClientSizePixels);
    client->setAutoFillBackground(true);
    scrollArea->setWidget(client); // owns the client area
    window.setCentralWidget(scrollArea);
    return client;
}

// KISS files and SatNOGS exports; a drop of anything else is refused.
std::vector<std::string> droppedFiles(const QMimeData& data) {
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

} // namespace

MainWindow::MainWindow(context::Context& context, UserInputs inputs)
    : m_context(context), m_inputs(std::move(inputs)), m_client(makeClientArea(*this)),
      m_controls(buildWindowControls(*m_client)), m_grid(m_controls.channelFrames),
      m_browser(*m_controls.recordScroll, *m_controls.recordCounter, m_grid,
                *m_controls.timestampLabel, m_context.history),
      m_debugLog(*m_controls.debugLogBox), m_keyState(m_inputs.heldKeys),
      m_selection(
          m_context,
          {m_grid, m_browser, *m_controls.chartFrame, *m_controls.barStyleBox, *m_controls.chart},
          m_keyState),
      m_frameHandler(m_context, *this), m_menus(buildWindowMenus(*menuBar())),
      m_settingsSource(utf8Text(context::configSourceText({}))) {
    setAcceptDrops(true);
    // The user cannot resize the window; it takes the size its screen leaves it.
    new ScreenFit(*this, *qobject_cast<QScrollArea*>(centralWidget()), ClientSizePixels);
    connectControls();
    Form_Load();
}

MainWindow::~MainWindow() = default;

void MainWindow::connectControls() {
    for (int channel = 0; channel < decoding::ChannelCount; ++channel)
        connect(&m_grid.option(channel), &QRadioButton::clicked, this,
                [this, channel] { Option1_Click(channel); });
    connect(m_controls.recordScroll, &QScrollBar::valueChanged, this, &MainWindow::HScroll1_Change);
    connect(m_controls.barStyleBox, &QCheckBox::clicked, this,
            [this] { m_selection.drawChannelChart(m_context.selectedChannel); });
    connect(m_controls.chart, &TrendChart::saveReported, m_controls.statusLine,
            &QLineEdit::setText);

    connect(m_menus.openKissFile, &QAction::triggered, this, &MainWindow::openKissFiles);
    connect(m_menus.openServerLog, &QAction::triggered, this, &MainWindow::openSatnogsFiles);
    connect(m_menus.exit, &QAction::triggered, this, &MainWindow::close);
    connect(m_menus.info, &QAction::triggered, this, &MainWindow::showAboutBox);

    auto* exports = new ExportActions(
        m_context, *this,
        {m_grid, *m_controls.statusLine, *m_controls.barStyleBox, *m_controls.screenshotButton});
    connect(m_menus.writeCsvFile, &QAction::triggered, exports, &ExportActions::WriteCSVFile_Click);
    connect(m_menus.writeTlmFile, &QAction::triggered, exports, &ExportActions::WriteTLMFile_Click);
    connect(m_controls.screenshotButton, &QPushButton::clicked, exports,
            &ExportActions::Command1_Click);
}

void MainWindow::Form_Load() {
    m_grid.applyChannelTable();
    m_context.screenshotFolder =
        exporting::defaultScreenshotFolder(QCoreApplication::applicationDirPath()).toStdString();
    m_context.recording = {.isEnabled = true, .folder = defaultRecordingsFolder().toStdString()};
}

void MainWindow::useConfiguration(const context::LoadedConfig& loaded) {
    m_settingsSource = utf8Text(context::configSourceText(loaded));
    m_context.configSource = {};
    if (!loaded.path.empty()) {
        m_context.configSource.filePath = loaded.path.string();
    } else {
        for (const std::filesystem::path& looked : loaded.searchedFiles)
            m_context.configSource.searchedFolders.push_back(looked.parent_path().string());
    }
    if (!loaded.error.empty())
        m_controls.statusLine->setText(QStringLiteral("could not read ") + utf8Text(loaded.error));
    applyConfiguration(loaded.settings);
}

void MainWindow::applyConfiguration(const context::ConfigIni& config) {
    if (config.imagePath) m_context.screenshotFolder = *config.imagePath;
    m_context.socket.host = config.tcpServer;
    m_context.socket.port = config.tcpPort;
    if (config.connectionLabel)
        m_controls.connectionLabel->setText(utf8Text(*config.connectionLabel));
    m_controls.screenshotButton->setVisible(config.isScreenshotVisible);
    if (config.recordPath) m_context.recording.folder = *config.recordPath;
    m_context.recording.isEnabled = config.isRecording;
    m_liveSubmission = startLiveSubmission(config.sids, *m_controls.statusLine);
}

void MainWindow::Option1_Click(int index) {
    const RecordBrowser::ShowOnce showOnce(m_browser);
    m_selection.select(index);
}

void MainWindow::HScroll1_Change() {
    m_browser.showPositionRecord();
}

void MainWindow::openKissFiles() {
    openFiles(m_inputs.chooseKissFiles, ImportKind::Kiss);
}

void MainWindow::openSatnogsFiles() {
    openFiles(m_inputs.chooseSatnogsFiles, ImportKind::SatnogsExport);
}

// The menu entry chosen names the kind of every file, whatever its name.
void MainWindow::openFiles(const FileChooser& choose, ImportKind kind) {
    prepareImport();
    if (std::optional<std::vector<std::string>> chosen = choose(this, m_importFolder.folder()))
        m_lastSelection =
            importOrder(std::move(*chosen), [kind](const std::string&) { return kind; });
    // The dialog's own choice stays silent about a file gone before its import.
    showImportProblems(importLastSelection(), false);
}

void MainWindow::keepImportFolderIn(const QString& settingsFile) {
    m_importFolder = ImportFolderMemory(settingsFile);
}

void MainWindow::importFiles(std::vector<std::string> utf8Paths) {
    prepareImport();
    m_lastSelection = importOrder(std::move(utf8Paths), importKindOfName);
    showImportProblems(importLastSelection(), true);
}

void MainWindow::prepareImport() {
    m_grid.applyChannelTable();
    m_grid.clearValues();
    m_context.history.clearHistory();
    clearDebugLog();
}

MainWindow::ImportProblems MainWindow::importLastSelection() {
    // A copy: the events let run before each file may start another import.
    const std::vector<ImportFile> selection = m_lastSelection;
    ImportProblems problems;
    std::uint64_t linesSkipped = 0;
    std::string firstSkippedPath;
    std::optional<acquisition::SkippedLine> firstSkipped;
    for (const ImportFile& file : selection) {
        m_context.inputPath = file.utf8Path;
        m_controls.statusLine->setText(utf8Text(file.utf8Path));
        QCoreApplication::processEvents();
        const RecordBrowser::ShowOnce showOnce(m_browser);
        std::error_code readError;
        if (file.kind == ImportKind::SatnogsExport) {
            const acquisition::SatnogsFileOutcome outcome =
                importSatnogsFile(file.utf8Path, m_frameHandler);
            readError = outcome.error;
            linesSkipped += outcome.linesSkipped;
            if (!firstSkipped && outcome.firstSkipped) {
                firstSkipped = outcome.firstSkipped;
                firstSkippedPath = file.utf8Path;
            }
        } else {
            readError = importKissFile(file.utf8Path, m_frameHandler);
        }
        if (readError)
            problems.unreadableFiles.append(
                QStringLiteral("could not read %1: %2")
                    .arg(utf8Text(file.utf8Path), QString::fromStdString(readError.message())));
        m_debugLog.flush();
        selectFirstChannel();
    }
    if (!selection.empty()) m_importFolder.rememberFolderOf(selection.back().utf8Path);
    if (firstSkipped)
        problems.skippedLines = utf8Text(
            acquisition::skippedLinesSummary(linesSkipped, firstSkippedPath, *firstSkipped));
    return problems;
}

// Shown once all are imported: each file's path takes the status line while it is read.
void MainWindow::showImportProblems(const ImportProblems& problems, bool isUnreadableShown) {
    QStringList texts;
    if (isUnreadableShown) texts = problems.unreadableFiles;
    if (!problems.skippedLines.isEmpty()) texts.append(problems.skippedLines);
    if (!texts.isEmpty()) m_controls.statusLine->setText(texts.join(QStringLiteral("; ")));
}

void MainWindow::selectFirstChannel() {
    unsetCursor();
    m_grid.selectOption(0);
    Option1_Click(0);
    HScroll1_Change();
}

void MainWindow::showAboutBox() {
    if (m_aboutBox && m_aboutBox->isVisible()) {
        m_aboutBox->setWindowState(m_aboutBox->windowState() & ~Qt::WindowMinimized);
        m_aboutBox->raise();
        m_aboutBox->activateWindow();
        return;
    }
    // A window of its own, without an owner the window manager would keep it above.
    m_aboutBox = std::make_unique<AboutDialog>(nullptr, m_settingsSource);
    m_aboutBox->move(frameGeometry().center() - m_aboutBox->rect().center());
    // Closed boxes go once the close has returned, unless a new one has taken their place.
    connect(
        m_aboutBox.get(), &QDialog::finished, this,
        [this, closed = m_aboutBox.get()] {
            if (m_aboutBox.get() == closed) m_aboutBox.reset();
        },
        Qt::QueuedConnection);
    m_aboutBox->show();
}

LiveReception& MainWindow::startLiveReception() {
    m_liveReception = new LiveReception(
        m_context, m_frameHandler,
        {*m_controls.tcpClientBox, *m_controls.connectionLabel, *m_controls.connectionLamp,
         *m_controls.statusLine},
        {.showFrames = [this](const auto& decodeFrames) { showLiveFrames(decodeFrames); },
         .clearDebugLog = [this] { clearDebugLog(); }},
        this);
    return *m_liveReception;
}

// The channel selection refreshes the browser and the chart as after every read, and then the
// record the user follows replaces the chart's record 1, on which the value boxes and the RX
// timestamp of a pass would stay. The frames' own records may pull the position down on the way
// (each sets the range of its type), so it is set from where it stood before them; the boxes
// change once, at the end.
void MainWindow::showLiveFrames(const std::function<bool()>& decodeFrames) {
    const RecordBrowser::ShowOnce showOnce(m_browser);
    const int position = m_browser.position();
    const bool isOnNewest = m_browser.isOnNewest();
    if (!decodeFrames()) return;
    m_selection.select(m_context.selectedChannel);
    m_browser.moveTo(isOnNewest ? m_browser.maximum() : position);
    m_browser.showPositionRecord();
}

void MainWindow::clearDebugLog() {
    m_debugLog.clear();
}

void MainWindow::debugLine(std::string_view line) {
    m_debugLog.appendLine(line);
}

void MainWindow::addressDecoded(std::string_view addressLine) {
    m_controls.addressLabel->setText(latin1Text(addressLine));
}

void MainWindow::recordAppended(decoding::FrameType type, std::size_t recordNumber,
                                const decoding::TelemetryRecord& /*record*/) {
    m_browser.setMaximum(static_cast<int>(recordNumber));
    // Record 1 again: the history was cleared, and may fill and be told once more.
    if (recordNumber == 1) m_isFullHistoryTold[decoding::frameTypeSlot(type)] = false;
}

// A frame of no known type is only logged.
void MainWindow::frameNotDecoded(std::uint8_t /*frameTypeByte*/) {}

void MainWindow::historyFull(decoding::FrameType type) {
    bool& isTold = m_isFullHistoryTold[decoding::frameTypeSlot(type)];
    if (isTold) return;
    isTold = true;
    const QString name = utf8Text(decoding::frameTypeName(type));
    const bool isRecording = m_liveReception != nullptr && m_liveReception->isRecording();
    m_controls.statusLine->setText(
        QStringLiteral("%1 history full (%2 records): further %1 frames are %3")
            .arg(name)
            .arg(decoding::HistoryCapacity)
            .arg(isRecording ? QStringLiteral("kept in the recording but not shown")
                             : QStringLiteral("not shown")));
}

// Only what the station receives goes to the network: imported files came from elsewhere.
void MainWindow::telemetryFrameReceived(decoding::FrameType /*type*/,
                                        std::span<const std::uint8_t> ax25,
                                        std::string_view rxTimestamp,
                                        decoding::FrameOrigin origin) {
    if (origin == decoding::FrameOrigin::Live && m_liveSubmission)
        m_liveSubmission->submit(ax25, rxTimestamp);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_aboutBox) m_aboutBox->close();
    QCoreApplication::quit();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFiles(*event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = droppedFiles(*event->mimeData());
    if (paths.empty()) return;
    event->acceptProposedAction();
    importFiles(std::move(paths));
}

} // namespace takahe::view
