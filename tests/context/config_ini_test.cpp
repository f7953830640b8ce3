// conf.ini: one line table per behaviour, read as the program reads it at start.
#include "context/config_ini.h"

#include <cctype>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

namespace takahe::test {
namespace {

using takahe::context::ConfigIni;

// What every key means when it is absent or invalid, as README and the manual pages give it.
struct DefaultCase {
    // Also names the test case, with its underscores dropped.
    std::string_view key;
    // Reads the setting the key controls from a parsed file as long long, so switches, the port
    // and optional numbers compare alike. Optional settings apply the program's default with
    // value_or, as the program does when the key is missing.
    long long (*effective)(const ConfigIni& config);
    long long documented;
    std::string_view invalid = {}; // a value that falls back to the default; none for a switch
};

void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.key;
}

class ConfigDefault : public testing::TestWithParam<DefaultCase> {};

TEST_P(ConfigDefault, IsTheDocumentedOneWhenAbsentOrInvalid) {
    const DefaultCase& c = GetParam();
    // A text without lines leaves every key absent, so this checks the default itself.
    EXPECT_EQ(c.effective(takahe::context::parseConfigIni("")), c.documented) << "absent";
    // Switches have no value that falls back: SCREENSHOT turns off for anything but YES and RECORD
    // stays on for anything but NO, as the tables below show. They are therefore checked only when
    // absent.
    if (c.invalid.empty()) return;
    // A single line key=invalid, such as TCP_PORT=70000 and a line feed, must leave the default:
    // port 0 here, since 70000 is above the largest port, 65535.
    const std::string line = std::string(c.key) + "=" + std::string(c.invalid) + "\n";
    EXPECT_EQ(c.effective(takahe::context::parseConfigIni(line)), c.documented) << line;
}

// 70000 is beyond the largest port, 0 debug log lines and -1x minutes are refused, and 48k is not
// a plain number. In each case the optional stays empty, and value_or gives 20000, 15 and 48000.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConfigDefault,
    testing::Values(
        DefaultCase{"TCP_PORT", [](const ConfigIni& c) -> long long { return c.tcpPort; }, 0,
                    "70000"},
        DefaultCase{"SCREENSHOT",
                    [](const ConfigIni& c) -> long long { return c.isScreenshotVisible; }, 1},
        DefaultCase{"RECORD", [](const ConfigIni& c) -> long long { return c.isRecording; }, 1},
        DefaultCase{"ARCHIVE", [](const ConfigIni& c) -> long long { return c.isArchiving; }, 1},
        DefaultCase{"SIDS_SUBMIT",
                    [](const ConfigIni& c) -> long long { return c.sids.isSubmitWanted; }, 0},
        DefaultCase{"DEBUG_LOG_LINES",
                    [](const ConfigIni& c) -> long long {
                        return static_cast<long long>(
                            c.debugLogLines.value_or(takahe::context::DefaultDebugLogLines));
                    },
                    20000, "0"},
        DefaultCase{"STATUS_MINUTES",
                    [](const ConfigIni& c) -> long long {
                        return c.statusMinutes.value_or(takahe::context::DefaultStatusMinutes);
                    },
                    15, "-1x"},
        DefaultCase{"AUDIO_RATE",
                    [](const ConfigIni& c) -> long long {
                        return c.audioRate.value_or(takahe::context::DefaultAudioRate);
                    },
                    48000, "48k"}),
    [](const auto& paramInfo) {
        // TCP_PORT names its case TCPPORT: underscores are dropped from the key.
        std::string name;
        for (const char c : paramInfo.param.key)
            if (c != '_') name += c;
        return name;
    });

// The settings checked together for one file text; None for imagePath or connectionLabel means the
// file leaves it unset.
struct ConfigCase {
    std::string_view name;
    std::string_view text;
    std::optional<std::string> imagePath;
    std::string tcpServer;
    std::int32_t tcpPort;
    bool isScreenshotVisible;
    // Per the cases, the label is the upper-cased server and the port in brackets, [SERVER:PORT].
    // Either side is empty when its key is missing, and the label is None when neither key was
    // given.
    std::optional<std::string> connectionLabel;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigFile : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFile, AppliesSettings) {
    const ConfigCase& c = GetParam();
    const ConfigIni config = takahe::context::parseConfigIni(c.text);
    EXPECT_EQ(config.imagePath, c.imagePath);
    // imagePath and connectionLabel compare as optionals, so an unset one differs from an empty
    // string, as EmptyImagePath shows.
    EXPECT_EQ(config.tcpServer, c.tcpServer);
    EXPECT_EQ(config.tcpPort, c.tcpPort);
    EXPECT_EQ(config.isScreenshotVisible, c.isScreenshotVisible);
    EXPECT_EQ(config.connectionLabel, c.connectionLabel);
}

