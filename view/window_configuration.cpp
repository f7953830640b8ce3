/*
 * Applies start-up settings to the context and to the controls that show them.
 * applyDefaultSettings gives the screenshot and recordings folders; applyLoadedConfiguration
 * records where conf.ini came from, reports a read error in the status line and hands the settings
 * to applyConfiguration, which overrides only the values the file supplied.
 */
#include "view/window_configuration.h"

#include "export/screenshot.h"
#include "view/live_reception.h"
#include "view/qt_text.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace takahe::view {

void applyDefaultSettings(context::Context& context) {
    context.screenshotFolder =
        exporting::defaultScreenshotFolder(QCoreApplication::applicationDirPath()).toStdString();
    context.recording = {.isEnabled = true, .folder = defaultRecordingsFolder().toStdString()};
}

QString applyLoadedConfiguration(const context::LoadedConfig& loaded, context::Context& context,
                                 const ConfigControls& controls) {
    // Cleared first, so only one of the file path and the searched folders is filled.
    context.configSource = {};
    if (!loaded.path.empty()) {
        context.configSource.filePath = loaded.path.string();
    } else {
        // With no file found, the folder of each path that was tried is kept, in search order.
        for (const std::filesystem::path& looked : loaded.searchedFiles)
            context.configSource.searchedFolders.push_back(looked.parent_path().string());
    }
    if (!loaded.error.empty())
        controls.statusLine.setText(QStringLiteral("could not read ") + utf8Text(loaded.error));
    applyConfiguration(loaded.settings, context, controls);
    return utf8Text(context::configSourceText(loaded));
}

void applyConfiguration(const context::ConfigIni& config, context::Context& context,
                        const ConfigControls& controls) {
    // Optional entries keep the defaults when absent; host, port and the recording switch are
    // always taken from the settings.
    if (config.imagePath) context.screenshotFolder = *config.imagePath;
    context.socket.host = config.tcpServer;
    context.socket.port = config.tcpPort;
    if (config.connectionLabel) controls.connectionLabel.setText(utf8Text(*config.connectionLabel));
    controls.screenshotButton.setVisible(config.isScreenshotVisible);
    if (config.recordPath) context.recording.folder = *config.recordPath;
    context.recording.isEnabled = config.isRecording;
}

} // namespace takahe::view
