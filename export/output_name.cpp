// A folder name may hold "." (sat.data); only the file name's first "." ends the base name.
#include "export/output_name.h"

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

} // namespace takahe::exporting
