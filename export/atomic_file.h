// Writes a whole file or nothing: a temporary file in the same folder, then a rename.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace takahe::exporting {

struct WriteResult {
    bool isWritten = false;
    std::string error; // "<path>: <reason>" when not written
};

// An existing file at path is replaced only by a complete new one; on any failure it stays as
// it was and no temporary file is left behind.
[[nodiscard]] WriteResult writeFileAtomically(const std::filesystem::path& path,
                                              std::string_view content);

} // namespace takahe::exporting
