// Output names: the base name ends at the file name's first ".", never at a folder's.
#include "export/output_paths.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

struct OutputNameCase {
    std::string_view name;
    std::string_view inputPath;
    std::string_view extension;
    std::string_view expected;
};

class OutputName : public testing::TestWithParam<OutputNameCase> {};

TEST_P(OutputName, ReplacesTheFileNamesExtension) {
    const OutputNameCase& c = GetParam();
    EXPECT_EQ(takahe::exporting::outputPath(c.inputPath, c.extension), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputName,
    testing::Values(
        OutputNameCase{"PlainKssToCsv", "/data/pass.kss", ".csv", "/data/pass.csv"},
        OutputNameCase{"PlainKssToTlm", "/data/pass.kss", ".tlm", "/data/pass.tlm"},
        OutputNameCase{"DotInFolderStaysInFolder", "/data/sat.data/pass.kss", ".csv",
                       "/data/sat.data/pass.csv"},
        OutputNameCase{"CutAtFirstDotOfName", "/data/pass.2022.kss", ".csv", "/data/pass.csv"},
        OutputNameCase{"NameWithoutDotGetsExtension", "/data/pass", ".csv", "/data/pass.csv"},
        OutputNameCase{"DotOnlyInFolder", "/sat.data/pass", ".tlm", "/sat.data/pass.tlm"},
        OutputNameCase{"RelativeName", "pass.kss", ".csv", "pass.csv"},
        OutputNameCase{"ReportDefaultKeepsItsName", "marten.tlm", ".tlm", "marten.tlm"},
        OutputNameCase{"CsvAfterReportDefault", "marten.tlm", ".csv", "marten.csv"},
        OutputNameCase{"WindowsSeparators", "C:\\sat.data\\pass.kss", ".csv",
                       "C:\\sat.data\\pass.csv"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
