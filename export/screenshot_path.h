// Where the screenshot bitmap goes: the screenshot folder followed by the imported file's name.
#pragma once

#include "context/context.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace takahe::exporting {

// folder is a plain prefix (no separator added). The rules that follow touch the file name
// only: every "/" removed and every "txt" replaced by "bmp", both case-sensitive.
[[nodiscard]] std::string screenshotPath(std::string_view folder, std::string_view inputPath);

// Whether both paths name one file: the same file on disk, or the same path when either is
// missing.
[[nodiscard]] bool namesSameFile(const std::filesystem::path& first,
                                 const std::filesystem::path& second);

struct ScreenshotTarget {
    std::string bitmapPath;
    std::string refusal; // when not empty: the status line's text, and nothing may be written
};

// The bitmap path from the context, or a refusal when there is no InputPath or the path would
// name the imported file itself.
[[nodiscard]] ScreenshotTarget screenshotTarget(const context::Context& context);

} // namespace takahe::exporting
