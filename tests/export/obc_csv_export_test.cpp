// The OBC CSV file: header, rows bounded by the OBC count, value texts, file handling.
#include "context/context.h"
#include "decoding/channel_table.h"
#include "export/export_commands.h"
#include "export/output_paths.h"
#include "export_test_folder.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using takahe::decoding::ChannelCount;
using takahe::decoding::FrameType;
using takahe::exporting::ChannelTexts;
using takahe::testing_support::crlfLines;
using takahe::testing_support::csvFields;
using takahe::testing_support::ExportTestFolder;
using takahe::testing_support::readWholeFile;
using takahe::testing_support::writeWholeFile;

// Copies each channel's caption from the channel table, giving the texts the export receives when
// no caption has been changed.
ChannelTexts tableCaptions() {
    ChannelTexts captions;
    for (std::size_t i = 0; i < captions.size(); ++i)
        captions[i] = takahe::decoding::ChannelTable[i].caption;
    return captions;
}

void appendObcRecord(takahe::context::Context& context, std::string_view timestamp,
                     double firstValue) {
    takahe::decoding::TelemetryRecord* record =
        context.history.appendRecord(FrameType::Obc, timestamp);
    ASSERT_NE(record, nullptr);
    // Channels 0 to 9 are filled and the rest keep their default. With firstValue 3, channel 0
    // holds 3 and channel 9 holds 12, which are CSV fields 1 and 10 because field 0 is the time.
    for (int channel = 0; channel <= 9; ++channel)
        record->values[static_cast<std::size_t>(channel)] = firstValue + channel;
}

class ObcCsv : public testing::Test {
protected:
    // The CSV text is built in memory with a decimal point and split at CR LF; no file is
    // involved.
    [[nodiscard]] std::vector<std::string> exportedLines() const {
        return crlfLines(takahe::exporting::obcCsvText(captions, context.history, "."));
    }

    takahe::context::Context context;
    ChannelTexts captions = tableCaptions();
};

TEST_F(ObcCsv, HeaderHoldsTimeAndTheCaptionsIncludingRepeats) {
    const std::vector<std::string> lines = exportedLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> header = csvFields(lines[0]);
    // Field 0 is the time and the other 94 are one per channel, and a caption shared by several
    // channels appears once for each of them.
    ASSERT_EQ(header.size(), 95u);
    EXPECT_EQ(header[0], "time");
    EXPECT_EQ(std::count(header.begin(), header.end(), "Status"), 5);
    EXPECT_EQ(std::count(header.begin(), header.end(), "Boot Counter"), 4);
    for (std::size_t i = 0; i < captions.size(); ++i) EXPECT_EQ(header[i + 1], captions[i]);
}

TEST_F(ObcCsv, TakesCaptionsAsTheWindowShowsThem) {
    captions[5] = "Renamed";
    // Field 6 is channel 5, because the time field comes first.
    EXPECT_EQ(csvFields(exportedLines()[0])[6], "Renamed");
}

TEST_F(ObcCsv, EveryLineEndsWithSemicolonAndCrLf) {
    appendObcRecord(context, "2024-01-02 03:04:05.678", 1);
    const std::string text = takahe::exporting::obcCsvText(captions, context.history, ".");
    // The first ";\r\n" sits one place before the first CR LF, so the header line, like the row,
    // ends in a semicolon.
    EXPECT_EQ(text.find(";\r\n"), text.find("\r\n") - 1);
    EXPECT_TRUE(text.ends_with(";\r\n"));
    // Two line feeds: the header and the one row.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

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

TEST_F(ObcCsv, ChannelsTenToNinetyThreeHoldZero) {
    appendObcRecord(context, "t", 1);
    const std::vector<std::string> row = csvFields(exportedLines()[1]);
    ASSERT_EQ(row.size(), 95u);
    for (int channel = 10; channel < ChannelCount; ++channel)
        EXPECT_EQ(row[static_cast<std::size_t>(channel) + 1], "0") << "channel " << channel;
}

// Five EPS records come before the one OBC record, yet only one row follows the header, so the row
// count depends on OBC records alone.
TEST_F(ObcCsv, OtherTypesRecordsNeverBoundTheRows) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(context.history.appendRecord(FrameType::Eps, "eps"));
    appendObcRecord(context, "only", 1);
    EXPECT_EQ(exportedLines().size(), 2u);
}

