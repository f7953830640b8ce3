// The edges of the file imports: the open dialogs and the folder they start in, which kind of
// file a path names, and reading one KISS file or SatNOGS export into the frame layer.
#pragma once

#include "acquisition/satnogs_export.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class QWidget;

namespace takahe::acquisition {
class FrameHandler;
}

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

enum class ImportKind : std::uint8_t { Kiss, SatnogsExport };

struct ImportFile {
    std::string utf8Path;
    ImportKind kind;
};

// A file named without a dialog (command line, drop) is a SatNOGS export when its name ends in
// ".csv" in any case, and a KISS file otherwise.
[[nodiscard]] ImportKind importKindOfName(const std::string& utf8Path);

// The paths in the order they are imported (sorted as plain strings), each of its kind.
[[nodiscard]] std::vector<ImportFile>
importOrder(std::vector<std::string> utf8Paths,
            const std::function<ImportKind(const std::string&)>& kindOf);

// Every frame of the file through the handler. An unreadable file yields no frame, as an empty
// one would; the error says why it could not be read.
[[nodiscard]] std::error_code importKissFile(const std::string& utf8Path,
                                             acquisition::FrameHandler& handler);
// Every good line's frame through the handler; the skipped lines and a read error come back
// for the status line.
[[nodiscard]] acquisition::SatnogsFileOutcome importSatnogsFile(const std::string& utf8Path,
                                                                acquisition::FrameHandler& handler);

[[nodiscard]] std::filesystem::path pathFromUtf8(const std::string& utf8Path);

} // namespace takahe::view
