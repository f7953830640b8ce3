// Plain, case-sensitive text replacement for the file names the exports derive.
#pragma once

#include <string>
#include <string_view>

namespace takahe::exporting {

// Every occurrence of from, left to right, without rescanning what was put in; from is not empty.
[[nodiscard]] std::string replaceAll(std::string_view text, std::string_view from,
                                     std::string_view to);

} // namespace takahe::exporting
