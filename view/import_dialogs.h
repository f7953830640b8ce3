// The edges of the file imports: the open dialogs and the folder they start in.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace takahe::view {

// The chosen files as full UTF-8 paths, or nothing when the user cancelled. The dialog opens in
// startFolder (the current folder when it is empty).
using FileChooser = std::function<std::optional<std::vector<std::string>>(
    QWidget* parent, const QString& startFolder)>;

// The open dialog with the filters "KISS Files (*.kss)" and "All Files (*)", several files
// allowed. Unlike the original dialog it has no result-length limit, so no choice is refused.
[[nodiscard]] std::optional<std::vector<std::string>>
chooseKissFilesInDialog(QWidget* parent, const QString& startFolder);
// The same with the filters "SatNOGS CSV (*.csv)" and "All Files (*)".
[[nodiscard]] std::optional<std::vector<std::string>>
chooseSatnogsFilesInDialog(QWidget* parent, const QString& startFolder);
// The same with the filters "Audio Files (*.wav *.flac *.ogg *.oga *.opus)" and "All Files (*)".
[[nodiscard]] std::optional<std::vector<std::string>>
chooseAudioFilesInDialog(QWidget* parent, const QString& startFolder);

// The folder of the file imported last, where the open dialogs start. With a settings file it
// is kept there across runs; without one it lasts for this run only.
class ImportFolderMemory {
public:
    explicit ImportFolderMemory(QString settingsFile = {});

    [[nodiscard]] const QString& folder() const noexcept { return m_folder; }
    void rememberFolderOf(const std::string& utf8Path);

private:
    QString m_settingsFile;
    QString m_folder;
};

[[nodiscard]] std::filesystem::path pathFromUtf8(const std::string& utf8Path);

} // namespace takahe::view
