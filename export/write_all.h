// Writing to a file descriptor until everything is out, as short writes and signals allow.
#pragma once

#include <string_view>

namespace takahe::exporting {

// False on the first failed write; errno then says why.
[[nodiscard]] bool writeAll(int fd, std::string_view content) noexcept;

} // namespace takahe::exporting
