// Names of the files that the exports write beside the imported file.
#pragma once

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

} // namespace takahe::exporting
