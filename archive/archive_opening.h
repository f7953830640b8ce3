// Deciding whether a file may be opened as an archive, and bringing an older one forward.
#pragma once

#include "archive/archive.h"
#include "archive/sqlite_connection.h"

#include <filesystem>

namespace takahe::archive {

// Looks at an existing file read-only before anything may write to it.
[[nodiscard]] Result<Connection> openArchiveConnection(const std::filesystem::path& path,
                                                       const ArchiveOptions& options);

} // namespace takahe::archive
