// The window program's command line: --help, --version, --config FILE and the files to import.
// It is read before any window exists, so the text options work without a display.
#pragma once

#include "context/config_search.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace takahe::app {

// What the window opens with.
struct WindowStart {
    context::LoadedConfig config;
    std::vector<std::string> files;   // absolute UTF-8 paths, in the order given
    QString importFolderSettingsFile; // where the open dialog's folder is kept; empty: nowhere
    context::ConfigEnvironment environment{}; // where the archive lies when conf.ini names none
};

// A window to open, or a text to print and the exit status to end with.
struct WindowLaunch {
    std::optional<WindowStart> start;
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// arguments hold the program name first. Qt's own options (-platform NAME, -style NAME, ...)
// are passed over here; the application object takes them later.
[[nodiscard]] WindowLaunch readWindowCommandLine(const QStringList& arguments,
                                                 const context::ConfigPlaces& places);

// The program's arguments as text, decoded as QCoreApplication would decode them.
[[nodiscard]] QStringList commandLineArguments(int argc, const char* const* argv);

// The settings file for what the window remembers between runs, beside the user's conf.ini;
// empty when there is no user configuration folder.
[[nodiscard]] QString rememberedStateFile(const context::ConfigEnvironment& environment);

} // namespace takahe::app
