// One page of the SatNOGS DB telemetry API: a JSON array of objects, each a frame in hex with
// its UTC time of reception and the station that heard it. Good members become frames, bad
// ones are named by index and reason, and a body that is no such array is a failed page.
#pragma once

#include "system/utc_time.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::uplink {

struct SatnogsDbFrame {
    std::vector<std::uint8_t> ax25;
    system::UtcTime time;
    std::string observer; // the station, "ZL1ABC-RF82"
};

enum class SatnogsDbMemberError : std::uint8_t {
    NotAnObject,
    NoFrame,
    OddHexDigits,
    NonHexCharacter,
    BadTimestamp,
    NoObserver,
};

inline constexpr std::array<std::string_view, 6> SatnogsDbMemberErrorTexts{
    "not an object",
    "no \"frame\" text",
    "odd number of hex digits",
    "character that is not a hex digit",
    "no \"timestamp\", or not a UTC time ending in Z",
    "no \"observer\" text",
};

[[nodiscard]] constexpr std::string_view
satnogsDbMemberErrorText(SatnogsDbMemberError error) noexcept {
    return SatnogsDbMemberErrorTexts[static_cast<std::size_t>(error)];
}

struct SkippedMember {
    std::size_t index; // 0-based, in the array
    SatnogsDbMemberError reason;

    friend bool operator==(const SkippedMember&, const SkippedMember&) = default;
};

struct SatnogsDbPage {
    std::vector<SatnogsDbFrame> frames; // in the order of the array
    std::vector<SkippedMember> skipped;
    std::string failure; // why the body is no page ("not JSON"); empty for a page
};

// A page with arrays or objects nested deeper than this is refused; the deeper ones are dropped
// as they are read, so a hostile page cannot make the reader build towers of empty values.
inline constexpr std::size_t MostSatnogsDbNesting = 32;

// Never throws, whatever the bytes: a body that is not JSON is a failed page. Members other
// than frame, timestamp and observer are skipped unread, so memory follows the frames kept.
[[nodiscard]] SatnogsDbPage parseSatnogsDbPage(std::string_view body);

} // namespace takahe::uplink
