// What is asked of SatNOGS DB: the settings named key by key (and never the token), the first
// page's URL for a span, and a page's request.
#include "uplink/satnogs_db_query.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using context::ConfigIni;
using uplink::SatnogsDbSettings;

constexpr std::string_view Token = "0123456789abcdef0123456789abcdef01234567";

ConfigIni validConfig() {
    ConfigIni config;
    config.satnogsDb.token = std::string(Token);
    config.sids.noradId = "99999";
    return config;
}

struct SettingsCase {
    std::string_view name;
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
    void (*change)(ConfigIni&);
    std::vector<std::string> problems; // empty: valid
    std::string_view url;              // the API's root when valid
};

class SatnogsDbSettingsCheck : public testing::TestWithParam<SettingsCase> {};

TEST_P(SatnogsDbSettingsCheck, NamesEveryProblemByKeyAndNeverTheToken) {
    ConfigIni config = validConfig();
    GetParam().change(config);
    const uplink::SatnogsDbSettingsCheck check = uplink::checkSatnogsDbSettings(config);
    EXPECT_EQ(check.problems, GetParam().problems);
    ASSERT_EQ(check.settings.has_value(), GetParam().problems.empty());
    if (check.settings) {
        EXPECT_EQ(check.settings->url, GetParam().url);
        EXPECT_EQ(check.settings->token, *config.satnogsDb.token);
        EXPECT_EQ(check.settings->noradId, 99999U);
    }
    const std::string token = config.satnogsDb.token.value_or("");
    for (const std::string& problem : check.problems) {
        if (!token.empty()) {
            EXPECT_EQ(problem.find(token), std::string::npos) << problem;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SatnogsDbSettingsCheck,
    testing::Values(
        SettingsCase{"DefaultUrl", [](ConfigIni&) {}, {}, "https://db.satnogs.org/api/"},
        SettingsCase{"UrlAsWritten",
                     [](ConfigIni& c) { c.satnogsDb.url = "http://127.0.0.1:8080/Api/"; },
                     {},
                     "http://127.0.0.1:8080/Api/"},
        SettingsCase{"UrlGivenASlash",
                     [](ConfigIni& c) { c.satnogsDb.url = "https://db.example.org/api"; },
                     {},
                     "https://db.example.org/api/"},
        SettingsCase{"NothingSet",
                     [](ConfigIni& c) { c = {}; },
                     {"SATNOGS_DB_TOKEN: missing", "SIDS_NORAD_ID: missing"},
                     ""},
        SettingsCase{"FtpUrl",
                     [](ConfigIni& c) { c.satnogsDb.url = "ftp://db.example.org/api/"; },
                     {"SATNOGS_DB_URL: not an http:// or https:// URL"},
                     ""},
        SettingsCase{"EmptyUrl",
                     [](ConfigIni& c) { c.satnogsDb.url = ""; },
                     {"SATNOGS_DB_URL: not an http:// or https:// URL"},
                     ""},
        SettingsCase{"UrlWithAQuery",
                     [](ConfigIni& c) { c.satnogsDb.url = "https://db.example.org/api/?x=1"; },
                     {"SATNOGS_DB_URL: not an http:// or https:// URL"},
                     ""},
        SettingsCase{
            "UrlWithTheTokenAsPassword",
            [](ConfigIni& c) { c.satnogsDb.url = "https://me:secret@db.example.org/api/"; },
            {"SATNOGS_DB_URL: not an http:// or https:// URL"},
            ""},
        SettingsCase{"EmptyToken",
                     [](ConfigIni& c) { c.satnogsDb.token = ""; },
                     {"SATNOGS_DB_TOKEN: empty or holding a blank"},
                     ""},
        SettingsCase{"TokenWithItsKeyword",
                     [](ConfigIni& c) { c.satnogsDb.token = "Token 0123abcd"; },
                     {"SATNOGS_DB_TOKEN: empty or holding a blank"},
                     ""},
        SettingsCase{"TokenThatWouldAddAHeader",
                     [](ConfigIni& c) { c.satnogsDb.token = "0123abcd\r\nX-Evil:1"; },
                     {"SATNOGS_DB_TOKEN: empty or holding a blank"},
                     ""},
        SettingsCase{"NoradIdZero",
                     [](ConfigIni& c) { c.sids.noradId = "0"; },
                     {"SIDS_NORAD_ID: not a positive whole number"},
                     ""},
        SettingsCase{"EveryKeyWrong",
                     [](ConfigIni& c) {
                         c.satnogsDb.url = "db.example.org";
                         c.satnogsDb.token = "x y z";
                         c.sids.noradId = "x";
                     },
                     {"SATNOGS_DB_URL: not an http:// or https:// URL",
                      "SATNOGS_DB_TOKEN: empty or holding a blank",
                      "SIDS_NORAD_ID: not a positive whole number"},
                     ""}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct SpanCase {
    std::string_view name;
    friend void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }
    uplink::SatnogsDbSpan span;
    std::string_view url;
};

class TelemetryPageUrl : public testing::TestWithParam<SpanCase> {};

TEST_P(TelemetryPageUrl, NamesTheSatelliteAndTheBoundsGiven) {
    const SatnogsDbSettings settings{"https://db.satnogs.org/api/", std::string(Token), 99999};
    EXPECT_EQ(uplink::telemetryPageUrl(settings, GetParam().span), GetParam().url);
}

constexpr system::UtcTime PassStart{2026, 11, 3, 14, 2, 17, 999};
constexpr system::UtcTime PassEnd{2026, 11, 3, 14, 12, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Spans, TelemetryPageUrl,
    testing::Values(
        SpanCase{"Open", {}, "https://db.satnogs.org/api/telemetry/?satellite=99999&format=json"},
        SpanCase{"StartOnly",
                 {PassStart, {}},
                 "https://db.satnogs.org/api/telemetry/?satellite=99999&start=2026-11-03T14:02:17Z"
                 "&format=json"},
        SpanCase{"EndOnly",
                 {{}, PassEnd},
                 "https://db.satnogs.org/api/telemetry/?satellite=99999&end=2026-11-03T14:12:00Z"
                 "&format=json"},
        SpanCase{"Both",
                 {PassStart, PassEnd},
                 "https://db.satnogs.org/api/telemetry/?satellite=99999&start=2026-11-03T14:02:17Z"
                 "&end=2026-11-03T14:12:00Z&format=json"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(SatnogsDbPageRequest, IsAGetWithTheTokenInItsHeaderAndNoRedirect) {
    const uplink::HttpRequest request = uplink::satnogsDbPageRequest(
        "https://db.satnogs.org/api/telemetry/?satellite=1", Token, 1000);
    EXPECT_EQ(request.method, uplink::HttpMethod::Get);
    EXPECT_EQ(request.url, "https://db.satnogs.org/api/telemetry/?satellite=1");
    EXPECT_EQ(request.headerLines,
              (std::vector<std::string>{"Authorization: Token " + std::string(Token),
                                        "Accept: application/json"}));
    EXPECT_EQ(request.body, "");
    EXPECT_FALSE(request.isRedirectFollowed);
    EXPECT_EQ(request.mostBodyBytes, 1000U);
}

} // namespace
} // namespace takahe::test
