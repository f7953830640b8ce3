// The TLM report's text: 97 lines of the texts on show.
#include "export/tlm_report.h"
#include "export_fixtures.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using exporting::ShownChannels;

TEST(TlmReportText, HasTitleRuleEmptyLineAndOneLinePerChannel) {
    const ShownChannels shown = tableChannels();
    const std::string text = exporting::tlmReportText(shown);
    EXPECT_TRUE(text.ends_with("\r\n"));
    const std::vector<std::string> lines = crlfLines(text);
    ASSERT_EQ(lines.size(), 97u);
    EXPECT_TRUE(lines[0].starts_with("TAKAHE-7 Telemetry Decoder   ")) << lines[0];
    EXPECT_GT(lines[0].size(), std::string_view("TAKAHE-7 Telemetry Decoder   ").size());
    EXPECT_EQ(lines[1], std::string(54, '='));
    EXPECT_EQ(lines[2], "");
    for (std::size_t i = 0; i < shown.captions.size(); ++i)
        EXPECT_TRUE(lines[i + 3].starts_with(shown.captions[i] + ": ")) << lines[i + 3];
}

struct ChannelLineCase {
    std::string_view name;
    std::string_view caption;
    std::string_view valueText;
    std::string_view unit;
    std::string_view expected;
};

class TlmReportLine : public testing::TestWithParam<ChannelLineCase> {};

TEST_P(TlmReportLine, JoinsCaptionValueAndUnit) {
    const ChannelLineCase& c = GetParam();
    // Any channel index would do; 42 puts the line under test at index 45 of the split text.
    constexpr std::size_t Channel = 42;
    ShownChannels shown = tableChannels();
    shown.captions[Channel] = c.caption;
    shown.valueTexts[Channel] = c.valueText;
    shown.units[Channel] = c.unit;
    EXPECT_EQ(crlfLines(exporting::tlmReportText(shown))[Channel + 3], c.expected);
}

// Each line is the caption, ": ", the value text exactly as typed with no trimming or
// reformatting, one blank, then the unit. An empty unit still leaves that trailing blank, and a
// non-ASCII byte in the unit passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, TlmReportLine,
    testing::Values(ChannelLineCase{"WithUnit", "Bus Voltage", "3.3", "V", "Bus Voltage: 3.3 V"},
                    ChannelLineCase{"UnitlessKeepsTrailingBlank", "Status", "1", "", "Status: 1 "},
                    ChannelLineCase{"EmptyBoxUnitless", "Status", "", "", "Status:  "},
                    ChannelLineCase{"EmptyBoxWithUnit", "Uptime", "", "s", "Uptime:  s"},
                    ChannelLineCase{"TypedTextAsTyped", "MCU Temp", " 12,5 warm", "C",
                                    "MCU Temp:  12,5 warm C"},
                    ChannelLineCase{"Latin1Byte", "Batt GG Temp", "21",
                                    "\xB0"
                                    "C",
                                    "Batt GG Temp: 21 \xB0"
                                    "C"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace takahe::test
