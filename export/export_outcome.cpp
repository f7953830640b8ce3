// Every export writes through the temporary-file-and-rename path, so none leaves half a file.
#include "export/export_outcome.h"

#include "export/atomic_file.h"

#include <utility>

namespace takahe::exporting {

ExportOutcome writeExport(const std::filesystem::path& path, std::string_view content,
                          std::string_view successSuffix) {
    const WriteResult result = writeFileAtomically(path, content);
    if (!result.isWritten) return {false, "could not write " + result.error};
    std::string statusText = path.string();
    statusText += successSuffix;
    return {true, std::move(statusText)};
}

} // namespace takahe::exporting
