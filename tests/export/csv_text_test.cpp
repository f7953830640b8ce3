// CSV lines: every field followed by ";", CR LF, timestamps passed through byte for byte; the
// OBC CSV text: header, rows bounded by the OBC count, value texts.
#include "export/csv_text.h"
#include "export_fixtures.h"
#include "support/files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using decoding::ChannelCount;
using decoding::FrameType;
using exporting::appendCsvHeader;
using exporting::appendCsvRow;
using exporting::ChannelTexts;

// appendCsvHeader appends and keeps what out already holds. Here "kept;" stays in front, "time" is
// the first field, every caption is followed by ";", and the line ends in CR LF.
TEST(CsvHeader, PutsTimeFirstAndEndsEveryCaptionWithSemicolon) {
    const std::vector<std::string_view> captions{"Status", "Boot Counter", "MCU Temp"};
    std::string out = "kept;";
    appendCsvHeader(out, captions);
    EXPECT_EQ(out, "kept;time;Status;Boot Counter;MCU Temp;\r\n");
}

// With no captions the header still holds the time field and its ";".
TEST(CsvHeader, WithoutCaptionsIsTimeAlone) {
    std::string out;
    appendCsvHeader(out, {});
    EXPECT_EQ(out, "time;\r\n");
}

// separator is the decimal separator for the values. rxTimestamp is written as the row's first
// field.
struct RowCase {
    std::string_view name;
    std::string_view rxTimestamp;
    std::vector<double> values;
    std::string_view separator;
    std::string_view expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvRow : public testing::TestWithParam<RowCase> {};

TEST_P(CsvRow, WritesTimestampThenValueTexts) {
    const RowCase& c = GetParam();
    std::string out;
    appendCsvRow(out, c.rxTimestamp, c.values, c.separator);
    EXPECT_EQ(out, c.expected);
}

// The cases show 0.00001 written in exponent form as "1E-05", a decimal comma giving "3,3", and a
// non-ASCII byte in the timestamp copied unchanged. An empty timestamp with no values still gives
// ";\r\n". The last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Rows, CsvRow,
    testing::Values(RowCase{"DecimalPoint",
                            "2022-01-21 10:15:30.250 UTC",
                            {0, 3.3, -20, 65534, 0.00001},
                            ".",
                            "2022-01-21 10:15:30.250 UTC;0;3.3;-20;65534;1E-05;\r\n"},
                    RowCase{"DecimalComma",
                            "2022-01-21 10:15:30.250",
                            {3.3, 1500},
                            ",",
                            "2022-01-21 10:15:30.250;3,3;1500;\r\n"},
                    RowCase{"TimestampBytesUnchanged",
                            "2022-01-21 10:15:30.25\xB0 UTC",
                            {1},
                            ".",
                            "2022-01-21 10:15:30.25\xB0 UTC;1;\r\n"},
                    RowCase{"EmptyTimestampAndNoValues", "", {}, ".", ";\r\n"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A fresh Context has no records, so each test adds the records it needs. exportedLines splits the
// OBC CSV text at CR LF with a decimal point.
class ObcCsv : public testing::Test {
protected:
    [[nodiscard]] std::vector<std::string> exportedLines() const {
        return crlfLines(exporting::obcCsvText(captions, context.history, "."));
    }

    context::Context context;
    ChannelTexts captions = tableChannels().captions;
};

// With no records the text is just the header: time plus one field per caption, 95 in all.
// Repeated captions such as "Status" are written each time they occur.
TEST_F(ObcCsv, HeaderHoldsTimeAndTheCaptionsIncludingRepeats) {
    const std::vector<std::string> lines = exportedLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> header = csvFields(lines[0]);
    ASSERT_EQ(header.size(), 95u);
    EXPECT_EQ(header[0], "time");
    EXPECT_EQ(std::count(header.begin(), header.end(), "Status"), 5);
    EXPECT_EQ(std::count(header.begin(), header.end(), "Boot Counter"), 4);
    for (std::size_t i = 0; i < captions.size(); ++i) EXPECT_EQ(header[i + 1], captions[i]);
}

// Captions come from the argument rather than a fixed table. Caption 5 is field 6 because field 0
// is the time.
TEST_F(ObcCsv, TakesCaptionsAsTheWindowShowsThem) {
    captions[5] = "Renamed";
    EXPECT_EQ(csvFields(exportedLines()[0])[6], "Renamed");
}

TEST_F(ObcCsv, EveryLineEndsWithSemicolonAndCrLf) {
    appendObcRecord(context, "2024-01-02 03:04:05.678", 1);
    const std::string text = exporting::obcCsvText(captions, context.history, ".");
    // The first ";\r\n" sits one byte before the first "\r\n", so the header ends in ";". Two line
    // feeds mean the header and exactly one row.
    EXPECT_EQ(text.find(";\r\n"), text.find("\r\n") - 1);
    EXPECT_TRUE(text.ends_with(";\r\n"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// Rows follow the order of the records, each led by its timestamp. For the record made with 3,
// field 1 reads "3" and field 10 reads "12".
TEST_F(ObcCsv, RowsAreObcRecordsWithTheirTimestamps) {
    appendObcRecord(context, "2024-01-02 03:04:05.678", 1);
    appendObcRecord(context, "2024-01-02 03:04:15.678", 2);
    appendObcRecord(context, "2024-01-02 03:04:25.678", 3);
    const std::vector<std::string> lines = exportedLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(csvFields(lines[1])[0], "2024-01-02 03:04:05.678");
    EXPECT_EQ(csvFields(lines[2])[0], "2024-01-02 03:04:15.678");
    EXPECT_EQ(csvFields(lines[3])[0], "2024-01-02 03:04:25.678");
    EXPECT_EQ(csvFields(lines[3])[1], "3");
    EXPECT_EQ(csvFields(lines[3])[10], "12");
}

// Field index is channel + 1 because field 0 is the timestamp.
TEST_F(ObcCsv, ChannelsTenToNinetyThreeHoldZero) {
    appendObcRecord(context, "t", 1);
    const std::vector<std::string> row = csvFields(exportedLines()[1]);
    ASSERT_EQ(row.size(), 95u);
    for (int channel = 10; channel < ChannelCount; ++channel)
        EXPECT_EQ(row[static_cast<std::size_t>(channel) + 1], "0") << "channel " << channel;
}

// Five EPS records add no rows, so the text holds the header and the single OBC row.
TEST_F(ObcCsv, OtherTypesRecordsNeverBoundTheRows) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(context.history.appendRecord(FrameType::Eps, "eps"));
    appendObcRecord(context, "only", 1);
    EXPECT_EQ(exportedLines().size(), 2u);
}

// After clearHistory the five earlier records give no rows. Only the one record appended
// afterwards is exported.
TEST_F(ObcCsv, StaleRecordsBeyondTheCountAreLeftOut) {
    for (int i = 0; i < 5; ++i) appendObcRecord(context, "old", 1);
    context.history.clearHistory();
    appendObcRecord(context, "new", 1);
    const std::vector<std::string> lines = exportedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(csvFields(lines[1])[0], "new");
}

struct SeparatorCase {
    std::string_view name;
    double value;
    std::string_view separator;
    std::string_view expected;
};

class ObcCsvValueText : public ObcCsv, public testing::WithParamInterface<SeparatorCase> {};

// Channel 8 lands in field 9. Fields are split at ";", so a decimal comma inside a value never
// changes the count of 95.
TEST_P(ObcCsvValueText, UsesTheLocaleSeparator) {
    const SeparatorCase& c = GetParam();
    decoding::TelemetryRecord* record = context.history.appendRecord(FrameType::Obc, "t");
    ASSERT_NE(record, nullptr);
    record->values[8] = c.value;
    const std::vector<std::string> lines =
        crlfLines(exporting::obcCsvText(captions, context.history, c.separator));
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> row = csvFields(lines[1]);
    ASSERT_EQ(row.size(), 95u); // a decimal comma never adds a field
    EXPECT_EQ(row[9], c.expected);
}

// Zero is written as "0" even under a comma, and negative values keep their sign with either
// separator.
INSTANTIATE_TEST_SUITE_P(Separators, ObcCsvValueText,
                         testing::Values(SeparatorCase{"DecimalPoint", 3.3, ".", "3.3"},
                                         SeparatorCase{"DecimalComma", 3.3, ",", "3,3"},
                                         SeparatorCase{"ZeroUnderComma", 0.0, ",", "0"},
                                         SeparatorCase{"NegativeUnderPoint", -12.5, ".", "-12.5"},
                                         SeparatorCase{"NegativeUnderComma", -12.5, ",", "-12,5"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace takahe::test