// Shorthand for an unset optional in the tables.
constexpr auto None = std::nullopt;

// TCP_SERVER is upper-cased while paths keep their case. CR, LF and CRLF each end a line, and
// empty lines are skipped. A key is split from its value at the first '=', and both are trimmed.
// Only '#' in the first column makes a comment, so " #TCP_PORT=1" yields the unknown key #TCP_PORT
// and is ignored. SCREENSHOT is on only for YES in any case, and the last line of a key wins.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigFile,
    testing::Values(
        ConfigCase{"Empty", "", None, "", 0, true, None},
        ConfigCase{"KeysInAnyCase", "tcp_server = localhost\r\nTcp_Port=73\r\n", None, "LOCALHOST",
                   73, true, "[LOCALHOST:73]"},
        ConfigCase{"ServerLabelBeforePort", "TCP_SERVER=rxhost\r\n", None, "RXHOST", 0, true,
                   "[RXHOST:]"},
        ConfigCase{"PortLabelBeforeServer", "TCP_PORT=8001", None, "", 8001, true, "[:8001]"},
        ConfigCase{"ImagePathKeepsItsCase", "IMAGE_PATH=D:\\Shots\\\r\n", "D:\\Shots\\", "", 0,
                   true, None},
        ConfigCase{"ImagePathKeyInAnyCase", "image_path = /home/op/Shots/", "/home/op/Shots/", "",
                   0, true, None},
        ConfigCase{"EmptyImagePath", "IMAGE_PATH=", "", "", 0, true, None},
        ConfigCase{"ScreenshotYesInAnyCase", "SCREENSHOT=yes", None, "", 0, true, None},
        ConfigCase{"ScreenshotNo", "SCREENSHOT=NO", None, "", 0, false, None},
        ConfigCase{"ScreenshotEmpty", "SCREENSHOT=", None, "", 0, false, None},
        ConfigCase{"ScreenshotNearlyYes", "SCREENSHOT=YESS", None, "", 0, false, None},
        ConfigCase{"ScreenshotLastLineWins", "SCREENSHOT=NO\r\nscreenshot = Yes \r\n", None, "", 0,
                   true, None},
        ConfigCase{"HashInFirstColumnIsComment", "# TCP_PORT=1\r\n", None, "", 0, true, None},
        ConfigCase{"HashAfterBlankIsNoComment", " #TCP_PORT=1\r\n", None, "", 0, true, None},
        ConfigCase{"LaterLineWins", "TCP_PORT=1\r\nTCP_PORT=2\r\n", None, "", 2, true, "[:2]"},
        ConfigCase{"ValueMayHoldEquals", "TCP_SERVER=A=B", None, "A=B", 0, true, "[A=B:]"},
        ConfigCase{"UnknownKeyIgnored", "KEY=A=B\r\nTCP_SERVERS=x", None, "", 0, true, None},
        ConfigCase{"EmptyKeyIgnored", "=5", None, "", 0, true, None},
        ConfigCase{"LineWithoutEqualsIgnored", "TCP_SERVER\r\nTCP_PORT\r\n", None, "", 0, true,
                   None},
        ConfigCase{"BlanksAroundKeyAndValueTrimmed", "  TCP_SERVER  =  my host  ", None, "MY HOST",
                   0, true, "[MY HOST:]"},
        ConfigCase{"LoneCarriageReturnEndsLine", "TCP_SERVER=a\rTCP_PORT=1\r", None, "A", 1, true,
                   "[A:1]"},
        ConfigCase{"LineFeedEndsLine", "TCP_SERVER=a\nTCP_PORT=1\n", None, "A", 1, true, "[A:1]"},
        ConfigCase{"EmptyLinesSkipped", "\r\n\r\nTCP_PORT=73\n\n\rSCREENSHOT=NO", None, "", 73,
                   false, "[:73]"},
        ConfigCase{"LastLineWithoutLineEnd", "TCP_SERVER=rx\r\nTCP_PORT=73", None, "RX", 73, true,
                   "[RX:73]"},
        ConfigCase{"AllSettings",
                   "# station\r\nIMAGE_PATH=/srv/shots/\r\nTCP_SERVER=127.0.0.1\r\n"
                   "TCP_PORT=8100\r\nSCREENSHOT=NO\r\n",
                   "/srv/shots/", "127.0.0.1", 8100, false, "[127.0.0.1:8100]"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The expected folder, None when RECORD_PATH is absent, and the recording switch.
struct RecordCase {
    std::string_view name;
    std::string_view text;
    std::optional<std::string> recordPath;
    bool isRecording;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigRecording : public testing::TestWithParam<RecordCase> {};

TEST_P(ConfigRecording, ReadsFolderAndSwitch) {
    const ConfigIni config = takahe::context::parseConfigIni(GetParam().text);
    EXPECT_EQ(config.recordPath, GetParam().recordPath);
    EXPECT_EQ(config.isRecording, GetParam().isRecording);
}

// RECORD turns off only for NO in any case, with blanks trimmed. YES, NONE, an empty value or no
// line all keep recording, and longer keys such as RECORDING or RECORD_PATHS do not match it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigRecording,
    testing::Values(
        RecordCase{"AbsentRecordsToTheDefault", "TCP_PORT=1", None, true},
        RecordCase{"FolderKeepsItsCase", "record_path = /srv/Passes/ ", "/srv/Passes/", true},
        RecordCase{"NoInAnyCase", "Record=no", None, false},
        RecordCase{"NoWithBlanks", "RECORD =  NO  ", None, false},
        RecordCase{"YesRecords", "RECORD=YES", None, true},
        RecordCase{"AnythingElseRecords", "RECORD=NONE", None, true},
        RecordCase{"EmptyRecords", "RECORD=", None, true},
        RecordCase{"LastLineWins", "RECORD=NO\r\nRECORD=yes", None, true},
        RecordCase{"NotAPrefixOfOtherKeys", "RECORDING=NO\r\nRECORD_PATHS=/x", None, true}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct PortCase {
    std::string_view name;
    std::string_view text;
    std::int32_t expectedPort;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigPort : public testing::TestWithParam<PortCase> {};

// The label of an invalid port is left open; only the port number is pinned.
TEST_P(ConfigPort, InvalidPortLeavesZero) {
    EXPECT_EQ(takahe::context::parseConfigIni(GetParam().text).tcpPort, GetParam().expectedPort);
}

// Only plain decimal digits from 0 to 65535 set a port. A sign (even on 0), a blank inside,
// trailing letters, or a number past 65535, past int32 or past 64 bits all leave 0; 65535 itself
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigPort,
    testing::Values(
        PortCase{"Letters", "TCP_PORT=abc", 0}, PortCase{"TrailingLetters", "TCP_PORT=73abc", 0},
        PortCase{"Negative", "TCP_PORT=-1", 0}, PortCase{"BeyondLargestPort", "TCP_PORT=65536", 0},
        PortCase{"BeyondInt32", "TCP_PORT=99999999999", 0},
        PortCase{"TwentyDigits", "TCP_PORT=18446744073709551616", 0},
        PortCase{"PlusSign", "TCP_PORT=+8001", 0}, PortCase{"NegativeZero", "TCP_PORT=-0", 0},
        PortCase{"BlankInside", "TCP_PORT=80 01", 0}, PortCase{"Zero", "TCP_PORT=0", 0},
        PortCase{"Empty", "TCP_PORT=", 0}, PortCase{"LargestPort", "TCP_PORT=65535", 65535}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct SidsKeysCase {
    std::string_view name;
    // Declared as a friend inside the struct, PrintTo is found by argument-dependent lookup like
    // the free overloads above, so failures name the case.
    friend void PrintTo(const SidsKeysCase& c, std::ostream* os) { *os << c.name; }
    std::string_view text;
    // Braced in member order, which the AllInTheCaseWritten case lists as url, noradId, callsign,
    // latitude, longitude and the submit switch.
    takahe::context::SidsKeys expected;
};

class ConfigSidsKeys : public testing::TestWithParam<SidsKeysCase> {};

TEST_P(ConfigSidsKeys, AreKeptAsWritten) {
    const takahe::context::SidsKeys keys = takahe::context::parseConfigIni(GetParam().text).sids;
    const takahe::context::SidsKeys& expected = GetParam().expected;
    // Unlike TCP_SERVER, these values keep their case, with blanks trimmed. A key with an empty
    // value is present as an empty string, not unset.
    EXPECT_EQ(keys.url, expected.url);
    EXPECT_EQ(keys.noradId, expected.noradId);
    EXPECT_EQ(keys.callsign, expected.callsign);
    EXPECT_EQ(keys.latitude, expected.latitude);
    EXPECT_EQ(keys.longitude, expected.longitude);
    EXPECT_EQ(keys.isSubmitWanted, expected.isSubmitWanted);
}

// SIDS_SUBMIT is wanted only for YES in any case: 1 does not count, and NO on a later line turns
// an earlier YES off. A URL keeps every '=' after the first.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigSidsKeys,
    testing::Values(
        SidsKeysCase{"Absent", "TCP_PORT=1\n", {}},
        SidsKeysCase{"AllInTheCaseWritten",
                     "sids_url = https://DB.example.org/Api/Telemetry/ \r\nSIDS_NORAD_ID=43880\r\n"
                     "Sids_Callsign=zl1abc/P\r\nSIDS_LATITUDE= -36.8485\r\n"
                     "SIDS_LONGITUDE=174.7633\r\nSIDS_SUBMIT=yes\r\n",
                     {"https://DB.example.org/Api/Telemetry/", "43880", "zl1abc/P", "-36.8485",
                      "174.7633", true}},
        SidsKeysCase{"UrlMayHoldEquals",
                     "SIDS_URL=http://h/x?a=b",
                     {"http://h/x?a=b", {}, {}, {}, {}, false}},
        SidsKeysCase{
            "EmptyValuesArePresent", "SIDS_URL=\nSIDS_CALLSIGN=", {"", {}, "", {}, {}, false}},
        SidsKeysCase{"SubmitOnlyWithYes", "SIDS_SUBMIT=1", {}},
        SidsKeysCase{"SubmitLastLineWins", "SIDS_SUBMIT=YES\nSIDS_SUBMIT=NO", {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct SatnogsDbKeysCase {
    std::string_view name;
    friend void PrintTo(const SatnogsDbKeysCase& c, std::ostream* os) { *os << c.name; }
    std::string_view text;
    takahe::context::SatnogsDbKeys expected;
};

class ConfigSatnogsDbKeys : public testing::TestWithParam<SatnogsDbKeysCase> {};

TEST_P(ConfigSatnogsDbKeys, AreKeptAsWritten) {
    const takahe::context::SatnogsDbKeys keys =
        takahe::context::parseConfigIni(GetParam().text).satnogsDb;
    EXPECT_EQ(keys.url, GetParam().expected.url);
    EXPECT_EQ(keys.token, GetParam().expected.token);
}

// Values are trimmed but keep their case, as the SIDS keys do. A token split at the first '='
// keeps ab== whole, and the later of two token lines wins.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigSatnogsDbKeys,
    testing::Values(SatnogsDbKeysCase{"Absent", "SIDS_NORAD_ID=43880\n", {}},
                    SatnogsDbKeysCase{"BothInTheCaseWritten",
                                      "satnogs_db_url = https://DB.example.org/Api/ \r\n"
                                      "Satnogs_Db_Token= 0123abcdEF \r\n",
                                      {"https://DB.example.org/Api/", "0123abcdEF"}},
                    SatnogsDbKeysCase{"TokenMayHoldEquals", "SATNOGS_DB_TOKEN=ab==", {{}, "ab=="}},
                    SatnogsDbKeysCase{
                        "EmptyValuesArePresent", "SATNOGS_DB_URL=\nSATNOGS_DB_TOKEN=", {"", ""}},
                    SatnogsDbKeysCase{
                        "LastLineWins", "SATNOGS_DB_TOKEN=old\nSATNOGS_DB_TOKEN=new", {{}, "new"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Every key, each written in every case: the line changes the one setting the key names from
// its value when the key is absent.
struct KeyCase {
    std::string_view key; // as the documentation writes it
    std::string_view value;
    // Renders the one setting the key names as text: "-" for an unset optional, yes or no for a
    // switch, and the port in decimal, so every key compares as a string.
    std::string (*setting)(const ConfigIni&);
    std::string expected;
};

// Switches as text, so they compare with the other settings as strings.
std::string yesNo(bool isOn) {
    return isOn ? "yes" : "no";
}

// Failure output names the key instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.key;
}

// Each value differs from the default, which the test checks first. TCP_SERVER is expected
// upper-cased, rx becoming RX, while paths and SIDS values keep their case.
const KeyCase KeyCases[] = {
    {"IMAGE_PATH", "/srv/Shots/", [](const ConfigIni& c) { return c.imagePath.value_or("-"); },
     "/srv/Shots/"},
    {"TCP_SERVER", "rx", [](const ConfigIni& c) { return c.tcpServer; }, "RX"},
    {"TCP_PORT", "8001", [](const ConfigIni& c) { return std::to_string(c.tcpPort); }, "8001"},
    {"SCREENSHOT", "NO", [](const ConfigIni& c) { return yesNo(c.isScreenshotVisible); }, "no"},
    {"RECORD_PATH", "/srv/Passes/", [](const ConfigIni& c) { return c.recordPath.value_or("-"); },
     "/srv/Passes/"},
    {"RECORD", "NO", [](const ConfigIni& c) { return yesNo(c.isRecording); }, "no"},
    {"SIDS_URL", "https://db.example.org/api/",
     [](const ConfigIni& c) { return c.sids.url.value_or("-"); }, "https://db.example.org/api/"},
    {"SIDS_NORAD_ID", "43880", [](const ConfigIni& c) { return c.sids.noradId.value_or("-"); },
     "43880"},
    {"SIDS_CALLSIGN", "ZL1ABC", [](const ConfigIni& c) { return c.sids.callsign.value_or("-"); },
     "ZL1ABC"},
    {"SIDS_LATITUDE", "-36.8485", [](const ConfigIni& c) { return c.sids.latitude.value_or("-"); },
     "-36.8485"},
    {"SIDS_LONGITUDE", "174.7633",
     [](const ConfigIni& c) { return c.sids.longitude.value_or("-"); }, "174.7633"},
    {"SIDS_SUBMIT", "YES", [](const ConfigIni& c) { return yesNo(c.sids.isSubmitWanted); }, "yes"},
};

// Four ways of writing a key's letters, combined with every key below.
enum class Spelling : std::uint8_t { Upper, Lower, Capitalised, Alternating };

struct SpellingCase {
    std::string_view name;
    Spelling spelling;
};

void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr SpellingCase Spellings[] = {{"Upper", Spelling::Upper},
                                      {"Lower", Spelling::Lower},
                                      {"Capitalised", Spelling::Capitalised},
                                      {"Alternating", Spelling::Alternating}};

// The key in the spelling: "TCP_PORT", "tcp_port", "Tcp_Port", "tCp_pOrT".
std::string spelled(std::string_view key, Spelling spelling) {
    std::string text(key);
    bool isWordStart = true;
    // Capitalised upper-cases the first letter and each one after an underscore; Alternating
    // upper-cases odd positions, so TCP_PORT becomes tCp_pOrT.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // toupper and tolower need a value representable as unsigned char; passing a negative char
        // would be undefined.
        const auto letter = static_cast<unsigned char>(text[i]);
        bool isUpper = true;
        switch (spelling) {
        case Spelling::Upper:
            break;
        case Spelling::Lower:
            isUpper = false;
            break;
        case Spelling::Capitalised:
            isUpper = isWordStart;
            break;
        case Spelling::Alternating:
            isUpper = i % 2 == 1;
            break;
        }
        text[i] = static_cast<char>(isUpper ? std::toupper(letter) : std::tolower(letter));
        // Set after the letter is written, so it applies to the next position; an underscore is
        // left unchanged by either case mapping.
        isWordStart = text[i] == '_';
    }
    return text;
}

// Each tuple pairs a key with a spelling: 12 keys times 4 spellings make 48 tests.
class ConfigKeySpelling : public testing::TestWithParam<std::tuple<KeyCase, SpellingCase>> {};

TEST_P(ConfigKeySpelling, IsMatchedInAnyCase) {
    const auto& [key, spelling] = GetParam();
    const std::string line = spelled(key.key, spelling.spelling) + "=" + std::string(key.value);
    // Without this guard, a line that was ignored would still pass whenever the expected value
    // matched the default-constructed setting.
    EXPECT_NE(key.setting(ConfigIni{}), key.expected) << "the value must differ from the default";
    EXPECT_EQ(key.setting(takahe::context::parseConfigIni(line)), key.expected) << line;
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfigKeySpelling,
                         testing::Combine(testing::ValuesIn(KeyCases),
                                          testing::ValuesIn(Spellings)),
                         [](const auto& paramInfo) {
                             // The key without underscores, then the spelling, such as
                             // TCPPORTLower.
                             std::string name;
                             for (const char c : std::get<0>(paramInfo.param).key)
                                 if (c != '_') name += c;
                             return name + std::string(std::get<1>(paramInfo.param).name);
                         });

} // namespace
} // namespace takahe::test
