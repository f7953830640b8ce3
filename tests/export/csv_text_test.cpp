// CSV lines: every field followed by ";", CR LF, timestamps passed through byte for byte.
#include "export/csv_text.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using takahe::exporting::appendCsvHeader;
using takahe::exporting::appendCsvRow;

TEST(CsvHeader, PutsTimeFirstAndEndsEveryCaptionWithSemicolon) {
    const std::vector<std::string_view> captions{"Status", "Boot Counter", "MCU Temp"};
    std::string out = "kept;";
    appendCsvHeader(out, captions);
    EXPECT_EQ(out, "kept;time;Status;Boot Counter;MCU Temp;\r\n");
}

TEST(CsvHeader, WithoutCaptionsIsTimeAlone) {
    std::string out;
    appendCsvHeader(out, {});
    EXPECT_EQ(out, "time;\r\n");
}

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

} // namespace
