// Numbers are written with std::to_chars, never through the C locale, so a station under a
// decimal-comma locale sends the same body as any other.
#include "uplink/sids_form.h"

#include "system/hex_text.h"
#include "system/utc_time.h"
#include "uplink/http_url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace takahe::uplink {
namespace {

// Catalogue numbers have five digits today; the longer ones announced for the future fit too.
constexpr std::size_t LongestNoradId = 9;

// Ties a settings key to its range and to the problem text reported when the value falls outside
// it, so checkCoordinate treats latitude and longitude the same way.
struct CoordinateKey {
    std::string_view name;
    double limit;
    std::string_view problem;
};

constexpr CoordinateKey LatitudeKey{"SIDS_LATITUDE", 90, "not a number from -90 to 90"};
constexpr CoordinateKey LongitudeKey{"SIDS_LONGITUDE", 180, "not a number from -180 to 180"};

std::string problemText(std::string_view key, std::string_view problem) {
    return std::string(key) + ": " + std::string(problem);
}

// Decimal degrees, an optional sign in front; no exponent, no "nan", no decimal comma.
std::optional<double> degreesOf(std::string_view text, double limit) {
    // std::from_chars takes no leading '+', so one is removed here. A second '+' then fails the
    // check below, which refuses "++5".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // The character filter turns away exponents, "nan", "inf", blanks and a decimal comma before
    // parsing. "48,5" is refused rather than read as 48.
    if (text.empty() || text.front() == '+' ||
        text.find_first_not_of("-.0123456789") != std::string_view::npos)
        return std::nullopt;
    double degrees = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), degrees, std::chars_format::fixed);
    // The parse must use up the whole text: "1-2" passes the filter, but from_chars stops after
    // "1", so it is refused. The limit is on the absolute value, so -90 and 90 pass and 90.0001
    // does not.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(degrees) ||
        std::fabs(degrees) > limit)
        return std::nullopt;
    return degrees;
}

// A missing key and an unreadable one get different problem texts. Either way the result is empty,
// and the problem is appended rather than returned, so every key's problems are collected.
std::optional<double> checkCoordinate(const std::optional<std::string>& text,
                                      const CoordinateKey& key,
                                      std::vector<std::string>& problems) {
    if (!text) {
        problems.push_back(problemText(key.name, "missing"));
        return std::nullopt;
    }
    const std::optional<double> degrees = degreesOf(*text, key.limit);
    if (!degrees) problems.push_back(problemText(key.name, key.problem));
    return degrees;
}

std::string coordinateText(double degrees, char positive, char negative) {
    // Four decimals are fixed here. A checked value needs at most "180.0000", well within 32
    // chars. If to_chars fails, the text stays empty and only the hemisphere letter is returned.
    std::array<char, 32> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(),
                                            std::fabs(degrees), std::chars_format::fixed, 4);
    std::string text(digits.data(), error == std::errc() ? end : digits.data());
    // The sign is judged on the rounded text: -0.00001 prints "0.0000" and takes the positive
    // letter, so "0.0000S" never appears.
    const bool isZero = text.find_first_not_of("0.") == std::string::npos;
    text += degrees < 0 && !isZero ? negative : positive;
    return text;
}

// The byte is compared as unsigned, so every byte from 0x80 up falls outside these ranges and is
// encoded.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// '&' goes only between fields. The name is written as it stands, so it must hold only unreserved
// characters, while the value is percent-encoded: "12:00" becomes "12%3A00".
void appendField(std::string& body, std::string_view name, std::string_view value) {
    if (!body.empty()) body += '&';
    body += name;
    body += '=';
    body += percentEncoded(value);
}

} // namespace

// Since only digits get past this check, from_chars cannot fail here. Nine digits stay below 10^9,
// far inside uint64. A sign is refused, "007" gives 7, and "0" or "000" give 0, which is refused.
std::optional<std::uint64_t> parseNoradId(std::string_view text) {
    if (text.empty() || text.size() > LongestNoradId ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t id = 0;
    std::from_chars(text.data(), text.data() + text.size(), id);
    return id > 0 ? std::optional(id) : std::nullopt;
}

// The keys are checked one after another in a fixed order, and their problems are appended in that
// order. settings fills up as keys pass, but it is handed out only when no problem was recorded.
SidsSettingsCheck checkSidsSettings(const context::SidsKeys& keys) {
    SidsSettingsCheck check;
    std::vector<std::string>& problems = check.problems;
    SidsSettings settings;

    if (!keys.url)
        problems.push_back(problemText("SIDS_URL", "missing"));
    else if (!parseHttpUrl(*keys.url))
        problems.push_back(problemText("SIDS_URL", "not an http:// or https:// URL"));
    else
        settings.url = *keys.url;

    if (!keys.noradId)
        problems.push_back(problemText("SIDS_NORAD_ID", "missing"));
    else if (const std::optional<std::uint64_t> id = parseNoradId(*keys.noradId))
        settings.noradId = *id;
    else
        problems.push_back(problemText("SIDS_NORAD_ID", "not a positive whole number"));

    if (!keys.callsign)
        problems.push_back(problemText("SIDS_CALLSIGN", "missing"));
    else if (keys.callsign->empty() || hasBlankOrControl(*keys.callsign))
        problems.push_back(problemText("SIDS_CALLSIGN", "empty or holding a blank"));
    else
        settings.callsign = *keys.callsign;

    const std::optional<double> latitude = checkCoordinate(keys.latitude, LatitudeKey, problems);
    const std::optional<double> longitude = checkCoordinate(keys.longitude, LongitudeKey, problems);

    // A missing or bad coordinate always adds a problem, so an empty problem list already implies
    // both coordinates are set.
    if (problems.empty() && latitude && longitude) {
        settings.latitude = *latitude;
        settings.longitude = *longitude;
        check.settings = std::move(settings);
    }
    return check;
}

std::string sidsTimestamp(std::int64_t utcMs) {
    return system::utcText(system::utcTimeOf(utcMs), system::UtcShape::Iso);
}

std::string sidsLatitudeText(double degrees) {
    return coordinateText(degrees, 'N', 'S');
}

std::string sidsLongitudeText(double degrees) {
    return coordinateText(degrees, 'E', 'W');
}

// The reservation is a lower bound, since each encoded byte takes three characters: "A B" becomes
// "A%20B".
std::string percentEncoded(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            system::appendHex(encoded, std::span(&byte, 1));
        }
    }
    return encoded;
}

std::string sidsFormBody(const SidsSettings& settings, std::string_view timestamp,
                         std::span<const std::uint8_t> ax25) {
    // 160 covers the field names and the short values beside the frame. It only reserves space,
    // and a longer body still grows.
    const std::string frameHex = system::hexText(ax25);
    std::string body;
    body.reserve(160 + frameHex.size());
    // The fields go out in this fixed order. The integer is written by std::to_string, which does
    // not depend on the locale's decimal sign.
    appendField(body, "noradID", std::to_string(settings.noradId));
    appendField(body, "source", settings.callsign);
    appendField(body, "timestamp", timestamp);
    appendField(body, "frame", frameHex);
    appendField(body, "locator", "longLat");
    appendField(body, "longitude", sidsLongitudeText(settings.longitude));
    appendField(body, "latitude", sidsLatitudeText(settings.latitude));
    return body;
}

} // namespace takahe::uplink
