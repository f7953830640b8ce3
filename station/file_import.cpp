/*
 * Chooses the kind and the order of the files to import. A name ending in ".csv" means a SatNOGS
 * export, and audio is recognised by its content or by a name only audio carries. The paths are
 * sorted as plain strings, and command-line names are made absolute first.
 */
#include "station/file_import.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace takahe::station {

ImportKind importKindOfName(std::string_view path) {
    constexpr std::string_view Extension = ".csv";
    // A name shorter than ".csv" cannot end in it, so it is a KISS file.
    if (path.size() < Extension.size()) return ImportKind::Kiss;
    const std::string_view tail = path.substr(path.size() - Extension.size());
    const bool isCsv = std::equal(tail.begin(), tail.end(), Extension.begin(), [](char a, char b) {
        // Only the path's character is lowered, since the extension is already lowercase;
        // "LOG.CSV" and "log.Csv" both match.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return isCsv ? ImportKind::SatnogsExport : ImportKind::Kiss;
}

std::vector<ImportFile> importOrder(std::vector<std::string> paths,
                                    const std::function<ImportKind(const std::string&)>& kindOf) {
    // The sort runs before any kind is chosen, so the order depends on the path strings alone, and
    // duplicate paths stay as separate entries.
    std::sort(paths.begin(), paths.end());
    std::vector<ImportFile> files;
    files.reserve(paths.size());
    for (std::string& path : paths) {
        const ImportKind kind = kindOf(path);
        files.push_back({std::move(path), kind});
    }
    return files;
}

ImportKind importKindOfContent(const std::string& path, ImportKind otherwise) {
    return isAudioFile(path) || hasAudioFileName(path) ? ImportKind::Audio : otherwise;
}

std::vector<ImportFile> commandLineImportOrder(const std::vector<std::string>& names,
                                               ImportKind kind) {
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(name, error);
        // When absolute() fails, the name is kept as written rather than dropped, so the file is
        // still imported and can be reported.
        paths.push_back(error ? name : full.lexically_normal().string());
    }
    return importOrder(std::move(paths),
                       [kind](const std::string& path) { return importKindOfContent(path, kind); });
}

} // namespace takahe::station
