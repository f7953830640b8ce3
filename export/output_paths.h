// Where the exports write: names derived from the imported file, and the screenshot path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace takahe::exporting {

// What the TLM report makes of an empty InputPath; it stays there for the later exports.
inline constexpr std::string_view DefaultReportInputPath = "marten.tlm";

// What follows the last "/" or "\" of a path: the file name with its extension. Paths carried
// over from Windows use "\", which a POSIX path would otherwise keep inside the name.
[[nodiscard]] std::string_view fileNamePart(std::string_view path) noexcept;

// inputPath with its file name cut before the file name's first "." and extension appended;
// a "." in a folder name never counts.
[[nodiscard]] std::string outputPath(std::string_view inputPath, std::string_view extension);

// Every occurrence of from, left to right, without rescanning what was put in; from is not
// empty. Case-sensitive.
[[nodiscard]] std::string replaceAll(std::string_view text, std::string_view from,
                                     std::string_view to);

// folder is a plain prefix (no separator added). The rules that follow touch the file name
// only: every "/" removed and every "txt" replaced by "bmp", both case-sensitive.
[[nodiscard]] std::string screenshotPath(std::string_view folder, std::string_view inputPath);

// Whether both paths name one file: the same file on disk, or the same path when either is
// missing.
[[nodiscard]] bool namesSameFile(const std::filesystem::path& first,
                                 const std::filesystem::path& second);

} // namespace takahe::exporting
