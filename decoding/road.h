// The roads by which a frame reaches the program, and the word each is stored and shown as.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace takahe::decoding {

enum class Road : std::uint8_t {
    Live,          // received over TCP from the station's KISS server
    KissFile,      // imported from a KISS recording (.kss)
    SatnogsExport, // imported from a SatNOGS DB frame export (.csv)
    SatnogsDb,     // fetched from SatNOGS DB's API
};

struct RoadRow {
    Road road;
    std::string_view name; // stable: archives store it
};

inline constexpr std::array<RoadRow, 4> RoadTable{{
    {Road::Live, "live"},
    {Road::KissFile, "KISS file"},
    {Road::SatnogsExport, "SatNOGS export"},
    {Road::SatnogsDb, "SatNOGS DB"},
}};

namespace detail {
consteval bool isRoadTableInOrder() {
    for (std::size_t i = 0; i < RoadTable.size(); ++i)
        if (static_cast<std::size_t>(RoadTable[i].road) != i) return false;
    return true;
}
} // namespace detail
static_assert(detail::isRoadTableInOrder(), "row i of the road table must describe road i");

[[nodiscard]] constexpr std::string_view roadName(Road road) noexcept {
    return RoadTable[static_cast<std::size_t>(road)].name;
}

[[nodiscard]] constexpr std::optional<Road> roadNamed(std::string_view name) noexcept {
    for (const RoadRow& row : RoadTable)
        if (row.name == name) return row.road;
    return std::nullopt;
}

} // namespace takahe::decoding
