// Option parsing of takahe7-decode; the end-to-end tests cover the answers to bad usage.
#include "app/decode_options.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

using app::parseDecodeOptions;
using app::ParsedOptions;
using app::parseTcpEndpoint;
using app::TcpEndpoint;
using app::tcpEndpointText;

// One error-free parse; expectedSatnogs defaults to false so only the SatNOGS cases set it.
struct OptionsCase {
    std::string_view name;
    std::vector<std::string_view> arguments;
    std::optional<std::string> expectedOutDir;
    bool expectedLog;
    std::vector<std::string> expectedFiles;
    std::optional<std::string> expectedConfigFile;
    bool expectedSatnogs = false;
};

// Carries the OptionsCase parameter.
class DecodeOptionsParsing : public testing::TestWithParam<OptionsCase> {};

// Parses the arguments without a program name in front and checks the out folder, log flag, files,
// config file and SatNOGS flag.
TEST_P(DecodeOptionsParsing, TakesFoldersFlagsAndFiles) {
    const OptionsCase& optionsCase = GetParam();
    const ParsedOptions parsed = parseDecodeOptions(optionsCase.arguments);
    // ASSERT, since options are not checked once the parser has refused the arguments.
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.outDir, optionsCase.expectedOutDir);
    EXPECT_EQ(parsed.options.isLogWanted, optionsCase.expectedLog);
    EXPECT_EQ(parsed.options.files, optionsCase.expectedFiles);
    EXPECT_EQ(parsed.options.configFile, optionsCase.expectedConfigFile);
    EXPECT_EQ(parsed.options.isSatnogsExport, optionsCase.expectedSatnogs);
}

