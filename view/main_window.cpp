/*
 * Builds the main window and wires its parts together. The constructor creates the client area and
 * its controls first, then each member in declaration order, each taking references only to
 * members built before it. It then gives the station the recording tap, connects controls and
 * menus, and runs Form_Load. The settings arrive later through useConfiguration or
 * applyConfiguration, each of which restarts SiDS submission. Live reception is created by
 * startLiveReception. Closing the window cancels a fetch, closes the dialogs and quits the
 * application.
 */
#include "view/main_window.h"

#include "decoding/frame_type_table.h"
#include "view/about_dialog.h"
#include "view/app_icon.h"
#include "view/chart_span_control.h"
#include "view/client_layout.h"
#include "view/control_style.h"
#include "view/export_actions.h"
#include "view/live_reception.h"
#include "view/live_submission.h"
#include "view/qt_text.h"
#include "view/satnogs_fetch.h"
#include "view/screen_fit.h"
#include "view/station_status.h"
#include "view/status_bar.h"
#include "view/trend_chart.h"
#include "view/window_archive.h"
#include "view/window_configuration.h"
#include "view/window_geometry.h"
#include "view/window_sound_card.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

namespace takahe::view {
namespace {

// The client area carries the form's font and colours, so every control inherits them. It keeps
// its fixed size inside a scroll area, which scrolls only on a screen too small for the window.
QWidget* makeClientArea(QMainWindow& window) {
    // CustomizeWindowHint shows only the hints listed, so the title bar has no maximise button.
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
    // Created without a parent; setWidget below makes the scroll area its parent.
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("Form1"));
    client->setFixedSize(ClientSizePixels);
    client->setAutoFillBackground(true);
    scrollArea->setWidget(client); // owns the client area
    window.setCentralWidget(scrollArea);
    return client;
}

} // namespace

// The initialiser list follows the header's declaration order, which is the order members are
// built in. m_browser needs m_grid, m_sink needs m_recording, and m_station needs m_sink, so
// reordering the header would hand out members not yet built. m_settingsSource holds
// configSourceText({}) until useConfiguration replaces it.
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
      m_menus(buildWindowMenus(*menuBar())),
      m_recording(m_context.recording,
                  [this](const station::RecordingTrouble& trouble) {
                      // Each recording trouble overwrites the status line with
                      // recordingTroubleText's words.
                      m_controls.statusLine->setText(recordingTroubleText(trouble));
                  }),
      m_sink({m_debugLog, *m_controls.addressLabel, m_browser, *m_controls.statusLine},
             m_recording),
      m_station(m_context, m_sink),
      m_import(m_context, m_station.pipeline(),
               {*this, m_grid, m_browser, m_selection, m_debugLog, *m_controls.statusLine},
               {m_inputs.chooseKissFiles, m_inputs.chooseSatnogsFiles, m_inputs.chooseAudioFiles}),
      m_liveView(m_context, m_browser, m_selection, m_debugLog), m_aboutBox(new AboutBox(*this)),
      m_statusHistory(new StatusLineHistory(*m_controls.statusLine)),
      m_stationStatus(new StationStatus(*m_controls.stationStatus, m_context, m_recording, this)),
      m_layout(std::make_unique<ClientLayout>(
          *m_client, *m_controls.chartFrame, *m_controls.chart, *m_controls.barStyleBox,
          std::vector<QWidget*>{m_controls.archiveLine, m_controls.screenshotButton,
                                m_controls.statusLine, m_controls.recordCounter,
                                m_controls.recordScroll, m_controls.stationStatus})),
      m_settingsSource(utf8Text(context::configSourceText({}))),
      m_archive(std::make_unique<WindowArchive>(
          m_station,
          ArchiveControls{*m_controls.archiveLine, *m_controls.statusLine, *m_stationStatus},
          nullptr)),
      m_spanControl(std::make_unique<ChartSpanControl>(
          SpanControls{*this, *m_controls.spanChooser, *m_controls.chart, *m_controls.statusLine},
          *m_archive, SpanInputs{m_inputs.askCustomSpan, m_inputs.chooseExportFolder}, nullptr)),
      m_fetch(std::make_unique<SatnogsFetch>(FetchControls{*this, *m_controls.statusLine}, m_import,
                                             *m_archive, m_inputs.askFetchSpan, nullptr)),
      m_soundCard(std::make_unique<WindowSoundCard>(
          m_station.pipeline(), m_liveView,
          SoundCardControls{*m_controls.soundCardBox, *m_controls.audioLevel,
                            *m_controls.statusLine, *m_controls.stationStatus},
          nullptr)) {
    // m_recording is declared before m_station, so it is destroyed after the station and this
    // pointer stays valid for the station's whole life.
    m_station.setRecording(&m_recording);
    // A new subject from the channel selection also becomes the span control's subject.
    connect(&m_selection, &ChannelSelection::subjectChanged, m_spanControl.get(),
            &ChartSpanControl::setSubject);
    // The style box stays on top of whichever chart is shown.
    m_controls.barStyleBox->raise();
    setAcceptDrops(true);
    // The user cannot resize the window; it takes the size its screen leaves it.
    new ScreenFit(*this, *qobject_cast<QScrollArea*>(centralWidget()), *m_layout);
    connectControls();
    // Runs last, after every control is connected.
    Form_Load();
}

MainWindow::~MainWindow() = default;

