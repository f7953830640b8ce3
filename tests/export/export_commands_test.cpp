// The window's export commands in the core: the OBC CSV file and the TLM report beside the
// input, their failures, the screenshot's target and the converter's command and texts.
#include "context/context.h"
#include "export/export_commands.h"
#include "export/output_paths.h"
#include "export/tlm_report.h"
#include "export_fixtures.h"
#include "support/files.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace takahe::test {
namespace {

using exporting::ChannelTexts;
using exporting::ShownChannels;

class ObcCsvFile : public testing::Test {
protected:
    context::Context context;
    ChannelTexts captions = tableChannels().captions;
    TemporaryFolder folder;
};

// With an empty inputPath nothing is written and the status says so. The folder stays empty.
TEST_F(ObcCsvFile, NoInputFileWritesNothing) {
    const auto outcome = exporting::exportObcCsv(context, captions, ".");
    EXPECT_FALSE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, "no input file");
    EXPECT_EQ(folderEntries(folder.path()).size(), 0u);
}

// The input "pass.2022.kss" gives "pass.csv" in the same folder, so the name is cut at its first
// ".". The old file is much longer than the export, so comparing whole contents shows no leftover
// tail remains.
TEST_F(ObcCsvFile, ReplacesAnExistingFileBesideTheInput) {
    std::filesystem::create_directory(folder / "sat.data");
    context.inputPath = (folder / "sat.data" / "pass.2022.kss").string();
    const std::filesystem::path csvPath = folder / "sat.data" / "pass.csv";
    writeWholeFile(csvPath, std::string(10000, 'x'));
    appendObcRecord(context, "t", 1);

    const auto outcome = exporting::exportObcCsv(context, captions, ".");
    EXPECT_TRUE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, csvPath.string() + " has been written");
    const std::string firstExport = readWholeFile(csvPath);
    EXPECT_EQ(firstExport, exporting::obcCsvText(captions, context.history, "."));

    // A second export over the first one gives the same bytes.
    ASSERT_TRUE(exporting::exportObcCsv(context, captions, ".").isWritten);
    EXPECT_EQ(readWholeFile(csvPath), firstExport);
}

// A SatNOGS export is itself a ".csv" file: the CSV file named after it must not replace it,
// while an export whose name only shares the part before the first "." is another file.
struct ImportedNameCase {
    std::string_view name;
    std::string_view importedName;
    bool isRefused;
};

class ObcCsvBesideImport : public ObcCsvFile,
                           public testing::WithParamInterface<ImportedNameCase> {};

TEST_P(ObcCsvBesideImport, NeverWritesOverTheImportedFile) {
    const ImportedNameCase& c = GetParam();
    const std::filesystem::path imported = folder / c.importedName;
    const std::string exportText = "2026-11-03 14:02:17|0102\n";
    writeWholeFile(imported, exportText);
    context.inputPath = imported.string();
    appendObcRecord(context, "t", 1);

    const auto outcome = exporting::exportObcCsv(context, captions, ".");

    // For "frames.csv" this path is the imported file itself. For "frames.2026-11-03.csv" it is
    // "frames.csv", a different file.
    const std::filesystem::path csvPath = exporting::outputPath(imported.string(), ".csv");
    EXPECT_EQ(readWholeFile(imported), exportText);
    EXPECT_EQ(outcome.isWritten, !c.isRefused);
    if (c.isRefused) {
        EXPECT_EQ(outcome.statusText,
                  csvPath.string() + " is the imported file; CSV file not written");
        // When refused, the folder holds only the imported file: no CSV and no other file was left
        // behind.
        EXPECT_EQ(folderEntries(folder.path()).size(), 1u);
    } else {
        EXPECT_EQ(outcome.statusText, csvPath.string() + " has been written");
        EXPECT_EQ(readWholeFile(csvPath), exporting::obcCsvText(captions, context.history, "."));
    }
}