TEST_F(ObcCsv, StaleRecordsBeyondTheCountAreLeftOut) {
    for (int i = 0; i < 5; ++i) appendObcRecord(context, "old", 1);
    // The five old records come before the clear; after it the export shows only the record
    // appended later.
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

TEST_P(ObcCsvValueText, UsesTheLocaleSeparator) {
    const SeparatorCase& c = GetParam();
    takahe::decoding::TelemetryRecord* record = context.history.appendRecord(FrameType::Obc, "t");
    ASSERT_NE(record, nullptr);
    // values[8] is channel 8, which lands in row field 9 after the time field.
    record->values[8] = c.value;
    const std::vector<std::string> lines =
        crlfLines(takahe::exporting::obcCsvText(captions, context.history, c.separator));
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> row = csvFields(lines[1]);
    ASSERT_EQ(row.size(), 95u); // a decimal comma never adds a field
    EXPECT_EQ(row[9], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Separators, ObcCsvValueText,
                         testing::Values(SeparatorCase{"DecimalPoint", 3.3, ".", "3.3"},
                                         SeparatorCase{"DecimalComma", 3.3, ",", "3,3"},
                                         SeparatorCase{"ZeroUnderComma", 0.0, ",", "0"},
                                         SeparatorCase{"NegativeUnderPoint", -12.5, ".", "-12.5"},
                                         SeparatorCase{"NegativeUnderComma", -12.5, ",", "-12,5"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

class ObcCsvFile : public ObcCsv {
protected:
    ExportTestFolder folder;
};

TEST_F(ObcCsvFile, NoInputFileWritesNothing) {
    // The context has no input path, so there is no place beside an input to write to; the outcome
    // reports that and the folder stays empty.
    const auto outcome = takahe::exporting::exportObcCsv(context, captions, ".");
    EXPECT_FALSE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, "no input file");
    EXPECT_EQ(takahe::testing_support::entryCount(folder.path()), 0u);
}

TEST_F(ObcCsvFile, ReplacesAnExistingFileBesideTheInput) {
    std::filesystem::create_directory(folder / "sat.data");
    // The CSV is named after the input's text up to its first dot: "pass.2022.kss" gives
    // "pass.csv".
    context.inputPath = (folder / "sat.data" / "pass.2022.kss").string();
    const std::filesystem::path csvPath = folder / "sat.data" / "pass.csv";
    writeWholeFile(csvPath, std::string(10000, 'x'));
    appendObcRecord(context, "t", 1);

    const auto outcome = takahe::exporting::exportObcCsv(context, captions, ".");
    EXPECT_TRUE(outcome.isWritten);
    EXPECT_EQ(outcome.statusText, csvPath.string() + " has been written");
    const std::string firstExport = readWholeFile(csvPath);
    EXPECT_EQ(firstExport, takahe::exporting::obcCsvText(captions, context.history, "."));

    // A second export over the file just written gives the same bytes, so the file is replaced
    // whole and nothing is appended.
    ASSERT_TRUE(takahe::exporting::exportObcCsv(context, captions, ".").isWritten);
    EXPECT_EQ(readWholeFile(csvPath), firstExport);
}

// Makes the disk look full: writes past sizeBytes fail with EFBIG, for root as for anyone.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t sizeBytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG; otherwise the signal
        // would end the test process.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit limit = m_saved;
        // Only the soft limit changes. The hard limit stays as saved, which lets the destructor
        // raise the soft limit back again.
        limit.rlim_cur = sizeBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// Each case prepares its folder and returns the InputPath of an export that cannot be written,
// or an empty path when the failure cannot be staged for this user.
struct UnwritableCase {
    std::string_view name;
    // Receives the test's own folder and stages the failure in it before the export runs.
    std::function<std::filesystem::path(const std::filesystem::path& folder)> prepare;
    // When set, a 64-byte file size limit is in force during the export only.
    bool isDiskFull = false;
};

class ObcCsvUnwritable : public ObcCsvFile, public testing::WithParamInterface<UnwritableCase> {};

TEST_P(ObcCsvUnwritable, ReportsThePathAndKeepsTheOldFile) {
    const std::filesystem::path inputPath = GetParam().prepare(folder.path());
    if (inputPath.empty()) GTEST_SKIP() << "write protection does not hold for this user";
    const std::filesystem::path csvPath = takahe::exporting::outputPath(inputPath.string(), ".csv");
    // The file's presence, its contents and the folder's entry count are taken before the export,
    // so the checks afterwards can demand exactly the same state.
    const bool hadFile = std::filesystem::exists(csvPath);
    const std::string before = hadFile ? readWholeFile(csvPath) : std::string();
    const std::size_t entriesBefore = takahe::testing_support::entryCount(csvPath.parent_path());
    context.inputPath = inputPath.string();
    appendObcRecord(context, "t", 1);

    takahe::exporting::ExportOutcome outcome;
    {
        // The optional holds the limit only in the disk-full case, and the block ends before the
        // assertions, so reading the files afterwards runs without the limit.
        std::optional<FileSizeLimit> limit;
        if (GetParam().isDiskFull) limit.emplace(64);
        outcome = takahe::exporting::exportObcCsv(context, captions, ".");
    }
    const std::string expectedStart = "could not write " + csvPath.string() + ": ";
    EXPECT_FALSE(outcome.isWritten);
    EXPECT_TRUE(outcome.statusText.starts_with(expectedStart)) << outcome.statusText;
    EXPECT_GT(outcome.statusText.size(), expectedStart.size()); // the system's reason follows
    EXPECT_EQ(outcome.statusText.find("has been written"), std::string::npos);
    EXPECT_EQ(std::filesystem::exists(csvPath), hadFile);
    EXPECT_EQ(readWholeFile(csvPath), before);
    // The same entry count after a failure means no temporary file was left behind in the target
    // folder.
    EXPECT_EQ(takahe::testing_support::entryCount(csvPath.parent_path()), entriesBefore);
}

std::filesystem::path existingCsvBesideInput(const std::filesystem::path& folder) {
    // An old CSV that a failed export must leave unchanged, beside an input file that does not
    // have to exist.
    writeWholeFile(folder / "pass.csv", "good;\r\n");
    return folder / "pass.kss";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ObcCsvUnwritable,
    testing::Values(UnwritableCase{"MissingFolder",
                                   [](const std::filesystem::path& folder) {
                                       return folder / "no such folder" / "pass.kss";
                                   }},
                    UnwritableCase{
                        "ReadOnlyFolder",
                        [](const std::filesystem::path& folder) -> std::filesystem::path {
                            // Root can create files in a read-only folder, so for root this case
                            // cannot fail and is skipped.
                            if (::geteuid() == 0) return {}; // root writes anyway
                            const std::filesystem::path locked = folder / "locked";
                            std::filesystem::create_directory(locked);
                            const std::filesystem::path inputPath = existingCsvBesideInput(locked);
                            // Read and execute only, for the owner alone: the folder can be listed
                            // and entered but no file can be created or renamed in it.
                            std::filesystem::permissions(locked,
                                                         std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
                            return inputPath;
                        }},
                    UnwritableCase{"DiskFull", existingCsvBesideInput, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
