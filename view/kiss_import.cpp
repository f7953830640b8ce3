/*
 * Opens the KISS open dialog and passes one KISS file's bytes to the frame layer.
 */
#include "view/kiss_import.h"

#include "acquisition/kiss_file.h"

#include <QFileDialog>

namespace takahe::view {

std::optional<std::vector<std::string>> chooseKissFilesInDialog(QWidget* parent) {
    // The empty start folder lets the dialog open in the current folder.
    const QStringList chosen = QFileDialog::getOpenFileNames(
        parent, QString(), QString(), QStringLiteral("KISS Files (*.kss);;All Files (*)"));
    if (chosen.isEmpty()) return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen)
        paths.push_back(QDir::toNativeSeparators(path).toStdString());
    return paths;
}

void importKissFile(const std::string& utf8Path, acquisition::FrameHandler& handler) {
    // The whole file is read into memory first, then every KISS frame in it goes to the handler.
    const acquisition::FileBytes file = acquisition::readFileBytes(pathFromUtf8(utf8Path));
    acquisition::importKissBytes(file.bytes, handler);
}

std::filesystem::path pathFromUtf8(const std::string& utf8Path) {
    // The u8string makes the bytes count as UTF-8 on every platform.
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

} // namespace takahe::view
