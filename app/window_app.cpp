/*
 * Sets the application's identity and builds the main window from a WindowStart, in a fixed order.
 * The import-folder file and the configuration are applied first. Then the archive is opened, live
 * reception is started, and the window is centred and shown. Files named on the command line are
 * imported last.
 */
#include "app/window_app.h"

#include "view/app_icon.h"
#include "view/live_reception.h"

#include <QApplication>
#include <QRect>
#include <QScreen>
#include <utility>

namespace takahe::app {
namespace {

// adjustSize runs first so that frameGeometry has the final size before it is centred; a window
// without a screen is only resized.
void centreOnScreen(QWidget& window) {
    window.adjustSize();
    if (const QScreen* screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

void describeApplication() {
    QApplication::setApplicationName(QStringLiteral("takahe7"));
    QApplication::setApplicationVersion(QStringLiteral(TAKAHE_VERSION));
    // Ties the window to takahe7.desktop, whose icon and name the desktop shows for it.
    QGuiApplication::setDesktopFileName(QStringLiteral("takahe7"));
    QApplication::setWindowIcon(view::applicationIcon());
}

// m_window gets m_context by reference; the header declares m_context first, so the context is
// built before the window.
WindowApp::WindowApp(const WindowStart& start, view::UserInputs inputs)
    : m_window(m_context, std::move(inputs)) {
    m_window.keepImportFolderIn(start.importFolderSettingsFile);
    // Live reception takes the server from the settings, so they come first.
    m_window.useConfiguration(start.config);
    const context::ConfigIni& settings = start.config.settings;
    // The second argument is chosen by settings.isArchiving: with archiving on, it names an unset
    // data folder, and with it off, the ARCHIVE=NO setting.
    m_window.useArchive(context::archivePath(settings, start.environment),
                        settings.isArchiving
                            ? QStringLiteral("no data folder ($XDG_DATA_HOME and $HOME unset)")
                            : QStringLiteral("ARCHIVE=NO in conf.ini"));
    m_window.startLiveReception();
    centreOnScreen(m_window);
    m_window.show();
    // Imports begin only once the window is shown.
    if (!start.files.empty()) m_window.importFiles(start.files);
}

} // namespace takahe::app
