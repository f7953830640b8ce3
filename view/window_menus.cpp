/*
 * Builds the menu bar from two drop-down menus and one bare action. Each menu and action gets an
 * object name, and the actions are returned in WindowMenus for the window to connect.
 */
#include "view/window_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace takahe::view {
namespace {

// The action is parented to menu, so Qt deletes it with that menu. This serves both a QMenu and
// the QMenuBar, since both are QWidgets.
QAction* addNamedAction(QWidget& menu, const QString& text, const QString& objectName) {
    auto* action = new QAction(text, &menu);
    action->setObjectName(objectName);
    menu.addAction(action);
    return action;
}

QMenu* addNamedMenu(QMenuBar& menuBar, const QString& title, const QString& objectName) {
    QMenu* menu = menuBar.addMenu(title);
    menu->setObjectName(objectName);
    // A drop-down is a window of its own; it takes the form's colours from the menu bar.
    menu->setAttribute(Qt::WA_WindowPropagation);
    return menu;
}

} // namespace

// Value-initialised, so every pointer starts null; each one is set below. The order of the calls
// is the order on screen: File, TLM File, then Info.
WindowMenus buildWindowMenus(QMenuBar& menuBar) {
    WindowMenus menus{};
    QMenu* file = addNamedMenu(menuBar, QStringLiteral("File"), QStringLiteral("MnuFile"));
    menus.openKissFile =
        addNamedAction(*file, QStringLiteral("Open KISS File"), QStringLiteral("MnuOpenKISSFile"));
    menus.openServerLog = addNamedAction(*file, QStringLiteral("Open SatNOGS CSV"),
                                         QStringLiteral("MnuOpenServerLog"));
    menus.openAudio =
        addNamedAction(*file, QStringLiteral("Open Audio..."), QStringLiteral("MnuOpenAudio"));
    menus.fetchSatnogsDb = addNamedAction(*file, QStringLiteral("Fetch from SatNOGS DB..."),
                                          QStringLiteral("MnuFetchSatnogsDb"));
    menus.exit = addNamedAction(*file, QStringLiteral("Exit"), QStringLiteral("MenuFileExit"));

    // The "TLM File" menu keeps the object name MnuSettings.
    QMenu* tlmFile =
        addNamedMenu(menuBar, QStringLiteral("TLM File"), QStringLiteral("MnuSettings"));
    menus.writeCsvFile =
        addNamedAction(*tlmFile, QStringLiteral("Write CSV File"), QStringLiteral("WriteCSVFile"));
    menus.writeTlmFile =
        addNamedAction(*tlmFile, QStringLiteral("Write TLM File"), QStringLiteral("WriteTLMFile"));

    // A bare action on the menu bar is chosen directly, without a drop-down.
    menus.info = addNamedAction(menuBar, QStringLiteral("Info"), QStringLiteral("MnuInfo"));
    return menus;
}

} // namespace takahe::view
