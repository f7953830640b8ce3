// The window's export commands: CSV file, TLM report and screenshot.
#pragma once

#include "context/context.h"

#include <QObject>

class QWidget;

namespace takahe::view {

// Works on the window's controls by their object names (Option1(i), Text1(i), Label1(i),
// Text4, Check1, Command1), so it needs nothing of the window class itself.
class ExportActions : public QObject {
    Q_OBJECT
public:
    ExportActions(context::Context& context, QWidget& window);

    void WriteCSVFile_Click();
    void WriteTLMFile_Click();
    void Command1_Click();

private:
    context::Context& m_context;
    QWidget& m_window;
};

} // namespace takahe::view
