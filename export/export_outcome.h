// The one line that an export leaves in the status line, and whether its file was written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace takahe::exporting {

inline constexpr std::string_view NoInputFileText = "no input file";
inline constexpr std::string_view HasBeenWrittenSuffix = " has been written";

struct ExportOutcome {
    bool isWritten = false;
    std::string statusText;
};

// Writes content as a whole new file at path. Success: the path followed by successSuffix,
// only once the file is complete and closed. Failure: the path and the system's reason, and
// a file that stood at path is left as it was.
[[nodiscard]] ExportOutcome writeExport(const std::filesystem::path& path, std::string_view content,
                                        std::string_view successSuffix = HasBeenWrittenSuffix);

} // namespace takahe::exporting
