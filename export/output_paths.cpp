// A folder name may hold "." (sat.data) or "txt": only the file name's part of a path is ever
// cut or rewritten.
#include "export/output_paths.h"

#include <cassert>
#include <system_error>

namespace takahe::exporting {

std::string_view fileNamePart(std::string_view path) noexcept {
    const std::size_t lastSeparator = path.find_last_of("/\\");
    return lastSeparator == std::string_view::npos ? path : path.substr(lastSeparator + 1);
}

std::string outputPath(std::string_view inputPath, std::string_view extension) {
    const std::size_t nameStart = inputPath.size() - fileNamePart(inputPath).size();
    const std::size_t firstDot = inputPath.find('.', nameStart);
    std::string path(inputPath.substr(0, firstDot)); // npos keeps the whole path
    path += extension;
    return path;
}

// Scans forward past each replacement, so a "to" that holds "from" cannot loop.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    assert(!from.empty());
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string_view::npos;
         found = text.find(from, start)) {
        result.append(text.substr(start, found - start));
        result.append(to);
        start = found + from.size();
    }
    result.append(text.substr(start));
    return result;
}

std::string screenshotPath(std::string_view folder, std::string_view inputPath) {
    const std::string name = replaceAll(replaceAll(fileNamePart(inputPath), "/", ""), "txt", "bmp");
    std::string path(folder);
    path += name;
    return path;
}

bool namesSameFile(const std::filesystem::path& first, const std::filesystem::path& second) {
    std::error_code error;
    if (std::filesystem::equivalent(first, second, error)) return true;
    const std::filesystem::path firstAbsolute = std::filesystem::absolute(first, error);
    const std::filesystem::path secondAbsolute = std::filesystem::absolute(second, error);
    return !error && firstAbsolute.lexically_normal() == secondAbsolute.lexically_normal();
}

} // namespace takahe::exporting
