// The screenshot bitmap's path, the refusal to name the imported file, the converter's command.
#include "context/context.h"
#include "export/export_commands.h"
#include "export/output_paths.h"
#include "export_test_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using takahe::testing_support::ExportTestFolder;
using takahe::testing_support::writeWholeFile;

struct ScreenshotPathCase {
    std::string_view name;
    std::string_view folder;
    std::string_view inputPath;
    std::string_view expected;
};

class ScreenshotPath : public testing::TestWithParam<ScreenshotPathCase> {};

// Same expectations as the output-name suite: the folder is glued on as given, and each "txt" in
// the file name becomes "bmp".
TEST_P(ScreenshotPath, PutsTheFileNameIntoTheFolder) {
    const ScreenshotPathCase& c = GetParam();
    EXPECT_EQ(takahe::exporting::screenshotPath(c.folder, c.inputPath), c.expected);
}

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

// Each test gets its own ExportTestFolder holding passes/orbit12.kss, plus a Context whose
// inputPath names that file; every test sets screenshotFolder itself.
class ScreenshotTarget : public testing::Test {
protected:
    void SetUp() override {
        // Both folders must exist before writeWholeFile can put the input file into passes.
        std::filesystem::create_directory(folder / "passes");
        std::filesystem::create_directory(folder / "shots");
        writeWholeFile(folder / "passes" / "orbit12.kss", "KISS");
        context.inputPath = (folder / "passes" / "orbit12.kss").string();
    }

    ExportTestFolder folder;
    takahe::context::Context context;
};

// With a folder other than the input's, refusal stays empty and bitmapPath is the shots folder
// plus "orbit12.kss". The trailing "/" is needed because screenshotPath adds no separator of its
// own.
TEST_F(ScreenshotTarget, OtherFolderGivesTheBitmapPath) {
    context.screenshotFolder = (folder / "shots").string() + "/";
    const auto target = takahe::exporting::screenshotTarget(context);
    EXPECT_EQ(target.refusal, "");
    EXPECT_EQ(target.bitmapPath, (folder / "shots" / "orbit12.kss").string());
}

// An empty inputPath yields exactly the refusal "no input file" and an empty bitmap path, even
// though the screenshot folder is usable.
TEST_F(ScreenshotTarget, EmptyInputPathIsRefused) {
    context.inputPath.clear();
    context.screenshotFolder = (folder / "shots").string() + "/";
    const auto target = takahe::exporting::screenshotTarget(context);
    EXPECT_EQ(target.refusal, "no input file");
    EXPECT_EQ(target.bitmapPath, "");
}

struct ImportFolderCase {
    std::string_view name;
    std::string_view folderSuffix; // appended to the passes folder's path
};

// Mixes the fixture with a parameter so that each spelling of the passes folder runs against
// freshly created files.
class ScreenshotIntoImportFolder : public ScreenshotTarget,
                                   public testing::WithParamInterface<ImportFolderCase> {};

// Every spelling must be recognised as the imported file's own folder: no bitmap path, and a
// refusal that contains both "orbit12.kss" and "imported file". The refusal text is streamed so a
// failure shows what was returned.
TEST_P(ScreenshotIntoImportFolder, IsRefusedNamingThePath) {
    context.screenshotFolder = (folder / "passes").string() + std::string(GetParam().folderSuffix);
    const auto target = takahe::exporting::screenshotTarget(context);
    EXPECT_EQ(target.bitmapPath, "");
    EXPECT_NE(target.refusal.find("orbit12.kss"), std::string::npos) << target.refusal;
    EXPECT_NE(target.refusal.find("imported file"), std::string::npos) << target.refusal;
}

// "/./" and "//" differ from the plain folder only in spelling, and "/../passes/" leaves passes
// and comes back, so it matches only once ".." is resolved.
INSTANTIATE_TEST_SUITE_P(Spellings, ScreenshotIntoImportFolder,
                         testing::Values(ImportFolderCase{"SameSpelling", "/"},
                                         ImportFolderCase{"DotSegment", "/./"},
                                         ImportFolderCase{"DoubleSeparator", "//"},
                                         ImportFolderCase{"UpAndBack", "/../passes/"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// With orbit12.kss deleted, the passes folder is still refused, so the check cannot rest on the
// file being present.
TEST_F(ScreenshotTarget, ImportFolderIsRefusedEvenAfterTheFileWentAway) {
    std::filesystem::remove(folder / "passes" / "orbit12.kss");
    context.screenshotFolder = (folder / "passes").string() + "/";
    EXPECT_NE(takahe::exporting::screenshotTarget(context).refusal, "");
}

// The whole path, with its blank, ";" and "$(x)", must arrive unsplit and unquoted as the single
// last element after the six fixed options. The program name constant is checked alongside it.
TEST(ConverterCommand, PassesTheBitmapPathAsOneArgument) {
    const std::vector<std::string> expected{
        "-out", "png", "-colors", "256", "-quiet", "-D", "/my shots/a;b $(x).kss"};
    EXPECT_EQ(takahe::exporting::converterArguments("/my shots/a;b $(x).kss"), expected);
    EXPECT_EQ(takahe::exporting::ConverterProgram, "nconvert");
}

struct ConvertedTextCase {
    std::string_view name;
    std::string_view bitmapPath;
    std::string_view expected;
};

class ConvertedText : public testing::TestWithParam<ConvertedTextCase> {};

// The message is the picture's path plus " converted and saved". Only a lowercase ".kss" ending
// turns into ".png"; ".bmp", no extension and ".KSS" are shown as given.
TEST_P(ConvertedText, NamesThePicture) {
    EXPECT_EQ(takahe::exporting::convertedText(GetParam().bitmapPath), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConvertedText,
    testing::Values(ConvertedTextCase{"KssBecomesPng", "/shots/orbit12.kss",
                                      "/shots/orbit12.png converted and saved"},
                    ConvertedTextCase{"BmpStays", "/shots/orbit12.bmp",
                                      "/shots/orbit12.bmp converted and saved"},
                    ConvertedTextCase{"NoExtension", "/shots/orbit12",
                                      "/shots/orbit12 converted and saved"},
                    ConvertedTextCase{"UpperCaseStays", "/shots/orbit12.KSS",
                                      "/shots/orbit12.KSS converted and saved"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The failure text must name "exit code 3" and the bitmap path. It must not contain the success
// phrase, so a failed conversion never reads as saved.
TEST(ConverterCommand, FailureNamesTheExitCodeAndPath) {
    const std::string text = takahe::exporting::converterFailedText("/shots/orbit12.kss", 3);
    EXPECT_NE(text.find("exit code 3"), std::string::npos) << text;
    EXPECT_NE(text.find("/shots/orbit12.kss"), std::string::npos) << text;
    EXPECT_EQ(text.find("converted and saved"), std::string::npos) << text;
}

} // namespace
