// The window's export commands: CSV file, TLM report and screenshot.
#pragma once

#include "context/context.h"
#include "export/shown_channels.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace takahe::exporting {
class ConverterLauncher;
}

namespace takahe::view {

// Works on the window's controls by their object names (Option1(i), Text1(i), Label1(i),
// Text4, Check1, Command1), so it needs nothing of the window class itself.
class ExportActions : public QObject {
    Q_OBJECT
public:
    // Shows a message to the user; tests put a recorder in place of the modal box.
    using MessagePresenter =
        std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>;

    ExportActions(context::Context& context, QWidget& window);

    void WriteCSVFile_Click();
    void WriteTLMFile_Click();
    void Command1_Click();

    void setMessagePresenter(MessagePresenter presenter);

private:
    [[nodiscard]] exporting::ShownChannels shownChannels() const;
    void showStatus(const QString& text);
    void showConverterNotFound();

    context::Context& m_context;
    QWidget& m_window;
    exporting::ConverterLauncher* m_converter = nullptr; // child, owned by Qt
    MessagePresenter m_presentMessage;
};

} // namespace takahe::view
