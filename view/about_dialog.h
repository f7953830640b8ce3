// The About box "Info": program name, version line, the settings file read, warranty disclaimer
// and a picture.
#pragma once

#include <QDialog>

namespace takahe::view {

inline constexpr const char* VersionLine = "Version 0.2    (22 Jan 2022)";

class AboutDialog : public QDialog {
public:
    // settingsSource says which conf.ini the program read, or that none was.
    AboutDialog(QWidget* parent, const QString& settingsSource);
};

} // namespace takahe::view
