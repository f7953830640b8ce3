// conf.ini from an unknown source: huge, binary, with endless lines. The parser keeps the
// last line of each key, a port within 0..65535, and defaults for whatever it cannot use.
#include "context/config_ini.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace takahe::test {
namespace {

using context::ConfigIni;
using context::parseConfigIni;

constexpr std::size_t MiB = 1024 * 1024;

struct ConfigCase {
    std::string_view name;
    friend void PrintTo(const ConfigCase& testCase, std::ostream* os) { *os << testCase.name; }
    // Built when the case runs, so the table does not hold megabytes for the whole run.
    std::function<std::string()> makeText;
    std::function<ConfigIni()> makeExpected;
};

ConfigIni settings(std::string server, std::int32_t port, std::optional<std::string> imagePath,
                   bool isScreenshotVisible, std::optional<std::string> label) {
    ConfigIni config;
    config.imagePath = std::move(imagePath);
    config.tcpServer = std::move(server);
    config.tcpPort = port;
    config.isScreenshotVisible = isScreenshotVisible;
    config.connectionLabel = std::move(label);
    return config;
}

ConfigIni defaults() {
    return {};
}

// 100,000 lines: comments, servers, ports and folders in turn; the last of each wins.
std::string hundredThousandLines() {
    std::string text;
    for (int i = 0; i < 100'000; ++i) {
        switch (i % 4) {
        case 0:
            text += "# comment " + std::to_string(i) + "\r\n";
            break;
        case 1:
            text += "tcp_server = host" + std::to_string(i) + "\r\n";
            break;
        case 2:
            text += "TCP_PORT=" + std::to_string(i * 7 % 65536) + "\r\n";
            break;
        default:
            text += "IMAGE_PATH=/data/shots" + std::to_string(i) + "/\r\n";
        }
    }
    return text;
}

// A valid port, then 99,999 that are not: too large, negative, beyond 32 and 64 bits. The last
// line wins even when it holds no port, leaving 0 as if the key were absent.
std::string portsOutOfRange() {
    constexpr std::string_view Invalid[] = {"65536", "-1", "4294967296", "99999999999999999999"};
    std::string text = "TCP_PORT=65535\n";
    for (std::size_t i = 0; i < 99'999; ++i)
        text += "TCP_PORT=" + std::string(Invalid[i % 4]) + "\n";
    return text;
}

std::string withBinaryBytes() {
    using namespace std::string_literals;
    return "TCP_SERVER=rx\r"                // a lone CR ends a line
           "TCP_PORT=7\0\r"                 // a NUL inside the value: no port
           "TCP_PORT=73\r"                  // the port that stays
           "\0TCP_PORT=1\r"                 // a NUL ahead of the key: no key of ours
           "\xFF\xFE=\xFF\r\r"              // neither key nor value are text
           "TCP_PORT\xFF=2\r"               // a key with a byte after it
           "#\0\r=\0\r"                     // a comment and an empty key
           "SCREENSHOT=YES\0\r"             // "YES" and a NUL is not "YES"
           "\0\0\0\xFF\xFF\xFF\r\r\r\n\n"s; // no "=" at all, then empty lines
}

std::string everyByteValue() {
    std::string text;
    for (int copy = 0; copy < 4096; ++copy)
        for (int value = 0; value < 256; ++value) text += static_cast<char>(value);
    return text;
}

std::string megabyteOf(char c) {
    return std::string(MiB, c);
}

// Every port line once rewrote the connection label with the whole server name: 100,000
// copies of a megabyte.
std::string megabyteServerThenHundredThousandPorts() {
    std::string text = "TCP_SERVER=" + megabyteOf('b') + "\n";
    for (int i = 0; i < 100'000; ++i) text += "TCP_PORT=" + std::to_string(i % 65536) + "\n";
    return text;
}

// Compares without printing megabytes when they differ.
testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << at;
}

testing::AssertionResult sameText(const std::optional<std::string>& actual,
                                  const std::optional<std::string>& expected) {
    if (!actual || !expected) {
        if (actual.has_value() == expected.has_value()) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << (actual ? "a value where none was expected" : "no value where one was expected");
    }
    return sameText(*actual, *expected);
}

class HostileConfigIni : public testing::TestWithParam<ConfigCase> {};

TEST_P(HostileConfigIni, KeepsSaneSettings) {
    const ConfigIni config = parseConfigIni(GetParam().makeText());
    const ConfigIni expected = GetParam().makeExpected();
    EXPECT_GE(config.tcpPort, 0);
    EXPECT_LE(config.tcpPort, 65535);
    EXPECT_EQ(config.tcpPort, expected.tcpPort);
    EXPECT_TRUE(sameText(config.tcpServer, expected.tcpServer)) << "server";
    EXPECT_TRUE(sameText(config.imagePath, expected.imagePath)) << "image path";
    EXPECT_EQ(config.isScreenshotVisible, expected.isScreenshotVisible);
    EXPECT_TRUE(sameText(config.connectionLabel, expected.connectionLabel)) << "label";
}

INSTANTIATE_TEST_SUITE_P(
    ConfigIni, HostileConfigIni,
    testing::Values(
        ConfigCase{"HundredThousandLines", hundredThousandLines,
                   [] {
                       return settings("HOST99997", 99998 * 7 % 65536, "/data/shots99999/", true,
                                       "[HOST99997:44626]");
                   }},
        ConfigCase{"HundredThousandPortsOutOfRange", portsOutOfRange,
                   [] { return settings("", 0, std::nullopt, true, "[:4294967296]"); }},
        ConfigCase{"BinaryBytes", withBinaryBytes,
                   [] { return settings("RX", 73, std::nullopt, false, "[RX:73]"); }},
        ConfigCase{"EveryByteValue", everyByteValue, defaults},
        ConfigCase{"MegabyteServerName",
                   [] { return "TCP_SERVER=" + megabyteOf('a') + "\r\nTCP_PORT=73\r\n"; },
                   [] {
                       return settings(megabyteOf('A'), 73, std::nullopt, true,
                                       "[" + megabyteOf('A') + ":73]");
                   }},
        ConfigCase{"MegabyteLineWithoutEquals", [] { return megabyteOf('x') + "\nTCP_PORT=73"; },
                   [] { return settings("", 73, std::nullopt, true, "[:73]"); }},
        ConfigCase{"MegabyteOfBlanksAroundPort",
                   [] {
                       const std::string blanks(MiB / 2, ' ');
                       return "TCP_PORT=" + blanks + "8001" + blanks;
                   },
                   [] { return settings("", 8001, std::nullopt, true, "[:8001]"); }},
        ConfigCase{"MegabyteOfLoneCrs", [] { return megabyteOf('\r') + "TCP_PORT=5"; },
                   [] { return settings("", 5, std::nullopt, true, "[:5]"); }},
        ConfigCase{"MegabyteServerThenHundredThousandPorts", megabyteServerThenHundredThousandPorts,
                   [] {
                       return settings(megabyteOf('B'), 99'999 % 65536, std::nullopt, true,
                                       "[" + megabyteOf('B') + ":34463]");
                   }}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
