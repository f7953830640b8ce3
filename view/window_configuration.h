// The settings read at start, applied: the context's server, folders and recording, and the
// controls that show them.
#pragma once

#include "context/config_ini.h"
#include "context/config_search.h"
#include "context/context.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace takahe::view {

struct ConfigControls {
    QLabel& connectionLabel;       // Label2
    QPushButton& screenshotButton; // Command1
    QLineEdit& statusLine;         // Text4
};

// What holds before any conf.ini is read: the screenshot folder and the recordings folder.
void applyDefaultSettings(context::Context& context);

// A file that could not be read is named in the status line; none found leaves every default,
// without a message. The context keeps where conf.ini was read or looked for. Returns the line
// for the About box on which file the settings came from.
[[nodiscard]] QString applyLoadedConfiguration(const context::LoadedConfig& loaded,
                                               context::Context& context,
                                               const ConfigControls& controls);
void applyConfiguration(const context::ConfigIni& config, context::Context& context,
                        const ConfigControls& controls);

} // namespace takahe::view
