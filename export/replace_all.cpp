// Scans forward past each replacement, so a "to" that holds "from" cannot loop.
#include "export/replace_all.h"

#include <cassert>

namespace takahe::exporting {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    assert(!from.empty());
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string_view::npos;
         found = text.find(from, start)) {
        result.append(text.substr(start, found - start));
        result.append(to);
        start = found + from.size();
    }
    result.append(text.substr(start));
    return result;
}

} // namespace takahe::exporting
