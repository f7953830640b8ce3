// Hand-written rather than libcurl's parser, so the pure parts of the uplink need no network
// library; strict where libcurl is lenient (no user name, no empty port), since a station's
// settings have no use for those.
#include "uplink/http_url.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace takahe::uplink {
namespace {

struct SchemeRow {
    std::string_view name;
    std::uint16_t defaultPort;
};

// Only these two schemes are accepted, matched after the scheme is lower-cased; the row gives the
// port used when none is written.
constexpr std::array<SchemeRow, 2> Schemes{{{"http", 80}, {"https", 443}}};

// ASCII only, whatever the locale, so a host or scheme lowers the same way everywhere.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return lower;
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// An IPv6 literal's inside: hex digits, ":" and the "." of an embedded IPv4 address.
bool isAddressCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

bool isHost(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string_view inside = host.substr(1, host.size() - 2);
        return inside.find(':') != std::string_view::npos &&
               std::all_of(inside.begin(), inside.end(), isAddressCharacter);
    }
    return !host.empty() && std::all_of(host.begin(), host.end(), isNameCharacter);
}

// "8080" gives 8080, "08080" also passes, "123456" fails on length, and "0", "+80", "80a" and an
// empty text (as in "host:") all fail.
std::optional<std::uint16_t> portOf(std::string_view text) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || text.size() > 5 || error != std::errc() ||
        end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

} // namespace

// Space, every control byte and DEL count; bytes above 0x7F do not.
bool hasBlankOrControl(std::string_view text) noexcept {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7F;
    });
}

std::optional<HttpUrl> parseHttpUrl(std::string_view text) {
    if (hasBlankOrControl(text)) return std::nullopt;
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    const std::string scheme = lowerCase(text.substr(0, schemeEnd));
    const auto row = std::find_if(Schemes.begin(), Schemes.end(),
                                  [&scheme](const SchemeRow& r) { return r.name == scheme; });
    if (row == Schemes.end()) return std::nullopt;

    const std::string_view afterScheme = text.substr(schemeEnd + 3);
    // The authority ends at the first "/", "?" or "#", or at the end of the text.
    const auto authorityEnd = afterScheme.find_first_of("/?#");
    const std::string_view authority = afterScheme.substr(0, authorityEnd);
    // The port's colon is the last one after an IPv6 literal's closing bracket, if any.
    const auto bracket = authority.rfind(']');
    // For "[::1]:8080" the search starts at the bracket, so the host is "[::1]" and the port
    // "8080"; without brackets the first colon splits, so "a:80:90" fails on the port "80:90".
    const auto colon = authority.find(':', bracket == std::string_view::npos ? 0 : bracket);
    const std::string_view host = authority.substr(0, colon);
    if (!isHost(host)) return std::nullopt;

    std::uint16_t port = row->defaultPort;
    if (colon != std::string_view::npos) {
        const std::optional<std::uint16_t> written = portOf(authority.substr(colon + 1));
        if (!written) return std::nullopt;
        port = *written;
    }
    // Scheme and host are lower-cased, while the path keeps its case along with any query and
    // fragment, and is empty when the authority runs to the end.
    return HttpUrl{scheme, lowerCase(host), port,
                   authorityEnd == std::string_view::npos
                       ? std::string()
                       : std::string(afterScheme.substr(authorityEnd))};
}

bool isSameOrigin(const HttpUrl& first, const HttpUrl& second) noexcept {
    return first.scheme == second.scheme && first.host == second.host && first.port == second.port;
}

} // namespace takahe::uplink
