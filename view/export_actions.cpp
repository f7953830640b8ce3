#include "view/export_actions.h"

#include <QWidget>

namespace takahe::view {

ExportActions::ExportActions(context::Context& context, QWidget& window)
    : QObject(&window), m_context(context), m_window(window) {}

// TODO(#5): the exports.
void ExportActions::WriteCSVFile_Click() {}
void ExportActions::WriteTLMFile_Click() {}
void ExportActions::Command1_Click() {}

} // namespace takahe::view
