// The roads by which a frame reaches the program, and the word each is stored and shown as.
#pragma once

#include "system/table_order.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace takahe::decoding {

enum class Road : std::uint8_t {
    Live,          // received over TCP from the station's KISS server
    KissFile,      // imported from a KISS recording (.kss)
    SatnogsExport, // imported from a SatNOGS DB frame export (.csv)
    SatnogsDb,     // fetched from SatNOGS DB's API
    Audio,         // demodulated from the radio's audio by the program itself
};

struct RoadRow {
    Road road;
    std::string_view name; // stable: archives store it
};

inline constexpr std::array<RoadRow, 5> RoadTable{{
    {Road::Live, "live"},
    {Road::KissFile, "KISS file"},
    {Road::SatnogsExport, "SatNOGS export"},
    {Road::SatnogsDb, "SatNOGS DB"},
    {Road::Audio, "audio"},
}};

static_assert(system::isInKeyOrder(RoadTable, &RoadRow::road),
              "row i of the road table must describe road i");

[[nodiscard]] constexpr std::string_view roadName(Road road) noexcept {
    return RoadTable[static_cast<std::size_t>(road)].name;
}

// Frames this station heard itself, through its KISS server or its own demodulator: those a
// recording keeps.
[[nodiscard]] constexpr bool isHeardByStation(Road road) noexcept {
    return road == Road::Live || road == Road::Audio;
}

} // namespace takahe::decoding
