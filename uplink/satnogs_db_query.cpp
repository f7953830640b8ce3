// The token is checked for what would break its header line (blanks, line ends, control
// characters) and is named only by its key in a problem, never quoted.
#include "uplink/satnogs_db_query.h"

#include "uplink/http_url.h"
#include "uplink/sids_form.h"

namespace takahe::uplink {
namespace {

std::string problemText(std::string_view key, std::string_view problem) {
    return std::string(key) + ": " + std::string(problem);
}

// The URL is a folder that "telemetry/?..." is appended to: a query or a fragment of its own
// would swallow the one appended.
bool isApiRoot(std::string_view url) {
    const std::optional<HttpUrl> parsed = parseHttpUrl(url);
    return parsed && parsed->rest.find_first_of("?#") == std::string::npos;
}

} // namespace

SatnogsDbSettingsCheck checkSatnogsDbSettings(const context::ConfigIni& config) {
    SatnogsDbSettingsCheck check;
    std::vector<std::string>& problems = check.problems;
    SatnogsDbSettings settings;

    settings.url = config.satnogsDb.url.value_or(std::string(DefaultSatnogsDbUrl));
    if (!isApiRoot(settings.url))
        problems.push_back(problemText("SATNOGS_DB_URL", "not an http:// or https:// URL"));
    else if (!settings.url.ends_with('/'))
        settings.url += '/';

    const std::optional<std::string>& token = config.satnogsDb.token;
    if (!token)
        problems.push_back(problemText("SATNOGS_DB_TOKEN", "missing"));
    else if (token->empty() || hasBlankOrControl(*token))
        problems.push_back(problemText("SATNOGS_DB_TOKEN", "empty or holding a blank"));
    else
        settings.token = *token;

    const std::optional<std::string>& noradId = config.sids.noradId;
    if (!noradId)
        problems.push_back(problemText("SIDS_NORAD_ID", "missing"));
    else if (const std::optional<std::uint64_t> id = parseNoradId(*noradId))
        settings.noradId = *id;
    else
        problems.push_back(problemText("SIDS_NORAD_ID", "not a positive whole number"));

    if (problems.empty()) check.settings = std::move(settings);
    return check;
}

std::string telemetryPageUrl(const SatnogsDbSettings& settings, const SatnogsDbSpan& span) {
    std::string url = settings.url + "telemetry/?satellite=" + std::to_string(settings.noradId);
    if (span.start) url += "&start=" + system::utcText(*span.start, system::UtcShape::IsoSeconds);
    if (span.end) url += "&end=" + system::utcText(*span.end, system::UtcShape::IsoSeconds);
    return url + "&format=json";
}

HttpRequest satnogsDbPageRequest(std::string url, std::string_view token,
                                 std::size_t mostPageBytes) {
    HttpRequest request;
    request.method = HttpMethod::Get;
    request.url = std::move(url);
    request.headerLines = {"Authorization: Token " + std::string(token),
                           "Accept: application/json"};
    request.isRedirectFollowed = false;
    request.mostBodyBytes = mostPageBytes;
    return request;
}

} // namespace takahe::uplink
