// The two edges of the file import: the open dialog, and reading one KISS file into the
// frame layer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace takahe::acquisition {
class FrameHandler;
}

namespace takahe::view {

// The chosen files as full UTF-8 paths, or nothing when the user cancelled.
using KissFileChooser = std::function<std::optional<std::vector<std::string>>(QWidget* parent)>;

// The open dialog with the filters "KISS Files (*.kss)" and "All Files (*)", several files
// allowed. Unlike the original dialog it has no result-length limit, so no choice is refused.
[[nodiscard]] std::optional<std::vector<std::string>> chooseKissFilesInDialog(QWidget* parent);

// Every frame of the file through the handler; an unreadable file yields no frame and no
// message, as an empty one would.
void importKissFile(const std::string& utf8Path, acquisition::FrameHandler& handler);

[[nodiscard]] std::filesystem::path pathFromUtf8(const std::string& utf8Path);

} // namespace takahe::view