// An extension differing only in case counts as another name and is written.
INSTANTIATE_TEST_SUITE_P(
    Imports, ObcCsvBesideImport,
    testing::Values(ImportedNameCase{"SatnogsExport", "frames.csv", true},
                    ImportedNameCase{"UpperCaseExtensionIsAnotherName", "frames.CSV", false},
                    ImportedNameCase{"DottedExportName", "frames.2026-11-03.csv", false},
                    ImportedNameCase{"KissFile", "pass.kss", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Each case prepares its folder and returns the InputPath of an export that cannot be written,
// or an empty path when the failure cannot be staged for this user.
struct UnwritableCase {
    std::string_view name;
    // Returns the input path whose CSV cannot be written, or an empty path to skip the case.
    std::function<std::filesystem::path(const std::filesystem::path& folder)> prepare;
    // When set, the export runs under a 64-byte file-size limit.
    bool isDiskFull = false;
};

class ObcCsvUnwritable : public ObcCsvFile, public testing::WithParamInterface<UnwritableCase> {};

TEST_P(ObcCsvUnwritable, ReportsThePathAndKeepsTheOldFile) {
    const std::filesystem::path inputPath = GetParam().prepare(folder.path());
    if (inputPath.empty()) GTEST_SKIP() << "write protection does not hold for this user";
    const std::filesystem::path csvPath = exporting::outputPath(inputPath.string(), ".csv");
    const bool hadFile = std::filesystem::exists(csvPath);
    const std::string before = hadFile ? readWholeFile(csvPath) : std::string();
    // Counting entries before and after shows whether the failed export left any extra file in the
    // folder.
    const std::size_t entriesBefore = folderEntries(csvPath.parent_path()).size();
    context.inputPath = inputPath.string();
    appendObcRecord(context, "t", 1);

    exporting::ExportOutcome outcome;
    {
        // The limit lives only inside this block, so it covers the export call alone and not the
        // checks that read files afterwards.
        std::optional<FileSizeLimit> limit;
        if (GetParam().isDiskFull) limit.emplace(64);
        outcome = exporting::exportObcCsv(context, captions, ".");
    }
    const std::string expectedStart = "could not write " + csvPath.string() + ": ";
    EXPECT_FALSE(outcome.isWritten);
    EXPECT_TRUE(outcome.statusText.starts_with(expectedStart)) << outcome.statusText;
    EXPECT_GT(outcome.statusText.size(), expectedStart.size()); // the system's reason follows
    EXPECT_EQ(outcome.statusText.find("has been written"), std::string::npos);
    // The old CSV keeps both its existence and its content: absent stays absent, present stays
    // byte for byte the same.
    EXPECT_EQ(std::filesystem::exists(csvPath), hadFile);
    EXPECT_EQ(readWholeFile(csvPath), before);
    EXPECT_EQ(folderEntries(csvPath.parent_path()).size(), entriesBefore);
}

// Writes a known pass.csv and returns the path of pass.kss beside it. The input file itself is
// never created.
std::filesystem::path existingCsvBesideInput(const std::filesystem::path& folder) {
    writeWholeFile(folder / "pass.csv", "good;\r\n");
    return folder / "pass.kss";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ObcCsvUnwritable,
    testing::Values(UnwritableCase{"MissingFolder",
                                   [](const std::filesystem::path& folder) {
                                       // The parent folder does not exist, so there is no old file
                                       // and no place to write one.
                                       return folder / "no such folder" / "pass.kss";
                                   }},
                    UnwritableCase{
                        "ReadOnlyFolder",
                        [](const std::filesystem::path& folder) -> std::filesystem::path {
                            // Root ignores permission bits, so the empty path makes the test skip
                            // itself.
                            if (::geteuid() == 0) return {}; // root writes anyway
                            const std::filesystem::path locked = folder / "locked";
                            std::filesystem::create_directory(locked);
                            const std::filesystem::path inputPath = existingCsvBesideInput(locked);
                            // Read and search only: the existing pass.csv stays readable for the
                            // checks, but no entry in the folder can be created, removed or
                            // renamed.
                            std::filesystem::permissions(locked,
                                                         std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
                            return inputPath;
                        }},
                    UnwritableCase{"DiskFull", existingCsvBesideInput, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class TlmReportFile : public testing::Test {
protected:
    context::Context context;
    ShownChannels shown = tableChannels();
    TemporaryFolder folder;
};

// The 20000-byte old report is longer than the new one, so equality shows full replacement.
// Setting a value text makes the report content specific to this test. A non-empty inputPath is
// left unchanged by the export.
TEST_F(TlmReportFile, ReplacesAnExistingReportBesideTheInput) {
    std::filesystem::create_directory(folder / "sat.data");
    context.inputPath = (folder / "sat.data" / "pass.kss").string();
    const std::filesystem::path reportPath = folder / "sat.data" / "pass.tlm";
    writeWholeFile(reportPath, std::string(20000, 'x'));
    shown.valueTexts[8] = "3.3";

    const auto outcome = exporting::exportTlmReport(context, shown);
    EXPECT_TRUE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, reportPath.string() + " has been written");
    EXPECT_EQ(readWholeFile(reportPath), exporting::tlmReportText(shown));
    EXPECT_EQ(context.inputPath, (folder / "sat.data" / "pass.kss").string());
}

// A recording imported under a ".tlm" name is not replaced by the report.
TEST_F(TlmReportFile, NeverWritesOverTheImportedFile) {
    const std::filesystem::path imported = folder / "pass.tlm";
    writeWholeFile(imported, "recorded frames");
    context.inputPath = imported.string();

    const auto outcome = exporting::exportTlmReport(context, shown);

    EXPECT_FALSE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText,
              imported.string() + " is the imported file; TLM file not written");
    EXPECT_EQ(readWholeFile(imported), "recorded frames");
    EXPECT_EQ(folderEntries(folder.path()).size(), 1u);
}

TEST_F(TlmReportFile, MissingFolderIsReportedWithoutSuccess) {
    context.inputPath = (folder / "gone" / "pass.kss").string();
    const auto outcome = exporting::exportTlmReport(context, shown);
    EXPECT_FALSE(outcome.isWritten);
    // The status starts with the report path derived from the input, and the system's reason
    // follows.
    EXPECT_TRUE(outcome.statusText.starts_with("could not write " +
                                               (folder / "gone" / "pass.tlm").string() + ": "))
        << outcome.statusText;
}

// The default name is relative: it lands in the current folder, which the fixture moves.
class TlmReportDefault : public TlmReportFile {
protected:
    // Moves into the temporary folder so the relative default name is written there.
    void SetUp() override { std::filesystem::current_path(folder.path()); }
    // Restores the starting folder with an error_code, so a failure here is ignored rather than
    // thrown during teardown.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::current_path(m_previousFolder, ignored);
    }

private:
    // Member initialisers run in the constructor, before SetUp moves the current folder, so this
    // holds the folder the test started in.
    std::filesystem::path m_previousFolder = std::filesystem::current_path();
};

// With no input file, the report is written as the relative "marten.tlm", and that name becomes
// the context's inputPath.
TEST_F(TlmReportDefault, EmptyInputPathBecomesMartenAndStays) {
    const auto outcome = exporting::exportTlmReport(context, shown);
    EXPECT_TRUE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, "marten.tlm has been written");
    EXPECT_EQ(context.inputPath, "marten.tlm");
    EXPECT_EQ(readWholeFile(folder / "marten.tlm"), exporting::tlmReportText(shown));
}

// The later CSV export derives its name from the stored "marten.tlm", giving "marten.csv" in the
// same folder.
TEST_F(TlmReportDefault, CsvExportAfterTheDefaultWritesMartenCsv) {
    ASSERT_TRUE(exporting::exportTlmReport(context, shown).isWritten);
    const auto outcome = exporting::exportObcCsv(context, shown.captions, ".");
    EXPECT_TRUE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, "marten.csv has been written");
    EXPECT_TRUE(std::filesystem::exists(folder / "marten.csv"));
}

class ScreenshotTarget : public testing::Test {
protected:
    // The input path names a file that really exists in "passes". "shots" is a separate folder for
    // the screenshot.
    void SetUp() override {
        std::filesystem::create_directory(folder / "passes");
        std::filesystem::create_directory(folder / "shots");
        writeWholeFile(folder / "passes" / "orbit12.kss", "KISS");
        context.inputPath = (folder / "passes" / "orbit12.kss").string();
    }

    TemporaryFolder folder;
    context::Context context;
};

// The bitmap keeps the input's full file name, extension included, inside the screenshot folder.
// The PNG path swaps the extension for ".png". An empty refusal means the target is accepted.
TEST_F(ScreenshotTarget, OtherFolderGivesTheBitmapAndPngPaths) {
    context.screenshotFolder = (folder / "shots").string() + "/";
    const auto target = exporting::screenshotTarget(context);
    EXPECT_EQ(target.refusal, "");
    EXPECT_EQ(target.bitmapPath, (folder / "shots" / "orbit12.kss").string());
    EXPECT_EQ(target.pngPath, (folder / "shots" / "orbit12.png").string());
}

// The picture written without the converter must not land on the imported file either, even
// where the bitmap's own name is free.
TEST_F(ScreenshotTarget, PngNamingTheImportedFileIsRefused) {
    // The link makes shots/orbit12.png resolve to the imported file. The PNG path is refused even
    // though shots/orbit12.kss is free.
    std::filesystem::create_symlink(folder / "passes" / "orbit12.kss",
                                    folder / "shots" / "orbit12.png");
    context.screenshotFolder = (folder / "shots").string() + "/";
    const auto target = exporting::screenshotTarget(context);
    EXPECT_EQ(target.pngPath, "");
    EXPECT_EQ(target.refusal, (folder / "shots" / "orbit12.png").string() +
                                  " is the imported file; screenshot not saved");
}

// With the input itself a PNG in the screenshot folder, the derived PNG path is the input file.
TEST_F(ScreenshotTarget, ImportedPngInTheScreenshotFolderIsRefused) {
    writeWholeFile(folder / "passes" / "orbit12.png", "PNG");
    context.inputPath = (folder / "passes" / "orbit12.png").string();
    context.screenshotFolder = (folder / "passes").string() + "/";
    const auto target = exporting::screenshotTarget(context);
    EXPECT_EQ(target.pngPath, "");
    EXPECT_NE(target.refusal.find("imported file"), std::string::npos) << target.refusal;
}

struct PngPathCase {
    std::string_view name;
    std::string_view bitmapPath;
    std::string_view expected;
};

class ConvertedPngPath : public testing::TestWithParam<PngPathCase> {};

TEST_P(ConvertedPngPath, ReplacesOrAddsTheExtension) {
    EXPECT_EQ(exporting::convertedPngPath(GetParam().bitmapPath), GetParam().expected);
}

// Only the last extension is replaced, and a dot in a folder name is never taken as one.
// Backslashes count as folder separators. A bare file name gets ".png" in place of its extension.
INSTANTIATE_TEST_SUITE_P(
    Paths, ConvertedPngPath,
    testing::Values(
        PngPathCase{"KssReplaced", "/shots/orbit12.kss", "/shots/orbit12.png"},
        PngPathCase{"BmpReplaced", "/shots/orbit12.bmp", "/shots/orbit12.png"},
        PngPathCase{"NoExtensionGetsOne", "/shots/orbit12", "/shots/orbit12.png"},
        PngPathCase{"OnlyTheLastExtension", "/shots/orbit.12.kss", "/shots/orbit.12.png"},
        PngPathCase{"DotInFolderNeverCounts", "/sat.shots/orbit12", "/sat.shots/orbit12.png"},
        PngPathCase{"WindowsSeparators", "D:\\sat.shots\\orbit12", "D:\\sat.shots\\orbit12.png"},
        PngPathCase{"NoFolder", "marten.tlm", "marten.png"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// An empty input path gives the refusal text and no bitmap path.
TEST_F(ScreenshotTarget, EmptyInputPathIsRefused) {
    context.inputPath.clear();
    context.screenshotFolder = (folder / "shots").string() + "/";
    const auto target = exporting::screenshotTarget(context);
    EXPECT_EQ(target.refusal, "no input file");
    EXPECT_EQ(target.bitmapPath, "");
}

struct ImportFolderCase {
    std::string_view name;
    // Appended straight to the passes folder's path, so each suffix spells that same folder
    // differently.
    std::string_view folderSuffix; // appended to the passes folder's path
};

class ScreenshotIntoImportFolder : public ScreenshotTarget,
                                   public testing::WithParamInterface<ImportFolderCase> {};

// All four spellings name the import folder, so the refusal must not depend on how the path is
// written. The refusal text names the input's file name.
TEST_P(ScreenshotIntoImportFolder, IsRefusedNamingThePath) {
    context.screenshotFolder = (folder / "passes").string() + std::string(GetParam().folderSuffix);
    const auto target = exporting::screenshotTarget(context);
    EXPECT_EQ(target.bitmapPath, "");
    EXPECT_NE(target.refusal.find("orbit12.kss"), std::string::npos) << target.refusal;
    EXPECT_NE(target.refusal.find("imported file"), std::string::npos) << target.refusal;
}

INSTANTIATE_TEST_SUITE_P(Spellings, ScreenshotIntoImportFolder,
                         testing::Values(ImportFolderCase{"SameSpelling", "/"},
                                         ImportFolderCase{"DotSegment", "/./"},
                                         ImportFolderCase{"DoubleSeparator", "//"},
                                         ImportFolderCase{"UpAndBack", "/../passes/"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The folder is still refused after the input file is deleted, so the check does not need the file
// to exist.
TEST_F(ScreenshotTarget, ImportFolderIsRefusedEvenAfterTheFileWentAway) {
    std::filesystem::remove(folder / "passes" / "orbit12.kss");
    context.screenshotFolder = (folder / "passes").string() + "/";
    EXPECT_NE(exporting::screenshotTarget(context).refusal, "");
}

// The path stays one argument, with its spaces, ";" and "$(x)" unchanged, so nothing splits or
// expands it.
TEST(ConverterCommand, PassesTheBitmapPathAsOneArgument) {
    const std::vector<std::string> expected{
        "-out", "png", "-colors", "256", "-quiet", "-D", "/my shots/a;b $(x).kss"};
    EXPECT_EQ(exporting::converterArguments("/my shots/a;b $(x).kss"), expected);
    EXPECT_EQ(exporting::ConverterProgram, "nconvert");
}

struct ConvertedTextCase {
    std::string_view name;
    std::string_view bitmapPath;
    std::string_view expected;
};

class ConvertedText : public testing::TestWithParam<ConvertedTextCase> {};

TEST_P(ConvertedText, NamesThePicture) {
    EXPECT_EQ(exporting::convertedText(GetParam().bitmapPath), GetParam().expected);
}

// Only a lower-case ".kss" is reported as ".png". ".bmp", no extension and ".KSS" are named as
// given.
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

// The failure text carries the exit code and the bitmap path, and never the success phrase.
TEST(ConverterCommand, FailureNamesTheExitCodeAndPath) {
    const std::string text = exporting::converterFailedText("/shots/orbit12.kss", 3);
    EXPECT_NE(text.find("exit code 3"), std::string::npos) << text;
    EXPECT_NE(text.find("/shots/orbit12.kss"), std::string::npos) << text;
    EXPECT_EQ(text.find("converted and saved"), std::string::npos) << text;
}

} // namespace
} // namespace takahe::test
