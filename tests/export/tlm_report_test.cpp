// The TLM report: 97 lines of the texts on show, the "marten.tlm" default, file handling.
#include "context/context.h"
#include "decoding/channel_table.h"
#include "export/export_commands.h"
#include "export/tlm_report.h"
#include "export_test_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using takahe::exporting::ShownChannels;
using takahe::testing_support::crlfLines;
using takahe::testing_support::ExportTestFolder;
using takahe::testing_support::readWholeFile;
using takahe::testing_support::writeWholeFile;

ShownChannels tableChannels() {
    ShownChannels shown;
    for (std::size_t i = 0; i < shown.captions.size(); ++i) {
        shown.captions[i] = takahe::decoding::ChannelTable[i].caption;
        shown.units[i] = takahe::decoding::ChannelTable[i].unit;
    }
    return shown;
}

TEST(TlmReportText, HasTitleRuleEmptyLineAndOneLinePerChannel) {
    const ShownChannels shown = tableChannels();
    const std::string text = takahe::exporting::tlmReportText(shown);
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
    constexpr std::size_t Channel = 42;
    ShownChannels shown = tableChannels();
    shown.captions[Channel] = c.caption;
    shown.valueTexts[Channel] = c.valueText;
    shown.units[Channel] = c.unit;
    EXPECT_EQ(crlfLines(takahe::exporting::tlmReportText(shown))[Channel + 3], c.expected);
}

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

class TlmReportFile : public testing::Test {
protected:
    takahe::context::Context context;
    ShownChannels shown = tableChannels();
    ExportTestFolder folder;
};

TEST_F(TlmReportFile, ReplacesAnExistingReportBesideTheInput) {
    std::filesystem::create_directory(folder / "sat.data");
    context.inputPath = (folder / "sat.data" / "pass.kss").string();
    const std::filesystem::path reportPath = folder / "sat.data" / "pass.tlm";
    writeWholeFile(reportPath, std::string(20000, 'x'));
    shown.valueTexts[8] = "3.3";

    const auto outcome = takahe::exporting::exportTlmReport(context, shown);
    EXPECT_TRUE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, reportPath.string() + " has been written");
    EXPECT_EQ(readWholeFile(reportPath), takahe::exporting::tlmReportText(shown));
    EXPECT_EQ(context.inputPath, (folder / "sat.data" / "pass.kss").string());
}

TEST_F(TlmReportFile, MissingFolderIsReportedWithoutSuccess) {
    context.inputPath = (folder / "gone" / "pass.kss").string();
    const auto outcome = takahe::exporting::exportTlmReport(context, shown);
    EXPECT_FALSE(outcome.isWritten);
    EXPECT_TRUE(outcome.statusText.starts_with("could not write " +
                                               (folder / "gone" / "pass.tlm").string() + ": "))
        << outcome.statusText;
}

// The default name is relative: it lands in the current folder, which the fixture moves.
class TlmReportDefault : public TlmReportFile {
protected:
    void SetUp() override { std::filesystem::current_path(folder.path()); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::current_path(m_previousFolder, ignored);
    }

private:
    std::filesystem::path m_previousFolder = std::filesystem::current_path();
};

TEST_F(TlmReportDefault, EmptyInputPathBecomesMartenAndStays) {
    const auto outcome = takahe::exporting::exportTlmReport(context, shown);
    EXPECT_TRUE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, "marten.tlm has been written");
    EXPECT_EQ(context.inputPath, "marten.tlm");
    EXPECT_EQ(readWholeFile(folder / "marten.tlm"), takahe::exporting::tlmReportText(shown));
}

TEST_F(TlmReportDefault, CsvExportAfterTheDefaultWritesMartenCsv) {
    ASSERT_TRUE(takahe::exporting::exportTlmReport(context, shown).isWritten);
    const auto outcome = takahe::exporting::exportObcCsv(context, shown.captions, ".");
    EXPECT_TRUE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, "marten.csv has been written");
    EXPECT_TRUE(std::filesystem::exists(folder / "marten.csv"));
}

} // namespace
