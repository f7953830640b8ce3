// Form1, the main window: the client area with its controls and menus, and the wiring between
// them and the window's roles (imports, live reception, exports, the decoding's reports).
#pragma once

#include "context/config_ini.h"
#include "context/config_search.h"
#include "context/context.h"
#include "station/reception_pipeline.h"
#include "station/recording_tap.h"
#include "station/station.h"
#include "view/archive_dialogs.h"
#include "view/channel_grid.h"
#include "view/channel_selection.h"
#include "view/debug_log.h"
#include "view/import_dialogs.h"
#include "view/key_state_filter.h"
#include "view/live_view.h"
#include "view/record_browser.h"
#include "view/window_configuration.h"
#include "view/window_controls.h"
#include "view/window_import.h"
#include "view/window_menus.h"
#include "view/window_sink.h"

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace takahe::view {

class AboutBox;
class ChartSpanControl;
class ClientLayout;
class LiveReception;
class LiveSubmission;
class SatnogsFetch;
class StationStatus;
class StatusLineHistory;
class WindowArchive;
class WindowSoundCard;

// What the window asks of the user outside its own controls; tests replace them.
struct UserInputs {
    HeldKeysQuery heldKeys = queryHeldKeys;
    FileChooser chooseKissFiles = chooseKissFilesInDialog;
    FileChooser chooseSatnogsFiles = chooseSatnogsFilesInDialog;
    FileChooser chooseAudioFiles = chooseAudioFilesInDialog;
    SpanAsker askCustomSpan = askCustomSpanInDialog;
    SpanAsker askFetchSpan = askFetchSpanInDialog;
    FolderChooser chooseExportFolder = chooseExportFolderInDialog;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(context::Context& context, UserInputs inputs = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Channel table and the default folders. The settings follow from whoever assembles the
    // program, which knows the command line (useConfiguration).
    void Form_Load();
    // The settings read at start; the About box names their source.
    void useConfiguration(const context::LoadedConfig& loaded);
    void applyConfiguration(const context::ConfigIni& config);
    // The archive every frame goes to besides the session's views; none (offReason says why,
    // as "ARCHIVE=NO") leaves the session views alone.
    void useArchive(const std::optional<std::filesystem::path>& path, const QString& offReason);

    void Option1_Click(int index);
    void HScroll1_Change();

    // "Open KISS File", "Open SatNOGS CSV", and files named on the command line or dropped.
    void openKissFiles() { m_import.openKissFiles(); }
    void openSatnogsFiles() { m_import.openSatnogsFiles(); }
    void openAudioFiles() { m_import.openAudioFiles(); }
    void importFiles(std::vector<std::string> utf8Paths) {
        m_import.importFiles(std::move(utf8Paths));
    }
    // Keeps the open dialogs' folder in settingsFile across runs, starting from what it holds;
    // until then the folder lasts for this run only.
    void keepImportFolderIn(const QString& settingsFile) {
        m_import.keepImportFolderIn(settingsFile);
    }

    void showAboutBox();
    // "Fetch from SatNOGS DB...".
    void fetchFromSatnogsDb();

    // Live reception from the KISS server the configuration names. Started once, after the
    // configuration has been read.
    LiveReception& startLiveReception();

    [[nodiscard]] station::ReceptionPipeline& pipeline() noexcept { return m_station.pipeline(); }
    [[nodiscard]] const StatusLineHistory& statusHistory() const noexcept {
        return *m_statusHistory;
    }
    void clearDebugLog() { m_debugLog.clear(); }
    [[nodiscard]] WindowArchive& archive() noexcept { return *m_archive; }
    [[nodiscard]] ChartSpanControl& spanControl() noexcept { return *m_spanControl; }
    [[nodiscard]] SatnogsFetch& satnogsFetch() noexcept { return *m_fetch; }
    [[nodiscard]] WindowSoundCard& soundCard() noexcept { return *m_soundCard; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void connectControls();
    // SIDS_SUBMIT=YES with valid settings: live frames go to the SiDS server.
    void startSubmission(const context::SidsKeys& keys);
    [[nodiscard]] ConfigControls configControls() const;

    context::Context& m_context;
    UserInputs m_inputs;
    QWidget* m_client; // the client area, owned by the window
    WindowControls m_controls;
    ChannelGrid m_grid;
    RecordBrowser m_browser;
    DebugLog m_debugLog;
    KeyStateFilter m_keyState;
    ChannelSelection m_selection;
    WindowMenus m_menus;
    station::RecordingTap m_recording;
    WindowSink m_sink;
    station::Station m_station;
    WindowImport m_import;
    WindowLiveView m_liveView;
    AboutBox* m_aboutBox;                   // child, owned by Qt
    StatusLineHistory* m_statusHistory;     // child of the status line, owned by Qt
    StationStatus* m_stationStatus;         // child, owned by Qt
    std::unique_ptr<ClientLayout> m_layout; // the chart frame's height and what it moves
    QString m_settingsSource;               // for the About box
    // After the station, so that they go before it.
    std::unique_ptr<LiveReception> m_liveReception;   // none until started
    std::unique_ptr<LiveSubmission> m_liveSubmission; // SIDS_SUBMIT=YES with valid settings
    std::unique_ptr<WindowArchive> m_archive;         // the station's archive
    std::unique_ptr<ChartSpanControl> m_spanControl;
    std::unique_ptr<SatnogsFetch> m_fetch; // its pages go to the import and the archive
    std::unique_ptr<WindowSoundCard> m_soundCard;
};

} // namespace takahe::view
