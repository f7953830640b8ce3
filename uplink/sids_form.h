// What a station sends a SiDS telemetry server for one frame: its settings checked, the frame's
// time of reception in UTC, and the form body of one POST.
#pragma once

#include "context/config_ini.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::uplink {

struct SidsSettings {
    std::string url; // http:// or https://
    std::uint64_t noradId = 0;
    std::string callsign;
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
};

struct SidsSettingsCheck {
    std::optional<SidsSettings> settings; // set only when every key is present and valid
    std::vector<std::string> problems;    // "SIDS_LATITUDE: not a number from -90 to 90", ...
};

// A satellite's catalogue number: one to nine digits, not zero.
[[nodiscard]] std::optional<std::uint64_t> parseNoradId(std::string_view text);

// Every key is checked, so one look names all that is wrong.
[[nodiscard]] SidsSettingsCheck checkSidsSettings(const context::SidsKeys& keys);

// "yyyy-MM-ddTHH:mm:ss.fffZ" of a frame's UTC time (milliseconds since 1970, in years 0..9999).
[[nodiscard]] std::string sidsTimestamp(std::int64_t utcMs);

// Four decimals and the hemisphere: "48.1351N", "33.8688S"; "11.5820E", "2.3522W". A value that
// rounds to zero is north or east.
[[nodiscard]] std::string sidsLatitudeText(double degrees);
[[nodiscard]] std::string sidsLongitudeText(double degrees);

// Every byte but the unreserved characters of RFC 3986 (letters, digits, "-._~") as "%XX".
[[nodiscard]] std::string percentEncoded(std::string_view text);

// The application/x-www-form-urlencoded body: noradID, source, timestamp, frame (upper-case
// hex of the AX.25 bytes), locator=longLat, longitude, latitude, in this order.
[[nodiscard]] std::string sidsFormBody(const SidsSettings& settings, std::string_view timestamp,
                                       std::span<const std::uint8_t> ax25);

} // namespace takahe::uplink
