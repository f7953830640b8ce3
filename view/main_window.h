// Form1, the main window: assembles the controls and menus, reports the core's decoding into
// them, and runs the commands of the menus and controls.
#pragma once

#include "acquisition/frame_handler.h"
#include "context/config_ini.h"
#include "context/config_search.h"
#include "context/context.h"
#include "decoding/telemetry_sink.h"
#include "view/channel_grid.h"
#include "view/channel_selection.h"
#include "view/debug_log.h"
#include "view/key_state_filter.h"
#include "view/kiss_import.h"
#include "view/record_browser.h"
#include "view/window_controls.h"
#include "view/window_menus.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace takahe::view {

class AboutDialog;
class LiveReception;
class LiveSubmission;

// What the window asks of the user outside its own controls; tests replace them.
struct UserInputs {
    HeldKeysQuery heldKeys = queryHeldKeys;
    FileChooser chooseKissFiles = chooseKissFilesInDialog;
    FileChooser chooseSatnogsFiles = chooseSatnogsFilesInDialog;
};

class MainWindow : public QMainWindow, public decoding::TelemetrySink {
    Q_OBJECT
public:
    explicit MainWindow(context::Context& context, UserInputs inputs = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Channel table and the default screenshot folder. The settings follow from whoever
    // assembles the program, which knows the command line (useConfiguration).
    void Form_Load();
    // The settings read at start. A file that could not be read is named in the status line;
    // none found leaves every default, without a message. The About box names the source; the
    // context keeps where conf.ini was read or looked for.
    void useConfiguration(const context::LoadedConfig& loaded);
    void applyConfiguration(const context::ConfigIni& config);

    void Option1_Click(int index);
    void HScroll1_Change();

    // "Open KISS File": empties the views and the history, asks for files, and imports them;
    // a cancelled dialog imports the last chosen files again.
    void openKissFiles();
    // "Open SatNOGS CSV": the same for SatNOGS DB frame exports.
    void openSatnogsFiles();
    // Keeps the open dialogs' folder in settingsFile across runs, starting from what it holds;
    // until then the folder lasts for this run only.
    void keepImportFolderIn(const QString& settingsFile);
    // The same without a dialog, for files named on the command line or dropped: a ".csv" file
    // is read as a SatNOGS export, any other as a KISS file, all in one import in sorted order.
    // The paths become the last chosen files, and one that cannot be read is named in the
    // status line with the reason while the others are imported.
    void importFiles(std::vector<std::string> utf8Paths);

    void showAboutBox();

    // Live reception from the KISS server the configuration names, owned by the window. Started
    // once, after the configuration has been read.
    LiveReception& startLiveReception();

    [[nodiscard]] acquisition::FrameHandler& frameHandler() noexcept { return m_frameHandler; }
    void clearDebugLog();

    // decoding::TelemetrySink
    void debugLine(std::string_view line) override;
    void addressDecoded(std::string_view addressLine) override;
    void recordAppended(decoding::FrameType type, std::size_t recordNumber,
                        const decoding::TelemetryRecord& record) override;
    void frameNotDecoded(std::uint8_t frameTypeByte) override;
    void historyFull(decoding::FrameType type) override;
    void telemetryFrameReceived(decoding::FrameType type, std::span<const std::uint8_t> ax25,
                                std::string_view rxTimestamp,
                                decoding::FrameOrigin origin) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void connectControls();
    void openFiles(const FileChooser& choose, ImportKind kind);
    // A live read's frames decoded and shown. A browser on the newest record moves on to the
    // newest; elsewhere the position the user chose stays.
    void showLiveFrames(const std::function<bool()>& decodeFrames);
    void prepareImport();
    struct ImportProblems {
        QStringList unreadableFiles; // "could not read <path>: <reason>", one per file
        QString skippedLines;        // the summary of skipped export lines, or empty
    };
    [[nodiscard]] ImportProblems importLastSelection();
    // Ends the import's status line with what went wrong, if anything did.
    void showImportProblems(const ImportProblems& problems, bool isUnreadableShown);
    void selectFirstChannel();

    context::Context& m_context;
    UserInputs m_inputs;
    QWidget* m_client; // the client area, owned by the window
    WindowControls m_controls;
    ChannelGrid m_grid;
    RecordBrowser m_browser;
    DebugLog m_debugLog;
    KeyStateFilter m_keyState;
    ChannelSelection m_selection;
    acquisition::FrameHandler m_frameHandler;
    WindowMenus m_menus;
    std::vector<ImportFile> m_lastSelection; // sorted, as imported
    ImportFolderMemory m_importFolder;
    QString m_settingsSource;                 // for the About box
    std::unique_ptr<AboutDialog> m_aboutBox;  // a window of its own; none while closed
    LiveReception* m_liveReception = nullptr; // child, owned by Qt; null until started
    // Per type slot: the full history has been told, until the history starts again at 1.
    std::array<bool, 4> m_isFullHistoryTold{};
    std::unique_ptr<LiveSubmission> m_liveSubmission; // SIDS_SUBMIT=YES with valid settings
};

} // namespace takahe::view
