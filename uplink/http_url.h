// The http:// and https:// URLs the uplink sends to: a small, strict reading of their scheme,
// host and port, enough to refuse what is no such URL before any request and to tell whether
// two URLs lead to the same server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace takahe::uplink {

struct HttpUrl {
    std::string scheme; // "http" or "https", lower case
    std::string host;   // lower case; an IPv6 address keeps its brackets
    std::uint16_t port; // as written, or the scheme's default (80, 443)
    std::string rest;   // path, query and fragment as written, perhaps empty

    friend bool operator==(const HttpUrl&, const HttpUrl&) = default;
};

// "http://" or "https://" (either in any case), a non-empty host of letters, digits, "-", ".",
// "_" and "~" or an IPv6 address in brackets, an optional port 1-65535 and the rest. No blank or
// control character anywhere, no user name or password in front of the host.
[[nodiscard]] std::optional<HttpUrl> parseHttpUrl(std::string_view text);

// Same scheme, host and port: "https://h/" and "https://H:443/x" are one server.
[[nodiscard]] bool isSameOrigin(const HttpUrl& first, const HttpUrl& second) noexcept;

// Bytes up to and including the blank (0x20) and DEL: what no URL or header value may hold.
[[nodiscard]] bool hasBlankOrControl(std::string_view text) noexcept;

} // namespace takahe::uplink
