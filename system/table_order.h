// Tables of constants whose row i describes enumerator i, so that a lookup indexes the table
// directly: the check every such table is held to at compile time.
#pragma once

#include <array>
#include <cstddef>

namespace takahe::system {

template <typename Row, std::size_t Size, typename Key>
[[nodiscard]] consteval bool isInKeyOrder(const std::array<Row, Size>& table, Key Row::*key) {
    for (std::size_t i = 0; i < Size; ++i)
        if (static_cast<std::size_t>(table[i].*key) != i) return false;
    return true;
}

} // namespace takahe::system
