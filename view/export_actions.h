// The window's export commands: CSV file, TLM report and screenshot.
#pragma once

#include "context/context.h"
#include "export/tlm_report.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace takahe::exporting {
class ConverterLauncher;
}

namespace takahe::view {

class ChannelGrid;

// The controls the exports read or change.
struct ExportControls {
    const ChannelGrid& grid;       // captions, value texts and units of the 94 channels
    QLineEdit& statusLine;         // Text4
    QCheckBox& barStyleBox;        // Check1, left out of the screenshot
    QPushButton& screenshotButton; // Command1, left out of the screenshot
};

class ExportActions : public QObject {
    Q_OBJECT
public:
    // Shows a message to the user; tests put a recorder in place of the modal box.
    using MessagePresenter =
        std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>;

    // window is the main window, whose client area the screenshot shows; it owns the actions.
    ExportActions(context::Context& context, QWidget& window, const ExportControls& controls);

    void WriteCSVFile_Click();
    void WriteTLMFile_Click();
    void Command1_Click();

    void setMessagePresenter(MessagePresenter presenter);

private:
    [[nodiscard]] exporting::ShownChannels shownChannels() const;
    // Writes the encoded picture at path and says so in the status line; false when it failed.
    bool savePicture(const QByteArray& encoded, const std::string& path, const char* formatName);
    void showStatus(const QString& text);
    void showConverterNotFound();

    context::Context& m_context;
    QWidget& m_window;
    ExportControls m_controls;
    exporting::ConverterLauncher* m_converter = nullptr; // child, owned by Qt
    MessagePresenter m_presentMessage;
};

} // namespace takahe::view
