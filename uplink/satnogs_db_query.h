// What is asked of the SatNOGS DB API: its settings checked, the URL of the first telemetry
// page for a satellite and a span of time, and the request of a page with the account's token.
#pragma once

#include "context/config_ini.h"
#include "system/utc_time.h"
#include "uplink/http_transport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::uplink {

inline constexpr std::string_view DefaultSatnogsDbUrl = "https://db.satnogs.org/api/";

// SatNOGS DB takes in frames from its stations hours after they were heard, so a fetch that
// follows an earlier one asks again for the two days before the newest frame it has; the
// archive keeps every frame once.
inline constexpr std::int64_t SatnogsDbRefetchMs = 2 * 86'400'000;

struct SatnogsDbSettings {
    std::string url;   // the API's root, http:// or https://, ending in "/"
    std::string token; // a secret: only ever in a request's header
    std::uint64_t noradId = 0;
};

struct SatnogsDbSettingsCheck {
    std::optional<SatnogsDbSettings> settings; // set only when every key is present and valid
    std::vector<std::string> problems;         // "SATNOGS_DB_TOKEN: missing", ...; never the token
};

// SATNOGS_DB_URL (DefaultSatnogsDbUrl when absent; a "/" is added when it does not end in one),
// SATNOGS_DB_TOKEN and SIDS_NORAD_ID, every one checked, so one look names all that is wrong.
[[nodiscard]] SatnogsDbSettingsCheck checkSatnogsDbSettings(const context::ConfigIni& config);

// The frames received from start to end; either may be open.
struct SatnogsDbSpan {
    std::optional<system::UtcTime> start;
    std::optional<system::UtcTime> end;
};

// "{url}telemetry/?satellite={NORAD}&start={TIME}&end={TIME}&format=json", TIME as
// yyyy-MM-ddTHH:mm:ssZ and each bound left out when open.
[[nodiscard]] std::string telemetryPageUrl(const SatnogsDbSettings& settings,
                                           const SatnogsDbSpan& span);

// The GET of one page with "Authorization: Token ...", keeping at most mostPageBytes of the
// answer. Redirects are not followed, so the token goes to the server named and nowhere else.
[[nodiscard]] HttpRequest satnogsDbPageRequest(std::string url, std::string_view token,
                                               std::size_t mostPageBytes);

} // namespace takahe::uplink