// Options may come before, between or after files, in spaced or "=" form; "=" values keep their
// spaces; files keep their given order; after "--" every word, even one that looks like an option,
// is a file.
INSTANTIATE_TEST_SUITE_P(Options, DecodeOptionsParsing,
                         testing::Values(OptionsCase{"OutAndLogAnywhere",
                                                     {"b.kss", "--out", "csv", "a.kss", "--log"},
                                                     "csv",
                                                     true,
                                                     {"b.kss", "a.kss"},
                                                     std::nullopt},
                                         OptionsCase{"OutWithEquals",
                                                     {"--out=csv dir", "a.kss"},
                                                     "csv dir",
                                                     false,
                                                     {"a.kss"},
                                                     std::nullopt},
                                         OptionsCase{"DashesEndOptions",
                                                     {"--", "--log", "-x.kss", "--config"},
                                                     std::nullopt,
                                                     false,
                                                     {"--log", "-x.kss", "--config"},
                                                     std::nullopt},
                                         OptionsCase{"ConfigFile",
                                                     {"--config", "station b.ini", "a.kss"},
                                                     std::nullopt,
                                                     false,
                                                     {"a.kss"},
                                                     "station b.ini"},
                                         OptionsCase{"ConfigWithEquals",
                                                     {"a.kss", "--config=/etc/b.ini"},
                                                     std::nullopt,
                                                     false,
                                                     {"a.kss"},
                                                     "/etc/b.ini"},
                                         OptionsCase{"SatnogsAnywhere",
                                                     {"b.csv", "--log", "--satnogs", "a.csv"},
                                                     std::nullopt,
                                                     true,
                                                     {"b.csv", "a.csv"},
                                                     std::nullopt,
                                                     true},
                                         OptionsCase{"SatnogsAfterDashesIsAFile",
                                                     {"--", "--satnogs"},
                                                     std::nullopt,
                                                     false,
                                                     {"--satnogs"},
                                                     std::nullopt}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// One endpoint text and the host and port it should split into; both are kept as text.
struct EndpointCase {
    std::string_view name;
    std::string_view text;
    std::optional<TcpEndpoint> expected;
    // Checked only when the parse succeeds.
    std::string_view expectedText; // tcpEndpointText of expected
};

class TcpEndpointParsing : public testing::TestWithParam<EndpointCase> {};

// parseTcpEndpoint returns nullopt for any text it refuses, and the comparison covers that case
// too.
TEST_P(TcpEndpointParsing, SplitsHostFromPortOrRefuses) {
    const EndpointCase& endpointCase = GetParam();
    const std::optional<TcpEndpoint> parsed = parseTcpEndpoint(endpointCase.text);
    EXPECT_EQ(parsed, endpointCase.expected);
    if (parsed) {
        // The text form puts brackets back around an IPv6 host, so "[::1]:8001" round-trips while
        // the stored host is "::1".
        EXPECT_EQ(tcpEndpointText(*parsed), endpointCase.expectedText);
    }
}

// A port must be decimal digits from 1 to 65535 with no sign, blank or leading zero; a host may
// not be empty, and brackets are accepted only around an IPv6 address, not around an IPv4 one.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, TcpEndpointParsing,
    testing::Values(
        EndpointCase{"Ipv4", "127.0.0.1:8001", TcpEndpoint{"127.0.0.1", "8001"}, "127.0.0.1:8001"},
        EndpointCase{"HostName", "rx.local:73", TcpEndpoint{"rx.local", "73"}, "rx.local:73"},
        EndpointCase{"Ipv6InBrackets", "[::1]:8001", TcpEndpoint{"::1", "8001"}, "[::1]:8001"},
        EndpointCase{"HighestPort", "h:65535", TcpEndpoint{"h", "65535"}, "h:65535"},
        EndpointCase{"Ipv6WithoutBrackets", "::1:8001", std::nullopt, ""},
        EndpointCase{"BracketsAroundIpv4", "[127.0.0.1]:8001", std::nullopt, ""},
        EndpointCase{"NoPort", "127.0.0.1", std::nullopt, ""},
        EndpointCase{"EmptyPort", "127.0.0.1:", std::nullopt, ""},
        EndpointCase{"EmptyHost", ":8001", std::nullopt, ""},
        EndpointCase{"PortZero", "h:0", std::nullopt, ""},
        EndpointCase{"PortTooHigh", "h:65536", std::nullopt, ""},
        EndpointCase{"PortWithLeadingZero", "h:08001", std::nullopt, ""},
        EndpointCase{"PortNotNumeric", "h:kiss", std::nullopt, ""},
        EndpointCase{"PortOfTwentyDigits", "h:18446744073709551616", std::nullopt, ""},
        EndpointCase{"NegativePort", "h:-1", std::nullopt, ""},
        EndpointCase{"NegativeZeroPort", "h:-0", std::nullopt, ""},
        EndpointCase{"PortWithPlusSign", "h:+8001", std::nullopt, ""},
        EndpointCase{"PortWithLeadingBlank", "h: 8001", std::nullopt, ""},
        EndpointCase{"EmptyBrackets", "[]:8001", std::nullopt, ""},
        EndpointCase{"Nothing", "", std::nullopt, ""}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Both the spaced and the "=" forms of --connect and --out give the same options; a live stream
// takes no files.
TEST(ConnectOption, TakesAnEndpointInEitherForm) {
    for (const std::vector<std::string_view>& arguments :
         {std::vector<std::string_view>{"--log", "--connect", "[::1]:8001", "--out", "csv"},
          std::vector<std::string_view>{"--connect=[::1]:8001", "--log", "--out=csv"}}) {
        const ParsedOptions parsed = parseDecodeOptions(arguments);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.connect, (TcpEndpoint{"::1", "8001"}));
        EXPECT_EQ(parsed.options.outDir, "csv");
        EXPECT_TRUE(parsed.options.isLogWanted);
        EXPECT_TRUE(parsed.options.files.empty());
    }
}

// --record and --reconnect are read in either order and form; a plain --connect leaves recordFile
// empty and reconnecting off.
TEST(RecordOption, TakesAFileInEitherFormAndGoesWithConnect) {
    for (const std::vector<std::string_view>& arguments :
         {std::vector<std::string_view>{"--connect", "h:1", "--record", "a b.kss", "--reconnect"},
          std::vector<std::string_view>{"--reconnect", "--record=a b.kss", "--connect=h:1"}}) {
        const ParsedOptions parsed = parseDecodeOptions(arguments);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.recordFile, "a b.kss");
        EXPECT_TRUE(parsed.options.isReconnecting);
    }
    const ParsedOptions plain =
        parseDecodeOptions(std::vector<std::string_view>{"--connect", "h:1"});
    EXPECT_EQ(plain.options.recordFile, std::nullopt);
    EXPECT_FALSE(plain.options.isReconnecting);
}

// PrintTo prints only the name, so GoogleTest shows the case name for this parameter instead of a
// dump of its bytes.
struct SubmitOptionsCase {
    std::string_view name;
    friend void PrintTo(const SubmitOptionsCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string_view> arguments;
    bool expectedSubmit;
    bool expectedDryRun;
    std::string_view expectedError;
};

// Carries the SubmitOptionsCase parameter.
class SubmitOptionsParsing : public testing::TestWithParam<SubmitOptionsCase> {};

// The error is compared first, and the flags only when there is none; --submit-dry-run is refused
// with --log, since it writes its requests to standard output.
TEST_P(SubmitOptionsParsing, GoWithEveryRoadButTheDryRunNotWithTheLog) {
    const ParsedOptions parsed = parseDecodeOptions(GetParam().arguments);
    EXPECT_EQ(parsed.error, GetParam().expectedError);
    if (!parsed.error.empty()) return;
    EXPECT_EQ(parsed.options.isSubmitWanted, GetParam().expectedSubmit);
    EXPECT_EQ(parsed.options.isSubmitDryRun, GetParam().expectedDryRun);
}

// --submit is accepted with files, --connect and --satnogs alike; the two flags are independent,
// and "--submit" after "--" is a file name.
INSTANTIATE_TEST_SUITE_P(
    Options, SubmitOptionsParsing,
    testing::Values(
        SubmitOptionsCase{"NeitherByDefault", {"a.kss"}, false, false, ""},
        SubmitOptionsCase{"SubmitFiles", {"a.kss", "--submit", "--log"}, true, false, ""},
        SubmitOptionsCase{"SubmitLive", {"--submit", "--connect", "h:1"}, true, false, ""},
        SubmitOptionsCase{"SubmitSatnogs", {"--satnogs", "--submit", "a.csv"}, true, false, ""},
        SubmitOptionsCase{"DryRun", {"--submit-dry-run", "a.kss"}, false, true, ""},
        SubmitOptionsCase{"DryRunWithLog",
                          {"--submit-dry-run", "--log", "a.kss"},
                          false,
                          true,
                          "--submit-dry-run shows the requests on standard output; it does not "
                          "go with --log"},
        SubmitOptionsCase{"SubmitAfterDashesIsAFile", {"--", "--submit"}, false, false, ""}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// One parse of --archive and --station; an empty archiveFile with the flag set means the file
// named in conf.ini, as the ArchiveOfConfIni case shows.
struct ArchiveOptionsCase {
    std::string_view name;
    friend void PrintTo(const ArchiveOptionsCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string_view> arguments;
    bool expectedArchive;
    std::optional<std::string> expectedFile;
    bool expectedStation;
    std::string_view expectedError;
};

// Carries the ArchiveOptionsCase parameter.
class ArchiveAndStationOptions : public testing::TestWithParam<ArchiveOptionsCase> {};

// --archive goes with every road and names a file only after "=", since the next word may be a
// file to decode; --station goes with --config alone.
TEST_P(ArchiveAndStationOptions, AreReadAsDocumented) {
    // Fields are checked only for error-free parses, so the expected flags in the error cases are
    // not compared.
    const ParsedOptions parsed = parseDecodeOptions(GetParam().arguments);
    EXPECT_EQ(parsed.error, GetParam().expectedError);
    if (!parsed.error.empty()) return;
    EXPECT_EQ(parsed.options.isArchiveWanted, GetParam().expectedArchive);
    EXPECT_EQ(parsed.options.archiveFile, GetParam().expectedFile);
    EXPECT_EQ(parsed.options.isStation, GetParam().expectedStation);
}

// The parser gives the bare message; the decoder adds its own name in front and a --help hint
// after it, as StationUsageError shows.
constexpr std::string_view StationError =
    "--station does what conf.ini says; it takes no file and no option but --config";

// Bare --archive never takes the next word, so "a.kss" stays a file to decode; "--archive=" with
// nothing after it is refused; --station accepts --config only, and after "--" it is a file name.
INSTANTIATE_TEST_SUITE_P(
    Options, ArchiveAndStationOptions,
    testing::Values(
        ArchiveOptionsCase{"NeitherByDefault", {"a.kss"}, false, std::nullopt, false, ""},
        ArchiveOptionsCase{
            "ArchiveOfConfIni", {"--archive", "a.kss"}, true, std::nullopt, false, ""},
        ArchiveOptionsCase{
            "ArchiveFile", {"--archive=m n.sqlite", "a.kss"}, true, "m n.sqlite", false, ""},
        ArchiveOptionsCase{
            "ArchiveLive", {"--connect", "h:1", "--archive"}, true, std::nullopt, false, ""},
        ArchiveOptionsCase{
            "ArchiveSatnogs", {"--satnogs", "--archive=x", "a.csv"}, true, "x", false, ""},
        ArchiveOptionsCase{"ArchiveEqualsNothing",
                           {"--archive=", "a.kss"},
                           false,
                           std::nullopt,
                           false,
                           "--archive= needs a file"},
        ArchiveOptionsCase{"Station", {"--station"}, false, std::nullopt, true, ""},
        ArchiveOptionsCase{
            "StationWithConfig", {"--config=s.ini", "--station"}, false, std::nullopt, true, ""},
        ArchiveOptionsCase{"StationWithConnect",
                           {"--station", "--connect", "h:1"},
                           false,
                           std::nullopt,
                           true,
                           StationError},
        ArchiveOptionsCase{"StationWithRecord",
                           {"--station", "--record", "r.kss"},
                           false,
                           std::nullopt,
                           true,
                           StationError},
        ArchiveOptionsCase{"StationWithReconnect",
                           {"--reconnect", "--station"},
                           false,
                           std::nullopt,
                           true,
                           StationError},
        ArchiveOptionsCase{"StationWithDryRun",
                           {"--station", "--submit-dry-run"},
                           false,
                           std::nullopt,
                           true,
                           StationError},
        ArchiveOptionsCase{"StationWithSatnogs",
                           {"--station", "--satnogs"},
                           false,
                           std::nullopt,
                           true,
                           StationError},
        ArchiveOptionsCase{
            "StationAfterDashesIsAFile", {"--", "--station"}, false, std::nullopt, false, ""}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// One parse of --audio-device; "--channel 2" yields 1, so the stored channel counts from zero, and
// it is 0 without --channel.
struct AudioDeviceCase {
    std::string_view name;
    friend void PrintTo(const AudioDeviceCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string_view> arguments;
    std::optional<std::string> expectedName; // none: AUDIO_DEVICE of conf.ini, else "default"
    int expectedChannel;
    std::string_view expectedError;
};

// Carries the AudioDeviceCase parameter.
class AudioDeviceOptions : public testing::TestWithParam<AudioDeviceCase> {};

// --audio-device names its card only after "=", as --archive its file, goes with the outputs
// of the live road and the card's channel and mode, and with no other road.
TEST_P(AudioDeviceOptions, AreReadAsDocumented) {
    // In every error-free case the device flag must be set, whether or not a name follows "=".
    const ParsedOptions parsed = parseDecodeOptions(GetParam().arguments);
    EXPECT_EQ(parsed.error, GetParam().expectedError);
    if (!parsed.error.empty()) return;
    EXPECT_TRUE(parsed.options.isAudioDeviceWanted);
    EXPECT_EQ(parsed.options.audioDeviceName, GetParam().expectedName);
    EXPECT_EQ(parsed.options.audioChannel, GetParam().expectedChannel);
}

// Shared refusal for --audio-device with either --connect or --reconnect.
constexpr std::string_view NotWithTheCard =
    "--audio-device listens to a sound card; it does not go with --connect or --reconnect (it "
    "is opened again by itself)";

// A bare --audio-device takes no next word, so "hw:1,0" after it is refused as a file; the live
// outputs, --channel and --audio-mode are accepted, while --connect, --reconnect, --start and
// --station are not.
INSTANTIATE_TEST_SUITE_P(
    Options, AudioDeviceOptions,
    testing::Values(
        AudioDeviceCase{"OfConfIni", {"--audio-device", "--log"}, std::nullopt, 0, ""},
        AudioDeviceCase{"NamedWithTheLiveOutputs",
                        {"--out", "csv", "--audio-device=hw:1,0", "--record", "r.kss", "--archive",
                         "--submit", "--audio-mode", "1200"},
                        "hw:1,0",
                        0,
                        ""},
        AudioDeviceCase{"ChannelOfTheCard",
                        {"--channel", "2", "--audio-device=plughw:CARD=Device"},
                        "plughw:CARD=Device",
                        1,
                        ""},
        AudioDeviceCase{"EqualsNothing",
                        {"--audio-device="},
                        std::nullopt,
                        0,
                        "--audio-device= needs an ALSA device name"},
        AudioDeviceCase{"WordAfterIsAFile",
                        {"--audio-device", "hw:1,0"},
                        std::nullopt,
                        0,
                        "--audio-device listens to a sound card; it takes no file (a device is "
                        "named with --audio-device=NAME)"},
        AudioDeviceCase{
            "WithConnect", {"--audio-device", "--connect", "h:1"}, std::nullopt, 0, NotWithTheCard},
        AudioDeviceCase{
            "WithReconnect", {"--reconnect", "--audio-device"}, std::nullopt, 0, NotWithTheCard},
        AudioDeviceCase{"WithStart",
                        {"--audio-device", "--start", "2026-11-03T14:02:17Z"},
                        std::nullopt,
                        0,
                        "--satnogs and --start go with files, not with --audio-device"},
        AudioDeviceCase{
            "WithStation", {"--station", "--audio-device"}, std::nullopt, 0, StationError}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
