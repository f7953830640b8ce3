// The About box "Info": program name, version line, warranty disclaimer and a picture.
#pragma once

#include <QDialog>

namespace takahe::view {

inline constexpr const char* VersionLine = "Version 0.2    (22 Jan 2022)";

class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent);
};

} // namespace takahe::view
