// What a station sends for one frame: settings checked key by key, the RxTimestamp in UTC,
// coordinates with their hemispheres, and the exact form body.
#include "support/kiss_frames.h"
#include "system/utc_time.h"
#include "uplink/sids_form.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using context::SidsKeys;
using uplink::SidsSettings;

// Every key here is valid, so each settings case below changes only the keys it is about.
SidsKeys validKeys() {
    SidsKeys keys;
    keys.url = "https://db.example.org/api/telemetry/";
    keys.noradId = "99999";
    keys.callsign = "ZL1ABC";
    keys.latitude = "-36.8485";
    keys.longitude = "174.7633";
    return keys;
}

struct SettingsCase {
    std::string_view name;
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
    // A plain function pointer, which the captureless lambdas in the cases convert to.
    void (*change)(SidsKeys&);
    std::vector<std::string> problems; // empty: the settings are valid
};

class SidsSettingsCheck : public testing::TestWithParam<SettingsCase> {};

// The settings are produced only when the problem list is empty. Every problem is named, by key,
// in the order the keys are checked.
TEST_P(SidsSettingsCheck, NamesEveryProblemByKey) {
    SidsKeys keys = validKeys();
    GetParam().change(keys);
    const uplink::SidsSettingsCheck check = uplink::checkSidsSettings(keys);
    EXPECT_EQ(check.problems, GetParam().problems);
    EXPECT_EQ(check.settings.has_value(), GetParam().problems.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SidsSettingsCheck,
    testing::Values(
        SettingsCase{"AllValid", [](SidsKeys&) {}, {}},
        SettingsCase{"PlainHttp", [](SidsKeys& k) { k.url = "http://127.0.0.1:8080/x"; }, {}},
        SettingsCase{"SchemeInAnyCase", [](SidsKeys& k) { k.url = "HTTPS://db.example.org/"; }, {}},
        SettingsCase{"NothingSet",
                     [](SidsKeys& k) { k = {}; },
                     {"SIDS_URL: missing", "SIDS_NORAD_ID: missing", "SIDS_CALLSIGN: missing",
                      "SIDS_LATITUDE: missing", "SIDS_LONGITUDE: missing"}},
        SettingsCase{"FtpUrl",
                     [](SidsKeys& k) { k.url = "ftp://db.example.org/"; },
                     {"SIDS_URL: not an http:// or https:// URL"}},
        SettingsCase{"FileUrl",
                     [](SidsKeys& k) { k.url = "file:///etc/passwd"; },
                     {"SIDS_URL: not an http:// or https:// URL"}},
        SettingsCase{"UrlWithoutScheme",
                     [](SidsKeys& k) { k.url = "db.example.org/api"; },
                     {"SIDS_URL: not an http:// or https:// URL"}},
        SettingsCase{"UrlWithoutHost",
                     [](SidsKeys& k) { k.url = "http://:8080/api"; },
                     {"SIDS_URL: not an http:// or https:// URL"}},
        SettingsCase{"SchemeOnly",
                     [](SidsKeys& k) { k.url = "https://"; },
                     {"SIDS_URL: not an http:// or https:// URL"}},
        SettingsCase{"UrlWithBlank",
                     [](SidsKeys& k) { k.url = "http://db.example.org/a b"; },
                     {"SIDS_URL: not an http:// or https:// URL"}},
        SettingsCase{"EmptyUrl",
                     [](SidsKeys& k) { k.url = ""; },
                     {"SIDS_URL: not an http:// or https:// URL"}},
        SettingsCase{"NoradIdZero",
                     [](SidsKeys& k) { k.noradId = "0"; },
                     {"SIDS_NORAD_ID: not a positive whole number"}},
        SettingsCase{"NoradIdNegative",
                     [](SidsKeys& k) { k.noradId = "-5"; },
                     {"SIDS_NORAD_ID: not a positive whole number"}},
        SettingsCase{"NoradIdWithLetters",
                     [](SidsKeys& k) { k.noradId = "4388O"; },
                     {"SIDS_NORAD_ID: not a positive whole number"}},
        SettingsCase{"NoradIdTenDigits",
                     [](SidsKeys& k) { k.noradId = "1234567890"; },
                     {"SIDS_NORAD_ID: not a positive whole number"}},
        SettingsCase{"NoradIdNineDigits", [](SidsKeys& k) { k.noradId = "123456789"; }, {}},
        SettingsCase{"EmptyCallsign",
                     [](SidsKeys& k) { k.callsign = ""; },
                     {"SIDS_CALLSIGN: empty or holding a blank"}},
        SettingsCase{"CallsignWithBlank",
                     [](SidsKeys& k) { k.callsign = "ZL1 ABC"; },
                     {"SIDS_CALLSIGN: empty or holding a blank"}},
        SettingsCase{"CallsignWithTab",
                     [](SidsKeys& k) { k.callsign = "ZL1\tABC"; },
                     {"SIDS_CALLSIGN: empty or holding a blank"}},
        SettingsCase{"LatitudeNorthPole", [](SidsKeys& k) { k.latitude = "90"; }, {}},
        SettingsCase{"LatitudeWithPlus", [](SidsKeys& k) { k.latitude = "+48.1351"; }, {}},
        SettingsCase{"LatitudePastPole",
                     [](SidsKeys& k) { k.latitude = "90.0001"; },
                     {"SIDS_LATITUDE: not a number from -90 to 90"}},
        SettingsCase{"LatitudeDecimalComma",
                     [](SidsKeys& k) { k.latitude = "48,1351"; },
                     {"SIDS_LATITUDE: not a number from -90 to 90"}},
        SettingsCase{"LatitudeWithHemisphere",
                     [](SidsKeys& k) { k.latitude = "48.1351N"; },
                     {"SIDS_LATITUDE: not a number from -90 to 90"}},
        SettingsCase{"LatitudeNotANumber",
                     [](SidsKeys& k) { k.latitude = "nan"; },
                     {"SIDS_LATITUDE: not a number from -90 to 90"}},
        SettingsCase{"LatitudeEmpty",
                     [](SidsKeys& k) { k.latitude = ""; },
                     {"SIDS_LATITUDE: not a number from -90 to 90"}},
        SettingsCase{"LongitudeDateLine", [](SidsKeys& k) { k.longitude = "-180"; }, {}},
        SettingsCase{"LongitudePastDateLine",
                     [](SidsKeys& k) { k.longitude = "180.5"; },
                     {"SIDS_LONGITUDE: not a number from -180 to 180"}},
        SettingsCase{"LongitudeWithExponent",
                     [](SidsKeys& k) { k.longitude = "1e2"; },
                     {"SIDS_LONGITUDE: not a number from -180 to 180"}},
        SettingsCase{"TwoProblemsBothNamed",
                     [](SidsKeys& k) {
                         // Two bad keys give two problems, latitude first and then longitude, in
                         // the order the keys are checked.
                         k.latitude = "100";
                         k.longitude = "x";
                     },
                     {"SIDS_LATITUDE: not a number from -90 to 90",
                      "SIDS_LONGITUDE: not a number from -180 to 180"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The checked settings keep the URL and callsign exactly as written, with lower case and the slash
// untouched. The NORAD ID becomes the number 99999, and the coordinates become doubles.
TEST(SidsSettingsCheck, KeepsTheValuesAsWritten) {
    SidsKeys keys = validKeys();
    keys.callsign = "zl1abc/p";
    const std::optional<SidsSettings> settings = uplink::checkSidsSettings(keys).settings;
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->url, "https://db.example.org/api/telemetry/");
    EXPECT_EQ(settings->noradId, 99999U);
    EXPECT_EQ(settings->callsign, "zl1abc/p");
    EXPECT_DOUBLE_EQ(settings->latitude, -36.8485);
    EXPECT_DOUBLE_EQ(settings->longitude, 174.7633);
}

struct TimestampCase {
    std::string_view name;
    friend void PrintTo(const TimestampCase& c, std::ostream* os) { *os << c.name; }
    std::string_view rxTimestamp;
    // nullopt means parseRxTimestamp() is expected to reject the text, so no form time is made.
    std::optional<std::string> expected; // nullopt: no full UTC time
};

class SidsTimestamp : public testing::TestWithParam<TimestampCase> {};

// The RxTimestamp as the frame handler reads it once, then the form's text of that time.
TEST_P(SidsTimestamp, IsUtcWithMillisecondsOrNothing) {
    // Only "YYYY-MM-DD HH:MM:SS.mmm" is accepted, with exactly three millisecond digits,
    // optionally followed by " UTC" in upper case and nothing else. The date must exist, as
    // 2024-02-29 does and 2026-02-29 does not. Hour 24 and second 60 are rejected.
    const std::optional<system::UtcTime> time = system::parseRxTimestamp(GetParam().rxTimestamp);
    const std::optional<std::string> sent =
        time ? std::optional(uplink::sidsTimestamp(system::millisecondsOf(*time))) : std::nullopt;
    EXPECT_EQ(sent, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, SidsTimestamp,
    testing::Values(
        TimestampCase{"Live", "2026-11-03 14:02:17.123", "2026-11-03T14:02:17.123Z"},
        TimestampCase{"FromFile", "2022-01-21 10:15:30.250 UTC", "2022-01-21T10:15:30.250Z"},
        TimestampCase{"LeapDay", "2024-02-29 23:59:59.999 UTC", "2024-02-29T23:59:59.999Z"},
        TimestampCase{"Empty", "", std::nullopt},
        TimestampCase{"NoMilliseconds", "2026-11-03 14:02:17", std::nullopt},
        TimestampCase{"TwoMillisecondDigits", "2026-11-03 14:02:17.12 UTC", std::nullopt},
        TimestampCase{"LowerCaseUtc", "2026-11-03 14:02:17.123 utc", std::nullopt},
        TimestampCase{"OtherZone", "2026-11-03 14:02:17.123 CET", std::nullopt},
        TimestampCase{"TextAfterUtc", "2026-11-03 14:02:17.123 UTC!", std::nullopt},
        TimestampCase{"IsoShape", "2026-11-03T14:02:17.123Z", std::nullopt},
        TimestampCase{"NotALeapYear", "2026-02-29 12:00:00.000 UTC", std::nullopt},
        TimestampCase{"Hour24", "2026-11-03 24:00:00.000 UTC", std::nullopt},
        TimestampCase{"LeapSecond", "2026-12-31 23:59:60.000 UTC", std::nullopt},
        // A numeric timestamp frame past year 9999 leaves only the milliseconds.
        TimestampCase{"NumericPastYear9999", ".250 UTC", std::nullopt},
        TimestampCase{"TextFrameFiller", "xxxxxxxxxxxxxxxxxxxxxxxx UTC", std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The same number of degrees is fed to both functions, so each case checks the hemisphere letter
// of a latitude and of a longitude.
struct CoordinateCase {
    std::string_view name;
    friend void PrintTo(const CoordinateCase& c, std::ostream* os) { *os << c.name; }
    double degrees;
    std::string_view latitude;
    std::string_view longitude;
};

class SidsCoordinates : public testing::TestWithParam<CoordinateCase> {};

// The text is the absolute value rounded to four decimals, followed by N or E for a positive value
// and S or W for a negative one. -0.00001 rounds to 0.0000 and takes N and E. 1.23456 rounds up to
// 1.2346.
TEST_P(SidsCoordinates, HaveFourDecimalsAndTheirHemisphere) {
    EXPECT_EQ(uplink::sidsLatitudeText(GetParam().degrees), GetParam().latitude);
    EXPECT_EQ(uplink::sidsLongitudeText(GetParam().degrees), GetParam().longitude);
}

INSTANTIATE_TEST_SUITE_P(
    Degrees, SidsCoordinates,
    testing::Values(CoordinateCase{"Munich", 48.1351, "48.1351N", "48.1351E"},
                    CoordinateCase{"Sydney", -33.8688, "33.8688S", "33.8688W"},
                    CoordinateCase{"TrailingZeroKept", 11.582, "11.5820N", "11.5820E"},
                    CoordinateCase{"Paris", -2.3522, "2.3522S", "2.3522W"},
                    CoordinateCase{"Zero", 0.0, "0.0000N", "0.0000E"},
                    CoordinateCase{"NegativeRoundingToZero", -0.00001, "0.0000N", "0.0000E"},
                    CoordinateCase{"RoundedUp", 1.23456, "1.2346N", "1.2346E"},
                    CoordinateCase{"SouthPole", -90.0, "90.0000S", "90.0000W"},
                    CoordinateCase{"DateLineWest", -180.0, "180.0000S", "180.0000W"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The settings are filled by position: URL, NORAD ID, callsign, latitude, longitude.
struct BodyCase {
    std::string_view name;
    friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
    SidsSettings settings;
    std::string_view timestamp;
    Bytes ax25;
    std::string_view body;
};

class SidsFormBody : public testing::TestWithParam<BodyCase> {};

// The fields come in the order noradID, source, timestamp, frame, locator=longLat, longitude,
// latitude. The frame is written as upper-case hex, so 0xab becomes AB. Reserved characters are
// percent-encoded: ':' becomes %3A, '/' %2F, '&' %26, '=' %3D, '+' %2B and '%' %25. Letters,
// digits, '-' and '.' are kept as written.
TEST_P(SidsFormBody, HasTheFieldsInOrderPercentEncoded) {
    const BodyCase& c = GetParam();
    const Bytes ax25 = c.ax25; // an exact-size copy, so a read past the end is caught
    EXPECT_EQ(uplink::sidsFormBody(c.settings, c.timestamp, ax25), c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SidsFormBody,
    testing::Values(
        BodyCase{"NorthEast",
                 {"http://x/", 43880, "ZL1ABC", 48.1351, 11.582},
                 "2026-11-03T14:02:17.123Z",
                 {0x86, 0xA2, 0x40, 0x0A, 0xFF, 0x00},
                 "noradID=43880&source=ZL1ABC&timestamp=2026-11-03T14%3A02%3A17.123Z"
                 "&frame=86A2400AFF00&locator=longLat&longitude=11.5820E&latitude=48.1351N"},
        BodyCase{"SouthWestPortableCall",
                 {"http://x/", 7, "ZL1ABC/P", -33.8688, -2.3522},
                 "2022-01-21T10:15:30.250Z",
                 {0xC0, 0xDB, 0x01},
                 "noradID=7&source=ZL1ABC%2FP&timestamp=2022-01-21T10%3A15%3A30.250Z"
                 "&frame=C0DB01&locator=longLat&longitude=2.3522W&latitude=33.8688S"},
        BodyCase{"CallsignCaseKeptAndReservedEncoded",
                 {"http://x/", 1, "dl0abc-7&x=1+%", 0, 0},
                 "2026-01-01T00:00:00.000Z",
                 {0xab},
                 "noradID=1&source=dl0abc-7%26x%3D1%2B%25&timestamp=2026-01-01T00%3A00%3A00.000Z"
                 "&frame=AB&locator=longLat&longitude=0.0000E&latitude=0.0000N"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The hex of every byte of ax25Frame(2, 300) must appear whole between "&frame=" and the next '&'.
TEST(SidsFormBody, FrameIsTheWholeFrameNotCutToTheFrameBuffer) {
    const Bytes ax25 = ax25Frame(2, 300);
    const std::string body = uplink::sidsFormBody({"http://x/", 1, "A", 0, 0}, "t", ax25);
    EXPECT_NE(body.find("&frame=" + hexText(ax25) + "&"), std::string::npos);
}

} // namespace
} // namespace takahe::test
