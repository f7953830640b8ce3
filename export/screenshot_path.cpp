// The imported KISS file keeps its name in the bitmap's name, so a screenshot folder that is the
// import's folder would name the KISS file itself; the converter then deletes its input.
#include "export/screenshot_path.h"

#include "export/export_outcome.h"
#include "export/output_name.h"
#include "export/replace_all.h"

#include <system_error>

namespace takahe::exporting {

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

ScreenshotTarget screenshotTarget(const context::Context& context) {
    if (context.inputPath.empty()) return {{}, std::string(NoInputFileText)};
    std::string bitmapPath = screenshotPath(context.screenshotFolder, context.inputPath);
    if (namesSameFile(bitmapPath, context.inputPath))
        return {{}, bitmapPath + " is the imported file; screenshot not saved"};
    return {std::move(bitmapPath), {}};
}

} // namespace takahe::exporting
