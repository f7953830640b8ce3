// The About box "Info": program name, version line, the settings file read, warranty disclaimer
// and a picture.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <memory>

namespace takahe::view {

inline constexpr const char* VersionLine = "Version 0.2    (22 Jan 2022)";

class AboutDialog : public QDialog {
public:
    // settingsSource says which conf.ini the program read, or that none was.
    AboutDialog(QWidget* parent, const QString& settingsSource);
};

// The box's life beside the main window: at most one, a window of its own that either window
// can be brought in front of, closed with the main window.
class AboutBox : public QObject {
    Q_OBJECT
public:
    explicit AboutBox(QWidget& mainWindow);
    ~AboutBox() override;

    // Brings the box that is open to the front, or opens one centred on the main window.
    void show(const QString& settingsSource);
    void close();

private:
    QWidget& m_mainWindow;
    std::unique_ptr<AboutDialog> m_dialog; // none while closed
};

} // namespace takahe::view
