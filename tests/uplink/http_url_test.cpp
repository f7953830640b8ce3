// The uplink's reading of http:// and https:// URLs: what is refused before any request, and
// when two URLs lead to the same server.
#include "uplink/http_url.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace takahe::test {
namespace {

using uplink::HttpUrl;

struct UrlCase {
    std::string_view name;
    friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
    std::string_view text;
    std::optional<HttpUrl> expected; // nullopt: refused
};

class HttpUrlReading : public testing::TestWithParam<UrlCase> {};

TEST_P(HttpUrlReading, TakesOnlyHttpUrlsWithAHost) {
    const std::string text(GetParam().text); // an exact-size copy: a read past the end is caught
    EXPECT_EQ(uplink::parseHttpUrl(text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HttpUrlReading,
    testing::Values(
        UrlCase{"Https", "https://db.satnogs.org/api/",
                HttpUrl{"https", "db.satnogs.org", 443, "/api/"}},
        UrlCase{"HttpWithPort", "http://127.0.0.1:8080/x?a=b#c",
                HttpUrl{"http", "127.0.0.1", 8080, "/x?a=b#c"}},
        UrlCase{"SchemeAndHostInAnyCase", "HTTPS://DB.Example.org",
                HttpUrl{"https", "db.example.org", 443, ""}},
        UrlCase{"QueryRightAfterTheHost", "http://h?x=1", HttpUrl{"http", "h", 80, "?x=1"}},
        UrlCase{"Ipv6WithPort", "http://[::1]:8080/", HttpUrl{"http", "[::1]", 8080, "/"}},
        UrlCase{"Ipv6WithoutPort", "https://[2001:db8::1]/",
                HttpUrl{"https", "[2001:db8::1]", 443, "/"}},
        UrlCase{"LargestPort", "http://h:65535/", HttpUrl{"http", "h", 65535, "/"}},
        UrlCase{"Empty", "", std::nullopt}, UrlCase{"NoScheme", "db.example.org/api", std::nullopt},
        UrlCase{"Ftp", "ftp://db.example.org/", std::nullopt},
        UrlCase{"File", "file:///etc/passwd", std::nullopt},
        UrlCase{"SchemeOnly", "https://", std::nullopt},
        UrlCase{"NoHostBeforePort", "http://:8080/api", std::nullopt},
        UrlCase{"NoHostBeforePath", "http:///api", std::nullopt},
        UrlCase{"EmptyPort", "http://h:/", std::nullopt},
        UrlCase{"PortZero", "http://h:0/", std::nullopt},
        UrlCase{"PortPastTheLargest", "http://h:65536/", std::nullopt},
        UrlCase{"PortWithLetters", "http://h:80a/", std::nullopt},
        UrlCase{"TwoPorts", "http://h:80:81/", std::nullopt},
        UrlCase{"UserAndPassword", "https://user:secret@db.example.org/", std::nullopt},
        UrlCase{"BlankInPath", "http://db.example.org/a b", std::nullopt},
        UrlCase{"LineEndInPath", "http://db.example.org/a\r\nX-Injected: 1", std::nullopt},
        UrlCase{"DeleteCharacter", "http://db.example.org/\x7F", std::nullopt},
        UrlCase{"Ipv6WithoutBrackets", "http://::1/", std::nullopt},
        UrlCase{"BracketsWithoutAddress", "http://[example]/", std::nullopt},
        UrlCase{"BackslashInHost", "http://evil.example\\@good.example/", std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct OriginCase {
    std::string_view name;
    friend void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }
    std::string_view first;
    std::string_view second;
    bool isSame;
};

class HttpUrlOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(HttpUrlOrigin, IsSchemeHostAndPort) {
    const std::optional<HttpUrl> first = uplink::parseHttpUrl(GetParam().first);
    const std::optional<HttpUrl> second = uplink::parseHttpUrl(GetParam().second);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(uplink::isSameOrigin(*first, *second), GetParam().isSame);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, HttpUrlOrigin,
    testing::Values(
        OriginCase{"OtherPathAndQuery", "https://db.example.org/api/",
                   "https://db.example.org/x?c=1", true},
        OriginCase{"DefaultPortWritten", "https://db.example.org/", "https://DB.example.org:443/",
                   true},
        OriginCase{"HttpDefaultPortWritten", "http://h/", "http://h:80/", true},
        OriginCase{"OtherScheme", "https://db.example.org/", "http://db.example.org/", false},
        OriginCase{"OtherSchemeOnItsPort", "https://h:80/", "http://h/", false},
        OriginCase{"OtherHost", "https://db.example.org/", "https://db.example.org.evil/", false},
        OriginCase{"OtherPort", "http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