void MainWindow::connectControls() {
    // Adds one radio button per channel. channel is captured by value, so each button calls
    // Option1_Click with its own index.
    for (int channel = 0; channel < decoding::ChannelCount; ++channel)
        connect(&m_grid.option(channel), &QRadioButton::clicked, this,
                [this, channel] { Option1_Click(channel); });
    connect(m_controls.recordScroll, &QScrollBar::valueChanged, this, &MainWindow::HScroll1_Change);
    // Toggling the bar style redraws the chart of the channel selected now.
    connect(m_controls.barStyleBox, &QCheckBox::clicked, this,
            [this] { m_selection.drawChannelChart(m_context.selectedChannel); });
    connect(m_controls.chart, &TrendChart::saveReported, m_controls.statusLine,
            &QLineEdit::setText);

    connect(m_menus.openKissFile, &QAction::triggered, this, &MainWindow::openKissFiles);
    connect(m_menus.openServerLog, &QAction::triggered, this, &MainWindow::openSatnogsFiles);
    connect(m_menus.openAudio, &QAction::triggered, this, &MainWindow::openAudioFiles);
    connect(m_menus.fetchSatnogsDb, &QAction::triggered, this, &MainWindow::fetchFromSatnogsDb);
    connect(m_menus.exit, &QAction::triggered, this, &MainWindow::close);
    connect(m_menus.info, &QAction::triggered, this, &MainWindow::showAboutBox);

    // Reached only through the three connections below.
    auto* exports = new ExportActions(
        m_context, *this,
        {m_grid, *m_controls.statusLine, *m_controls.barStyleBox, *m_controls.screenshotButton});
    connect(m_menus.writeCsvFile, &QAction::triggered, exports, &ExportActions::WriteCSVFile_Click);
    connect(m_menus.writeTlmFile, &QAction::triggered, exports, &ExportActions::WriteTLMFile_Click);
    connect(m_controls.screenshotButton, &QPushButton::clicked, exports,
            &ExportActions::Command1_Click);
}

// Fills the channel table first, then applies the default settings to the context.
void MainWindow::Form_Load() {
    m_grid.applyChannelTable();
    applyDefaultSettings(m_context);
}

// Unlike applyConfiguration, this also keeps the source's text for the About box. A missing
// debug-log line count falls back to DefaultDebugLogLines.
void MainWindow::useConfiguration(const context::LoadedConfig& loaded) {
    m_settingsSource = applyLoadedConfiguration(loaded, m_context, configControls());
    m_debugLog.setLineLimit(loaded.settings.debugLogLines.value_or(context::DefaultDebugLogLines));
    m_import.setAudioMode(loaded.settings.audioMode);
    m_soundCard->setSettings(loaded.settings);
    m_fetch->setSettings(loaded.settings);
    startSubmission(loaded.settings.sids);
}

void MainWindow::applyConfiguration(const context::ConfigIni& config) {
    view::applyConfiguration(config, m_context, configControls());
    m_import.setAudioMode(config.audioMode);
    m_soundCard->setSettings(config);
    m_debugLog.setLineLimit(config.debugLogLines.value_or(context::DefaultDebugLogLines));
    m_fetch->setSettings(config);
    startSubmission(config.sids);
}

void MainWindow::useArchive(const std::optional<std::filesystem::path>& path,
                            const QString& offReason) {
    m_archive->open(path, offReason);
}

void MainWindow::fetchFromSatnogsDb() {
    m_fetch->start();
}

ConfigControls MainWindow::configControls() const {
    return {*m_controls.connectionLabel, *m_controls.screenshotButton, *m_controls.statusLine};
}

// The station's pointer is cleared before m_liveSubmission is replaced, so the station never holds
// the tap of a submission being destroyed. The old one's destructor may wait up to CloseWait. The
// station status reads "settings invalid" only when submission was wanted but refused, and empty
// text otherwise.
void MainWindow::startSubmission(const context::SidsKeys& keys) {
    m_station.setSubmission(nullptr);
    m_liveSubmission = startLiveSubmission(keys, *m_controls.statusLine);
    if (m_liveSubmission) m_station.setSubmission(&m_liveSubmission->tap());
    m_stationStatus->setSubmission(m_liveSubmission.get(), keys.isSubmitWanted && !m_liveSubmission
                                                               ? QStringLiteral("settings invalid")
                                                               : QString());
}

// ShowOnce spans the selection, so the value boxes change once rather than for each step of
// select.
void MainWindow::Option1_Click(int index) {
    const RecordBrowser::ShowOnce showOnce(m_browser);
    m_selection.select(index);
}

// Every change of the scroll position shows the record at the new position.
void MainWindow::HScroll1_Change() {
    m_browser.showPositionRecord();
}

void MainWindow::showAboutBox() {
    m_aboutBox->show(m_settingsSource);
}

// A second call replaces the first reception. The station status is handed the new one either way.
LiveReception& MainWindow::startLiveReception() {
    m_liveReception = std::make_unique<LiveReception>(
        m_context, m_station.pipeline(), m_recording,
        LiveControls{*m_controls.tcpClientBox, *m_controls.connectionLabel,
                     *m_controls.connectionLamp, *m_controls.statusLine},
        m_liveView, this);
    m_stationStatus->setLiveReception(m_liveReception.get());
    return *m_liveReception;
}

// The event is accepted; the running fetch is cancelled and the About box and status messages are
// closed before the event loop is told to quit.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    m_fetch->cancel();
    m_aboutBox->close();
    m_statusHistory->closeMessages();
    QCoreApplication::quit();
}

// The drag is accepted only when the drop would bring at least one file.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!WindowImport::droppedFiles(*event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    // The list is read again at the drop, and an empty one leaves the event unaccepted.
    std::vector<std::string> paths = WindowImport::droppedFiles(*event->mimeData());
    if (paths.empty()) return;
    event->acceptProposedAction();
    importFiles(std::move(paths));
}

} // namespace takahe::view
