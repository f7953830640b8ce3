// Output names: the base name ends at the file name's first ".", never at a folder's; the
// screenshot bitmap's path.
#include "export/output_paths.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace takahe::test {
namespace {

struct OutputNameCase {
    std::string_view name;
    std::string_view inputPath;
    std::string_view extension;
    std::string_view expected;
};

class OutputName : public testing::TestWithParam<OutputNameCase> {};

// The cases expect outputPath to keep the folder part as written, cut the file name at its first
// ".", then append the extension. For example, "/data/pass.2022.kss" with ".csv" gives
// "/data/pass.csv", while the dot in "/data/sat.data/pass.kss" is never a cut point because it
// lies in a folder.
TEST_P(OutputName, ReplacesTheFileNamesExtension) {
    const OutputNameCase& c = GetParam();
    EXPECT_EQ(exporting::outputPath(c.inputPath, c.extension), c.expected);
}

// Backslashes count as separators too, so "C:\\sat.data" keeps its ".data". A name without any dot
// simply gains the extension, and an input that already ends in the requested extension comes back
// unchanged.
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

struct ScreenshotPathCase {
    std::string_view name;
    std::string_view folder;
    std::string_view inputPath;
    std::string_view expected;
};

class ScreenshotPath : public testing::TestWithParam<ScreenshotPathCase> {};

// The folder string is glued to the input's file name exactly as given, with no separator added:
// "/shots" gives "/shotsorbit12.kss". The input's own folder is dropped whether it is written with
// "/" or "\\".
TEST_P(ScreenshotPath, PutsTheFileNameIntoTheFolder) {
    const ScreenshotPathCase& c = GetParam();
    EXPECT_EQ(exporting::screenshotPath(c.folder, c.inputPath), c.expected);
}

// Inside the file name every "txt", not only the extension, becomes "bmp", so "txt.txt" gives
// "bmp.bmp". The replacement is case-sensitive, so ".TXT" stays and ".kss" stays. A "txt" in
// either folder is left alone.
INSTANTIATE_TEST_SUITE_P(
    Paths, ScreenshotPath,
    testing::Values(
        ScreenshotPathCase{"KssKeepsItsName", "/shots/", "/passes/orbit12.kss",
                           "/shots/orbit12.kss"},
        ScreenshotPathCase{"TxtBecomesBmp", "/shots/", "/passes/orbit12.txt", "/shots/orbit12.bmp"},
        ScreenshotPathCase{"NoExtension", "/shots/", "/passes/orbit12", "/shots/orbit12"},
        ScreenshotPathCase{"FolderWithoutSeparatorIsGlued", "/shots", "/passes/orbit12.kss",
                           "/shotsorbit12.kss"},
        ScreenshotPathCase{"FolderHoldingTxtStays", "/data/txtshots/", "/passes/orbit12.txt",
                           "/data/txtshots/orbit12.bmp"},
        ScreenshotPathCase{"InputFolderHoldingTxtIsDropped", "/shots/", "/txt/orbit12.kss",
                           "/shots/orbit12.kss"},
        ScreenshotPathCase{"EveryTxtInTheName", "/shots/", "/passes/txt.txt", "/shots/bmp.bmp"},
        ScreenshotPathCase{"ReplacementIsCaseSensitive", "/shots/", "/passes/orbit12.TXT",
                           "/shots/orbit12.TXT"},
        ScreenshotPathCase{"ReportDefaultWithoutFolder", "/shots/", "marten.tlm",
                           "/shots/marten.tlm"},
        ScreenshotPathCase{"WindowsSeparatorsInInput", "/shots/", "D:\\passes\\orbit12.kss",
                           "/shots/orbit12.kss"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace takahe::test
