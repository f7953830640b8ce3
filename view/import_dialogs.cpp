/*
 * Opens the multi-file open dialogs for the three import kinds and remembers the folder of the
 * last imported file. The three choosers share one helper that differs only in its filter string.
 * ImportFolderMemory reads the folder once when built and writes it back to an INI settings file
 * only when it changes.
 */
#include "view/import_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace takahe::view {
namespace {

// The "/" puts the key lastFolder in the INI file's [import] section.
const QString LastImportFolderKey = QStringLiteral("import/lastFolder");

std::optional<std::vector<std::string>>
chooseFilesInDialog(QWidget* parent, const QString& startFolder, const QString& filters) {
    const QStringList chosen =
        QFileDialog::getOpenFileNames(parent, QString(), startFolder, filters);
    // A cancelled dialog gives an empty list, so an empty vector is never returned; nullopt stands
    // for cancel.
    if (chosen.isEmpty()) return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen)
        paths.push_back(QDir::toNativeSeparators(path).toStdString());
    return paths;
}

} // namespace

std::optional<std::vector<std::string>> chooseKissFilesInDialog(QWidget* parent,
                                                                const QString& startFolder) {
    return chooseFilesInDialog(parent, startFolder,
                               QStringLiteral("KISS Files (*.kss);;All Files (*)"));
}

std::optional<std::vector<std::string>> chooseSatnogsFilesInDialog(QWidget* parent,
                                                                   const QString& startFolder) {
    return chooseFilesInDialog(parent, startFolder,
                               QStringLiteral("SatNOGS CSV (*.csv);;All Files (*)"));
}

std::optional<std::vector<std::string>> chooseAudioFilesInDialog(QWidget* parent,
                                                                 const QString& startFolder) {
    return chooseFilesInDialog(
        parent, startFolder,
        QStringLiteral("Audio Files (*.wav *.flac *.ogg *.oga *.opus);;All Files (*)"));
}

ImportFolderMemory::ImportFolderMemory(QString settingsFile)
    : m_settingsFile(std::move(settingsFile)) {
    // Without a settings file the folder starts empty; a file without the key also gives an empty
    // string.
    if (m_settingsFile.isEmpty()) return;
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    m_folder = settings.value(LastImportFolderKey).toString();
}

void ImportFolderMemory::rememberFolderOf(const std::string& utf8Path) {
    // absolutePath resolves a relative path against the current folder; on Windows
    // "C:/data/pass1.kss" gives "C:\data".
    const QString folder =
        QDir::toNativeSeparators(QFileInfo(QString::fromStdString(utf8Path)).absolutePath());
    // Many files from one folder write the settings once, not once per file.
    if (folder == m_folder) return;
    m_folder = folder;
    if (m_settingsFile.isEmpty()) return;
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(LastImportFolderKey, m_folder);
}

std::filesystem::path pathFromUtf8(const std::string& utf8Path) {
    // Building from u8string makes the bytes count as UTF-8, whatever narrow encoding the platform
    // uses for paths.
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

} // namespace takahe::view
